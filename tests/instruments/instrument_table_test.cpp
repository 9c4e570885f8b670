// The instrument table, which the window, the configuration and the render
// tick follow, and the instrument set built from it (no display needed).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruments/instrument_set.h"
#include "instruments/instrument_table.h"
#include "instruments/navigation/rmi.h"
#include "iocp/panel_state.h"
#include "tests/support/instrument_assets.h"

namespace {

// Whether a step or a viewer belongs to the eight instruments (or to no
// instrument): rows added after them take places of their own.
bool ofTheEight(int instrument) { return instrument <= kTAS; }

std::string describe(const TickStep& step)
{
    switch (step.kind) {
    case TickStep::Kind::HeadingCard:
        return "heading card";
    case TickStep::Kind::Deviation:
        return "deviation";
    case TickStep::Kind::Instrument:
        break;
    }
    return instrumentRow(step.instrument).code;
}

std::string describe(const ViewerPlace& place)
{
    return std::string("Visor") + instrumentRow(place.instrument).code + (place.copy ? "2" : "");
}

}  // namespace

TEST(InstrumentTable, RenderTickOrder)
{
    std::vector<std::string> order;
    for (const TickStep& step : tickOrder())
        if (ofTheEight(step.instrument))
            order.push_back(describe(step));
    const std::vector<std::string> expected = {"CLK", "EADI",         "IAS",  "ALT",       "VSI",
                                               "RMI", "heading card", "EHSI", "deviation", "TAS"};
    EXPECT_EQ(order, expected);
}

// Lowest first; the window's button lies just above the lowest viewer.
TEST(InstrumentTable, ViewerStackingOrder)
{
    std::vector<std::string> order;
    for (const ViewerPlace& place : stackingOrder())
        if (ofTheEight(place.instrument))
            order.push_back(describe(place));
    EXPECT_EQ(stackingOrder().front(), (ViewerPlace{kIAS, false}));
    const std::vector<std::string> expected = {
        "VisorIAS",  "VisorALT",  "VisorVSI",  "VisorRMI",   "VisorEADI",  "VisorEHSI", "VisorTAS",  "VisorIAS2",
        "VisorVSI2", "VisorRMI2", "VisorALT2", "VisorEADI2", "VisorEHSI2", "VisorCLK",  "VisorCLK2",
    };
    EXPECT_EQ(order, expected);
}

TEST(InstrumentTable, RowsNameTheirSectionsCopiesAndShadows)
{
    const std::vector<std::string> codes = {"IAS", "CLK", "ALT", "VSI", "RMI", "EADI", "EHSI", "TAS"};
    const bool copies[] = {true, true, true, true, true, true, true, false};
    const bool shadows[] = {true, true, true, false, true, false, false, false};
    for (int i = 0; i < int(codes.size()); ++i) {
        const InstrumentRow& row = instrumentRow(i);
        EXPECT_EQ(row.code, codes[i]);
        EXPECT_EQ(row.hasCopy(), copies[i]) << row.code;
        EXPECT_EQ(row.hasShadowsKey, shadows[i]) << row.code;
    }
    // Every row, these and any later one: a section of its own and a way to
    // build the instrument.
    std::set<std::string> distinct;
    for (int i = 0; i < kInstrumentCount; ++i) {
        ASSERT_NE(instrumentRow(i).code, nullptr) << i;
        EXPECT_TRUE(distinct.insert(instrumentRow(i).code).second) << instrumentRow(i).code;
        EXPECT_NE(instrumentRow(i).make, nullptr) << instrumentRow(i).code;
    }
}

// Every row's instrument is built, in table order, with the scene named after
// its code; the set's render tick runs the shared steps over the instruments
// that offer their parts, each moved only while its instrument is enabled.
TEST(InstrumentSet, BuildsEveryRowAndRunsTheSharedStepsByEnabledFlag)
{
    test_support::InstrumentTestAssets a;
    PanelState s;
    InstrumentSet set(a.assets);
    std::set<Instrument*> distinct;
    for (int i = 0; i < kInstrumentCount; ++i) {
        ASSERT_NE(set.instrument(i), nullptr) << i;
        EXPECT_EQ(set.instrument(i)->scene().name(), std::string("Scene") + instrumentRow(i).code);
        EXPECT_TRUE(set.enabled(i)) << i;
        distinct.insert(set.instrument(i));
    }
    EXPECT_EQ(distinct.size(), std::size_t(kInstrumentCount));
    EXPECT_EQ(set.instrument(-1), nullptr);
    EXPECT_EQ(set.instrument(kInstrumentCount), nullptr);
    // The RMI's needles stand parked as built.
    const auto& rmi = dynamic_cast<const RmiInstrument&>(*set.instrument(kRMI));
    EXPECT_EQ(rmi.lastApplied().needle1Bearing, -1638400);
    EXPECT_EQ(rmi.lastApplied().needle2Bearing, 1638400);

    scene::Object* rmiCard = set.instrument(kRMI)->headingCard();
    scene::Object* ehsiRose = set.instrument(kEHSI)->headingCard();
    ASSERT_NE(rmiCard, nullptr);
    ASSERT_NE(ehsiRose, nullptr);
    EXPECT_EQ(rmiCard->name(), "DummyEsferaRMI");
    EXPECT_EQ(ehsiRose->name(), "DummyEsferaEHSI");
    const DeviationPointers eadi = set.instrument(kEADI)->deviationPointers();
    const DeviationPointers ehsi = set.instrument(kEHSI)->deviationPointers();
    ASSERT_NE(eadi.localizer, nullptr);
    ASSERT_NE(ehsi.glideslope, nullptr);

    set.setEnabled(kRMI, false);
    set.setEnabled(kEADI, false);
    s.FHeading = 9000;
    s.FLocalizerDeviation = 100;
    s.FGlideslopeDeviation = -100;
    set.tick(s);
    EXPECT_FLOAT_EQ(rmiCard->rollAngle(), 0);
    EXPECT_FLOAT_EQ(ehsiRose->rollAngle(), 90);
    EXPECT_FLOAT_EQ(eadi.localizer->position().x, 0);
    EXPECT_FLOAT_EQ(ehsi.localizer->position().x, 1.07f);
    EXPECT_FLOAT_EQ(ehsi.glideslope->position().y, 1.07f);
    EXPECT_EQ(set.headingCardStep().lastApplied().heading, 9000);
    EXPECT_EQ(set.deviationStep().lastApplied().localizer, 100);

    // Hidden everywhere: the last values are still recorded.
    for (int i = 0; i < kInstrumentCount; ++i)
        set.setEnabled(i, false);
    s.FHeading = 18000;
    s.FAirspeed = 12000;
    set.tick(s);
    EXPECT_FLOAT_EQ(ehsiRose->rollAngle(), 90);
    EXPECT_EQ(set.headingCardStep().lastApplied().heading, 18000);
    EXPECT_EQ(set.tracedValues().airspeed, 0);
}
