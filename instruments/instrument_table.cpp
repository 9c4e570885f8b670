#include "instruments/instrument_table.h"

#include <algorithm>
#include <vector>

#include "instruments/attitude/eadi.h"
#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "instruments/standard/airspeed.h"
#include "instruments/standard/altimeter.h"
#include "instruments/standard/clock.h"
#include "instruments/standard/tas.h"
#include "instruments/standard/vsi.h"
#include "iocp/variables.h"

namespace {

using namespace iocpvar;

constexpr scene::Color kBlack{0, 0, 0, 1};

// Main viewers: a black background; the shadowed dials (IAS, CLK) keep a
// stencil buffer; the EADI, the EHSI and the TAS draw without lighting.
constexpr scene::ViewerSettings mainViewer(bool stencil, int samples, bool lighting, bool flatShading)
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
constexpr scene::ViewerSettings copyViewer(bool blackBackground)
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

template <class T>
std::unique_ptr<Instrument> make(InstrumentAssets& assets)
{
    return std::make_unique<T>(assets);
}

// Where the steps shared by several instruments run among the instruments'
// own (the rows' tickRank, in tens so that a new step fits between two): the
// heading card after the RMI's needles and before the EHSI, the deviation
// after the EHSI and before the TAS.
constexpr int kHeadingCardTickRank = 70;
constexpr int kDeviationTickRank = 90;

// The rows, one per InstrumentId and in its order: a row left out, a row
// without its InstrumentId entry, a row at another's place or a row that
// leaves a field out does not compile. Stack ranks go in tens: every main
// viewer except the clock's, the second viewers, then the clock's two on top.
// The window's button lies just above the lowest viewer.
constexpr auto kRows = std::to_array<InstrumentRow>({
    {.id = kIAS,
     .code = "IAS",
     .make = make<AirspeedInstrument>,
     .rect = {272, 64, 300, 300},
     .tickRank = 30,
     .stackRank = 10,
     .copyStackRank = 80,
     .hasShadowsKey = true,
     .mainViewer = mainViewer(true, 2, true, false),
     .copyViewer = copyViewer(false),
     .registration = kIasList},
    {.id = kCLK,
     .code = "CLK",
     .make = make<ClockInstrument>,
     .rect = {0, 240, 260, 260},
     .tickRank = 10,
     .stackRank = 140,
     .copyStackRank = 150,
     .hasShadowsKey = true,
     .mainViewer = mainViewer(true, 2, true, false),
     .copyViewer = copyViewer(true),
     .registration = kClkList},
    {.id = kALT,
     .code = "ALT",
     .make = make<AltimeterInstrument>,
     .rect = {1160, 64, 360, 360},
     .tickRank = 40,
     .stackRank = 20,
     .copyStackRank = 110,
     .hasShadowsKey = true,
     .mainViewer = mainViewer(false, 2, true, false),
     .copyViewer = copyViewer(false),
     .registration = kAltList},
    {.id = kVSI,
     .code = "VSI",
     .make = make<VsiInstrument>,
     .rect = {1160, 456, 360, 360},
     .tickRank = 50,
     .stackRank = 30,
     .copyStackRank = 90,
     .hasShadowsKey = false,
     .mainViewer = mainViewer(false, 2, true, false),
     .copyViewer = copyViewer(false),
     .registration = kVsiList},
    {.id = kRMI,
     .code = "RMI",
     .make = make<RmiInstrument>,
     .rect = {272, 456, 300, 300},
     .tickRank = 60,
     .stackRank = 40,
     .copyStackRank = 100,
     .hasShadowsKey = true,
     .mainViewer = mainViewer(false, 2, true, false),
     .copyViewer = copyViewer(false),
     .registration = kRmiList},
    {.id = kEADI,
     .code = "EADI",
     .make = make<EadiInstrument>,
     .rect = {576, -8, 580, 460},
     .tickRank = 20,
     .stackRank = 50,
     .copyStackRank = 120,
     .hasShadowsKey = false,
     .mainViewer = mainViewer(false, 2, false, true),
     .copyViewer = copyViewer(false),
     .registration = kEadiList},
    {.id = kEHSI,
     .code = "EHSI",
     .make = make<EhsiInstrument>,
     .rect = {576, 456, 580, 441},
     .tickRank = 80,
     .stackRank = 60,
     .copyStackRank = 130,
     .hasShadowsKey = false,
     .mainViewer = mainViewer(false, 0, false, false),
     .copyViewer = copyViewer(false),
     .registration = kEhsiList},
    {.id = kTAS,
     .code = "TAS",
     .make = make<TasInstrument>,
     .rect = {1160, 824, 361, 73},
     .tickRank = 100,
     .stackRank = 70,
     .copyStackRank = kNoCopy,
     .hasShadowsKey = false,
     .mainViewer = mainViewer(false, 0, false, false),
     .copyViewer = copyViewer(false),
     .registration = kTasList},
});
static_assert(kRows.size() == kInstrumentCount,
              "one row per InstrumentId: every entry before kInstrumentCount needs its row, every row its entry");
static_assert(rowsStandAtTheirIds(kRows), "each row stands at the place of the InstrumentId it names (.id)");

}  // namespace

const std::array<InstrumentRow, kInstrumentCount>& instrumentTable() { return kRows; }

std::vector<TickStep> tickOrder()
{
    struct Ranked {
        int rank;
        TickStep step;
    };
    std::vector<Ranked> ranked;
    for (int i = 0; i < kInstrumentCount; ++i)
        ranked.push_back({instrumentRow(i).tickRank, {TickStep::Kind::Instrument, i}});
    ranked.push_back({kHeadingCardTickRank, {TickStep::Kind::HeadingCard}});
    ranked.push_back({kDeviationTickRank, {TickStep::Kind::Deviation}});
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<TickStep> order;
    for (const Ranked& r : ranked)
        order.push_back(r.step);
    return order;
}

std::vector<ViewerPlace> stackingOrder()
{
    struct Ranked {
        int rank;
        ViewerPlace place;
    };
    std::vector<Ranked> ranked;
    for (int i = 0; i < kInstrumentCount; ++i) {
        ranked.push_back({instrumentRow(i).stackRank, {i, false}});
        if (instrumentRow(i).hasCopy())
            ranked.push_back({instrumentRow(i).copyStackRank, {i, true}});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<ViewerPlace> order;
    for (const Ranked& r : ranked)
        order.push_back(r.place);
    return order;
}

std::string registrationLineFor(const std::array<bool, kInstrumentCount>& shown)
{
    std::vector<RegistrationList> lists;
    for (int i = 0; i < kInstrumentCount; ++i)
        if (shown[i])
            lists.push_back(instrumentRow(i).registration);
    return buildRegistrationLine(lists);
}
