#include "instruments/instrument_table.h"

#include <vector>

#include "iocp/variables.h"

namespace {

using namespace iocpvar;

constexpr scene::Color kBlack{0, 0, 0, 1};

// Main viewers: a black background; the shadowed dials (IAS, CLK) keep a
// stencil buffer; the EADI, the EHSI and the TAS draw without lighting.
scene::ViewerSettings mainViewer(bool stencil, int samples, bool lighting, bool flatShading)
{
    scene::ViewerSettings s;
    s.background = kBlack;
    s.stencil = stencil;
    s.samples = samples;
    s.lighting = lighting;
    s.flatShading = flatShading;
    return s;
}

// Second viewers keep the defaults (light grey, lighting on), but the clock's
// copy, which has a black background.
scene::ViewerSettings copyViewer(bool blackBackground)
{
    scene::ViewerSettings s;
    if (blackBackground)
        s.background = kBlack;
    return s;
}

constexpr std::int32_t kIasVariables[] = {kAirspeed};
constexpr std::int32_t kClkVariables[] = {kHours, kMinutes, kSeconds, kClockUnused};
constexpr std::int32_t kAltVariables[] = {kAltitude, kAltimeterUnused};
constexpr std::int32_t kVsiVariables[] = {kVerticalSpeed};
constexpr std::int32_t kRmiVariables[] = {kNeedle1Bearing, kNeedle2Bearing, kHeading,       kNeedle1Active,
                                          kNeedle2Active,  kNeedle1Status,  kNeedle2Status, kRmiUnused};
constexpr std::int32_t kDeviationVariables[] = {kLocalizerDeviation, kGlideslopeDeviation, kLocalizerValid,
                                                kGlideslopeValid, kIlsActive};
constexpr std::int32_t kEadiVariables[] = {kPitch, kBank};
constexpr std::int32_t kEadiAfterDeviation[] = {kFlightDirectorActive, kFlightDirectorPitch, kFlightDirectorBank,
                                                kDecisionHeight, kRadioAltitude};
constexpr std::int32_t kHeadingVariable[] = {kHeading};
constexpr std::int32_t kEhsiVariables[] = {kToFrom, kCourse, kEhsiUnused, kHeadingBug, kDmeDistance, kNavSource};
constexpr std::int32_t kTasVariables[] = {kTasUnused, kTotalTemp, kOutsideTemp, kMach};

constexpr RegistrationGroup kIasList[] = {{kIasVariables}};
constexpr RegistrationGroup kClkList[] = {{kClkVariables}};
constexpr RegistrationGroup kAltList[] = {{kAltVariables}};
constexpr RegistrationGroup kVsiList[] = {{kVsiVariables}};
constexpr RegistrationGroup kRmiList[] = {{kRmiVariables}};
constexpr RegistrationGroup kEadiList[] = {{kEadiVariables}, {kDeviationVariables}, {kEadiAfterDeviation}};
// The heading and the deviation only when the RMI or the EADI has not
// registered them already.
constexpr RegistrationGroup kEhsiList[] = {{kHeadingVariable, true}, {kDeviationVariables, true}, {kEhsiVariables}};
constexpr RegistrationGroup kTasList[] = {{kTasVariables}};

}  // namespace

const std::array<InstrumentDesign, kInstrumentCount>& instrumentTable()
{
    static const std::array<InstrumentDesign, kInstrumentCount> table = {{
        {"IAS", {272, 64, 300, 300}, true, true, mainViewer(true, 2, true, false), copyViewer(false), kIasList},
        {"CLK", {0, 240, 260, 260}, true, true, mainViewer(true, 2, true, false), copyViewer(true), kClkList},
        {"ALT", {1160, 64, 360, 360}, true, true, mainViewer(false, 2, true, false), copyViewer(false), kAltList},
        {"VSI", {1160, 456, 360, 360}, true, false, mainViewer(false, 2, true, false), copyViewer(false), kVsiList},
        {"RMI", {272, 456, 300, 300}, true, true, mainViewer(false, 2, true, false), copyViewer(false), kRmiList},
        {"EADI", {576, -8, 580, 460}, true, false, mainViewer(false, 2, false, true), copyViewer(false), kEadiList},
        {"EHSI", {576, 456, 580, 441}, true, false, mainViewer(false, 0, false, false), copyViewer(false), kEhsiList},
        {"TAS", {1160, 824, 361, 73}, false, false, mainViewer(false, 0, false, false), copyViewer(false), kTasList},
    }};
    return table;
}

std::string registrationLineFor(const std::array<bool, kInstrumentCount>& shown)
{
    std::vector<RegistrationList> lists;
    for (int i = 0; i < kInstrumentCount; ++i)
        if (shown[i])
            lists.push_back(instrumentTable()[i].registration);
    return buildRegistrationLine(lists);
}
