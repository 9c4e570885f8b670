// The clock's step of the render tick and its scene, without OpenGL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "instruments/standard/clock.h"
#include "iocp/panel_state.h"
#include "tests/standard/readings.h"

using namespace scene;

namespace {
struct Hands {
    double hour, minute, second;
};

Hands handsOf(const ClockInstrument& c)
{
    return Hands{dialAngleOf(*c.hourHand(), 0, 1), dialAngleOf(*c.minuteHand(), 0, 1),
                 dialAngleOf(*c.secondHand(), 0, 1)};
}

void setTime(PanelState& s, int h, int m, int sec)
{
    s.FHours = h;
    s.FMinutes = m;
    s.FSeconds = sec;
}
}  // namespace

TEST(ClockStep, HandsShowTheTime)
{
    struct Case {
        int h, m, s;
        float secondRoll, minuteRoll, hourRoll;  // as read back (reduced)
        Hands dial;                              // degrees clockwise from 12
    } cases[] = {
        // 14:30:45: second at 9, minute just past 6, hour half-way between 2 and 3.
        {14, 30, 45, 90, 176, -75, {75, 184, 270}}, {10, 9, 59, 6, -59, 56, {304, 59, 354}},
        {10, 10, 0, 0, -60, 55, {305, 60, 0}},      {13, 0, 1, -6, 0, -30, {30, 0, 6}},  // 13 shows as 1
        {23, 59, 59, 6, 1, 1, {359, 359, 354}},  // −359.9 and −719.5 truncated toward zero
    };
    for (const auto& c : cases) {
        InstrumentTestAssets a;
        ClockInstrument clk(a.assets);
        PanelState s;
        clk.setLastApplied({.seconds = -1});  // any other second was shown last
        setTime(s, c.h, c.m, c.s);
        clk.tick(s);
        EXPECT_EQ(clk.lastApplied().seconds, c.s);
        const std::string at = std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s);
        EXPECT_NEAR(clk.secondHand()->rollAngle(), c.secondRoll, 1e-4) << at;
        EXPECT_NEAR(clk.minuteHand()->rollAngle(), c.minuteRoll, 1e-4) << at;
        EXPECT_NEAR(clk.hourHand()->rollAngle(), c.hourRoll, 1e-4) << at;
        const Hands h = handsOf(clk);
        EXPECT_NEAR(angleGap(h.second, c.dial.second), 0, 1e-3) << at;
        EXPECT_NEAR(angleGap(h.minute, c.dial.minute), 0, 1e-3) << at;
        EXPECT_NEAR(angleGap(h.hour, c.dial.hour), 0, 1e-3) << at;
        // The chronograph hand never moves.
        EXPECT_NEAR(dialAngleOf(*clk.chronoHand(), 0, 1), 0, 1e-6);
    }
}

TEST(ClockStep, MinuteAndHourMoveInWholeDegrees)
{
    InstrumentTestAssets a;
    ClockInstrument clk(a.assets);
    PanelState s;
    setTime(s, 4, 9, 59);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 59), 0, 1e-3);  // −59.9 truncated toward zero
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 124), 0, 1e-3);   // −124.5 truncated toward zero
    setTime(s, 4, 10, 0);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).second, 0), 0, 1e-3);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 60), 0, 1e-3);
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 125), 0, 1e-3);

    // 04:10:05 → −60.5 truncated toward zero, −60: minute and hour hands are not touched.
    const auto minuteRev = clk.minuteHand()->revision();
    const auto hourRev = clk.hourHand()->revision();
    setTime(s, 4, 10, 5);
    clk.tick(s);
    EXPECT_EQ(clk.minuteHand()->revision(), minuteRev);
    EXPECT_EQ(clk.hourHand()->revision(), hourRev);
    EXPECT_NEAR(angleGap(handsOf(clk).second, 30), 0, 1e-3);
    // 04:10:10: one more degree for the minute hand, none for the hour.
    setTime(s, 4, 10, 10);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 61), 0, 1e-3);
    EXPECT_EQ(clk.hourHand()->revision(), hourRev);
    // 04:11:01 is still −125.5 truncated (−125); 04:12:02 moves the hour hand a degree.
    setTime(s, 4, 11, 1);
    clk.tick(s);
    EXPECT_EQ(clk.hourHand()->revision(), hourRev);
    setTime(s, 4, 12, 2);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 126), 0, 1e-3);
}

TEST(ClockStep, RepeatedSecondsFreezeAllHands)
{
    InstrumentTestAssets a;
    ClockInstrument clk(a.assets);
    PanelState s;

    // 00:00:00 after start: seconds equal their initial last value, nothing moves.
    const auto startRev = clk.scene().revision();
    clk.tick(s);
    EXPECT_EQ(clk.scene().revision(), startRev);

    setTime(s, 14, 30, 45);
    clk.tick(s);
    const Hands before = handsOf(clk);
    const auto rev = clk.scene().revision();
    // Simulator paused: same seconds, other hours and minutes.
    setTime(s, 3, 5, 45);
    clk.tick(s);
    EXPECT_EQ(clk.scene().revision(), rev);
    const Hands after = handsOf(clk);
    EXPECT_EQ(after.hour, before.hour);
    EXPECT_EQ(after.minute, before.minute);
    EXPECT_EQ(after.second, before.second);
    EXPECT_EQ(clk.lastApplied().seconds, 45);
    // The next second shows the new time.
    setTime(s, 3, 5, 46);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 34), 0, 1e-3);
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 92), 0, 1e-3);
}

TEST(ClockStep, OutOfRangeValuesStayDefined)
{
    // Untrusted values far outside a clock's range: no overflow, the hands
    // still get an angle, and the bookkeeping holds.
    const std::int32_t values[] = {kMin, -1, 60, 1000000, kMax};
    for (std::int32_t v : values) {
        InstrumentTestAssets a;
        ClockInstrument clk(a.assets);
        PanelState s;
        setTime(s, v, v, v == 0 ? 1 : v);
        clk.tick(s);
        EXPECT_EQ(clk.lastApplied().seconds, s.FSeconds);
        for (Object* hand : {static_cast<Object*>(clk.hourHand()), static_cast<Object*>(clk.minuteHand()),
                             static_cast<Object*>(clk.secondHand())}) {
            EXPECT_GE(hand->rollAngle(), -180.0f) << v;
            EXPECT_LE(hand->rollAngle(), 180.0f) << v;
        }
    }
}

TEST(ClockScene, ObjectsInDrawingOrder)
{
    InstrumentTestAssets a;
    ClockInstrument clk(a.assets);
    EXPECT_EQ(clk.scene().name(), "SceneCLK");
    EXPECT_EQ(namesInDrawingOrder(clk.scene()),
              (std::vector<std::string>{
                  "FondoCLK",     "ExteriorCLK",   "LuzCLK",       "DummyHoras",     "HorasBlanco",   "HorasNegro",
                  "DummyMinutos", "MinutosBlanco", "MinutosNegro", "SombraMinutos",  "DummySegundos", "GLDisk10",
                  "GLDisk11",     "GLPlane3",      "GLPlane4",     "SombraSegundos", "DummyCrono",    "GLPlane5",
                  "GLPolygon1",   "SobraCrono",    "CamaraCLK"}));
    EXPECT_EQ(&clk.camera(), clk.scene().find("CamaraCLK"));
    const LibraryMaterial* dial = a.materials.find("FondoCLK");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->textureMode, TextureMode::Decal);
    ASSERT_TRUE(dial->image);
    EXPECT_EQ(dial->image->width, 400);
    EXPECT_EQ(dial->image->height, 400);
    // Chronograph arrow tip at y 0.56 above the hub.
    const Vec3 tip = toScene(*clk.scene().find("GLPolygon1"), {0, 0.18f, 0});
    EXPECT_NEAR(tip.y, 0.56, 1e-5);
    // Shadow planes: each hand's shadow from the clock's light, 30 % black.
    struct Plane {
        const char* name;
        const char* caster;
        float z;
    } planes[] = {
        {"SombraMinutos", "DummyMinutos", 0.11f},
        {"SombraSegundos", "DummySegundos", 2.001f},
        {"SobraCrono", "DummyCrono", 2.001f},
    };
    for (const auto& p : planes) {
        auto* sp = clk.scene().findAs<ShadowPlane>(p.name);
        ASSERT_NE(sp, nullptr) << p.name;
        EXPECT_EQ(sp->shadowingObject, clk.scene().find(p.caster)) << p.name;
        EXPECT_EQ(sp->light, clk.scene().find("LuzCLK")) << p.name;
        EXPECT_FLOAT_EQ(sp->shadowColor.a, 0.3f) << p.name;
        EXPECT_FLOAT_EQ(sp->position().z, p.z) << p.name;
    }
}

TEST(ClockScene, NoShadowsRemovesOnlyTheMinuteShadow)
{
    InstrumentTestAssets a;
    ClockInstrument clk(a.assets);
    clk.removeShadows();
    EXPECT_EQ(shadowPlaneNames(clk.scene()), (std::vector<std::string>{"SombraSegundos", "SobraCrono"}));
    EXPECT_NE(clk.scene().find("DummyMinutos"), nullptr);
    PanelState s;
    setTime(s, 14, 30, 45);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 184), 0, 1e-3);
}
