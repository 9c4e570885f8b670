#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "instruments/attitude/deviation.h"
#include "tests/attitude/eadi_fixture.h"

using namespace scene;

namespace {

// The EADI's own pointers and two stand-ins for the EHSI's deviation bar and
// glideslope pointer.
struct DeviationFixture : EadiFixture {
    Scene ehsi{"SceneEHSI"};
    Dummy* ehsiBar = ehsi.add<Dummy>("CentroFlechaVOR1");
    Dummy* ehsiGlide = ehsi.add<Dummy>("CuboILSEHSI");
    DeviationStep deviation;

    // The deviation step over the EADI and the EHSI stand-ins, as the panel
    // runs it, each side with whether its instrument is shown.
    void step(bool eadiOn, bool ehsiOn)
    {
        const DeviationDisplay displays[] = {{eadi->deviationPointers(), eadiOn}, {{ehsiBar, ehsiGlide}, ehsiOn}};
        deviation.tick(s, displays);
    }
};

class Deviation : public ::testing::Test, public DeviationFixture {};

}  // namespace

TEST_F(Deviation, TargetsAreTheNamedEadiPointers)
{
    EXPECT_EQ(eadi->deviationPointers().localizer, eadi->scene().find("ILSHorizontal"));
    EXPECT_EQ(eadi->deviationPointers().glideslope, eadi->scene().find("CuboILSVertical"));
}

TEST_F(Deviation, ScalingAndSense)
{
    struct Case {
        std::int32_t loc, gs;
        float x, y;
    } cases[] = {
        {100, 100, 1.07f, -1.07f},
        {-50, -50, -0.535f, 0.535f},
        {93, 94, 0.9951f, -1.0058f},  // about 93.5 puts a pointer on the outer dot
        {1000, -1000, 10.7f, 10.7f},  // no limit
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        s.FLocalizerDeviation = c.loc;
        s.FGlideslopeDeviation = c.gs;
        step(true, true);
        EXPECT_NEAR(eadi->localizerPointer()->position().x, c.x, 1e-4) << c.loc;
        EXPECT_NEAR(ehsiBar->position().x, c.x, 1e-4) << c.loc;
        EXPECT_NEAR(eadi->glideslopePointer()->position().y, c.y, 1e-4) << c.gs;
        EXPECT_NEAR(ehsiGlide->position().y, c.y, 1e-4) << c.gs;
        EXPECT_EQ(deviation.lastApplied().localizer, c.loc);
        EXPECT_EQ(deviation.lastApplied().glideslope, c.gs);
        // The pointers' other coordinates stay as built.
        EXPECT_FLOAT_EQ(eadi->localizerPointer()->position().z, 0.01f);
        EXPECT_FLOAT_EQ(eadi->glideslopePointer()->position().x, 0);
    }
}

// Each side moves only when its viewer is enabled; the last values are stored
// whichever viewers are enabled.
TEST_F(Deviation, PerSideGuards)
{
    struct Case {
        bool eadiOn, ehsiOn;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    std::int32_t value = 0;
    for (const auto& c : cases) {
        DeviationFixture f;
        value += 100;
        f.s.FLocalizerDeviation = value;
        f.s.FGlideslopeDeviation = -value;
        const float moved = float(value * 1.07 / 100);
        f.step(c.eadiOn, c.ehsiOn);
        EXPECT_FLOAT_EQ(f.eadi->localizerPointer()->position().x, c.eadiOn ? moved : 0);
        EXPECT_FLOAT_EQ(f.eadi->glideslopePointer()->position().y, c.eadiOn ? moved : 0);
        EXPECT_FLOAT_EQ(f.ehsiBar->position().x, c.ehsiOn ? moved : 0);
        EXPECT_FLOAT_EQ(f.ehsiGlide->position().y, c.ehsiOn ? moved : 0);
        EXPECT_EQ(f.deviation.lastApplied().localizer, value);
        EXPECT_EQ(f.deviation.lastApplied().glideslope, -value);
    }
}

// A deviation that arrived while a viewer was disabled is not applied later
// unless it changes again: one last value serves both displays.
TEST_F(Deviation, ValueStoredWhileDisabledIsNotReapplied)
{
    s.FLocalizerDeviation = 40;
    step(false, true);
    step(true, true);
    EXPECT_FLOAT_EQ(eadi->localizerPointer()->position().x, 0);
    EXPECT_NEAR(ehsiBar->position().x, 0.428, 1e-6);
    s.FLocalizerDeviation = 41;  // any change counts
    step(true, true);
    EXPECT_NEAR(eadi->localizerPointer()->position().x, 0.4387, 1e-6);
}

TEST_F(Deviation, UnchangedValuesTouchNothing)
{
    s.FLocalizerDeviation = 12;
    s.FGlideslopeDeviation = -7;
    step(true, true);
    const std::uint64_t eadiRev = eadi->scene().revision();
    const std::uint64_t ehsiRev = ehsi.revision();
    step(true, true);
    EXPECT_EQ(eadi->scene().revision(), eadiRev);
    EXPECT_EQ(ehsi.revision(), ehsiRev);
}

TEST_F(Deviation, NullTargetsAreSkipped)
{
    const DeviationDisplay none[] = {{{}, true}, {{}, true}};
    s.FLocalizerDeviation = 5;
    s.FGlideslopeDeviation = 6;
    deviation.tick(s, none);
    EXPECT_EQ(deviation.lastApplied().localizer, 5);
    EXPECT_EQ(deviation.lastApplied().glideslope, 6);

    const DeviationDisplay eadiOnly[] = {{eadi->deviationPointers(), true}, {{}, true}};
    s.FLocalizerDeviation = 100;
    s.FGlideslopeDeviation = 100;
    deviation.tick(s, eadiOnly);
    EXPECT_FLOAT_EQ(eadi->localizerPointer()->position().x, 1.07f);
    EXPECT_FLOAT_EQ(eadi->glideslopePointer()->position().y, -1.07f);
}

TEST_F(Deviation, ExtremeValues)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t v : {kMin, kMax, kMin + 1, -1}) {
        s.FLocalizerDeviation = v;
        s.FGlideslopeDeviation = v;
        step(true, true);
        EXPECT_NEAR(ehsiBar->position().x, double(v) * 0.0107, std::fabs(double(v)) * 1e-6);
        EXPECT_NEAR(ehsiGlide->position().y, -double(v) * 0.0107, std::fabs(double(v)) * 1e-6);
        EXPECT_EQ(deviation.lastApplied().localizer, v);
        EXPECT_EQ(deviation.lastApplied().glideslope, v);
    }
}
