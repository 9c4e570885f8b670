// The panel's instruments, in one table: one row per instrument with the code
// that names its INI section and viewers, how to build it, its default place,
// where its step runs in the render tick, where its viewers lie in the window,
// its SHADOWS key, its viewers' buffer settings and the variables it registers.
// The window, the configuration, the instrument set, the tests and the
// benchmarks all read these rows; adding a row (with the instrument's own
// unit) is all it takes to show, tick, stack, configure, fit and save a new
// instrument. Free of Qt and OpenGL.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "iocp/registration.h"
#include "scene/viewer_settings.h"

// Index of an instrument in the table, in the order the instruments are built
// and register their variables.
enum InstrumentId : int { kIAS, kCLK, kALT, kVSI, kRMI, kEADI, kEHSI, kTAS, kInstrumentCount };

struct ViewRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ViewRect&) const = default;
};

// Builds an instrument's scene with the shared assets.
using MakeInstrument = std::unique_ptr<Instrument> (*)(InstrumentAssets& assets);

// copyStackRank of an instrument without a second viewer.
inline constexpr int kNoCopy = 0;

struct InstrumentRow {
    const char* code;                  // INI section, and viewer names "Visor<code>", "Visor<code>2"
    MakeInstrument make;               // called in table order, which is the order fonts are first asked for
    ViewRect rect;                     // the main viewer's default place and size
    int tickRank;                      // its step's place in the render tick, lowest first
    int stackRank;                     // its main viewer's place in the window, lowest at the bottom
    int copyStackRank;                 // its second viewer's place; kNoCopy: it has none
    bool hasShadowsKey;                // SHADOWS=0 removes its shadow planes
    scene::ViewerSettings mainViewer;  // buffer settings of the main viewer
    scene::ViewerSettings copyViewer;  // and of the second viewer
    RegistrationList registration;     // the variables it registers while shown

    bool hasCopy() const { return copyStackRank != kNoCopy; }
};

// The table, indexed by InstrumentId.
const std::array<InstrumentRow, kInstrumentCount>& instrumentTable();
inline const InstrumentRow& instrumentRow(int instrument) { return instrumentTable()[instrument]; }

// One step of the render tick: an instrument's own, or one of the steps that
// move what several instruments show with one change test.
struct TickStep {
    enum class Kind { Instrument, HeadingCard, Deviation };
    Kind kind = Kind::Instrument;
    int instrument = -1;  // the InstrumentId of an instrument's own step
    bool operator==(const TickStep&) const = default;
};

// The steps of the render tick in the order they run: the instruments' own by
// their rows' tickRank, the shared ones at theirs (equal ranks in table order).
std::vector<TickStep> tickOrder();

// One viewer of the window: an instrument's main viewer or its second one.
struct ViewerPlace {
    int instrument = 0;
    bool copy = false;
    bool operator==(const ViewerPlace&) const = default;
};

// Every viewer of the window, lowest first, which is also the order they are
// made in: main viewers by stackRank, second viewers by copyStackRank (equal
// ranks in table order, a main viewer before a second one).
std::vector<ViewerPlace> stackingOrder();

// The registration line for the given shown flags, indexed by InstrumentId.
std::string registrationLineFor(const std::array<bool, kInstrumentCount>& shown);
