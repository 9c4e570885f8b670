// The eight instruments of the panel, in one table: the code that names each
// one's INI section and viewers, its place on the design, its second viewer
// and SHADOWS key, its viewers' buffer settings and the variables it registers.
// Free of Qt and OpenGL so the configuration, the tests and the benchmarks
// read the same values as the panel window.
#pragma once

#include <array>
#include <string>

#include "iocp/registration.h"
#include "scene/viewer_settings.h"

// Index of an instrument in the table, in the order of the registration line.
enum InstrumentId : int { kIAS, kCLK, kALT, kVSI, kRMI, kEADI, kEHSI, kTAS, kInstrumentCount };

struct ViewRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ViewRect&) const = default;
};

struct InstrumentDesign {
    const char* code;                  // INI section, and viewer names "Visor<code>", "Visor<code>2"
    ViewRect rect;                     // the main viewer's stored place and size
    bool hasCopy;                      // TAS has no second viewer
    bool hasShadowsKey;                // IAS, CLK, ALT, RMI
    scene::ViewerSettings mainViewer;  // buffer settings of the main viewer
    scene::ViewerSettings copyViewer;  // and of the second viewer
    RegistrationList registration;     // the variables it registers while shown
};

// The table, indexed by InstrumentId.
const std::array<InstrumentDesign, kInstrumentCount>& instrumentTable();
inline const InstrumentDesign& instrumentDesign(int instrument) { return instrumentTable()[instrument]; }

// The registration line for the given shown flags, indexed by InstrumentId.
std::string registrationLineFor(const std::array<bool, kInstrumentCount>& shown);
