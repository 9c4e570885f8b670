// The vertical speed indicator's step of the render tick and its scene, without
// OpenGL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "instruments/standard/vsi.h"
#include "iocp/panel_state.h"
#include "tests/standard/readings.h"

using namespace scene;

// The scale is made of straight pieces that flatten with speed: 70° for the first 100000, 40° for
// the next 100000, then 35° up to 400000, 15° up to 500000, 10° up to 600000 and 5° up to 700000,
// where it stops at 175°. So 150000 gives 70 + 50000 × 0.0004 = 90.
TEST(VerticalSpeedScale, ConvertsAndMaps)
{
    struct Case {
        std::int32_t v;
        std::int32_t w;
        double angle;
    } cases[] = {
        {0, 0, 0},
        {25600, 19685, 13.7795},
        {65025, 50000, 35},
        {130048, 99999, 69.9993},
        {130049, 100000, 70},
        {-130049, 100000, 70},
        {-130, 99, 0.0693},
        {-1, 0, 0},
        {195073, 150000, 90},
        {260097, 200000, 110},
        {520193, 400000, 145},
        {780289, 600000, 170},
        {1000000, 768946, 175},
        {-1000000, 768946, 175},
        // v × 60 wraps in 32 bits: 0x80000000 × 60 is 0 modulo 2³².
        {kMin, 0, 0},
        // 35791395 × 60 = 2147483700 wraps to −2147483596.
        {35791395, 27521676, 175},
        // (2³¹ − 1) × 60 wraps to −60: a bare 0.77 ft/min.
        {kMax, 0, 0},
    };
    // The angle is computed from the expected w, not from the converted value, so a fault in one
    // function doesn't show up as a failure of the other.
    for (const auto& c : cases) {
        EXPECT_EQ(verticalSpeedHundredthsFpm(c.v), c.w) << "v = " << c.v;
        EXPECT_NEAR(verticalSpeedAngle(c.w), c.angle, 1e-4) << "v = " << c.v;
    }
    // Joints of the scale.
    struct Joint {
        std::int32_t w;
        double angle;
    } joints[] = {
        {100001, 70.0004},  {200001, 110.000175}, {400001, 145.00015}, {500000, 160},
        {500001, 160.0001}, {600001, 170.00005},  {700000, 175},       {700001, 175},
    };
    // The tolerance is tighter than above because one unit past a joint moves the needle by as
    // little as 0.00005°.
    for (const auto& j : joints)
        EXPECT_NEAR(verticalSpeedAngle(j.w), j.angle, 1e-6) << "w = " << j.w;
}

// A climb rolls the needle to 360 minus the scale angle, a descent to the angle itself. The row
// 35791395 shows that the received sign decides: its product wraps to a negative number, yet the
// roll is 185, on the climb side.
TEST(VsiStep, SideFollowsSignOfReceivedValue)
{
    struct Case {
        std::int32_t v;
        double roll;
    } cases[] = {
        {25600, 346.2205}, {65025, 325},    {130048, 290.0007}, {130049, 290},  {-130049, 70},
        {260097, 250},     {520193, 215},   {780289, 190},      {1000000, 185}, {-1000000, 175},
        {-130, 0.0693},    {130, 359.9307}, {-101, 0.0539},     {kMin, 0},      {35791395, 185},
    };
    for (const auto& c : cases) {
        InstrumentTestAssets a;
        VsiInstrument vsi(a.assets);
        PanelState s;
        // Starting 200 on the other side of zero puts every row past the threshold of 100; the
        // closest, from 200 to −101, is still a change of 301.
        vsi.setLastApplied({.verticalSpeed = c.v < 0 ? 200 : -200});
        s.FVerticalSpeed = c.v;
        vsi.tick(s);
        EXPECT_EQ(vsi.lastApplied().verticalSpeed, c.v);
        EXPECT_NEAR(vsi.needle()->rollAngle(), reduceAngle(float(c.roll)), 1e-3) << "v = " << c.v;
        // The needle's tip (local −x) is turned clockwise from 9 o'clock for a
        // climb, counterclockwise for a descent.
        const double a9 = dialAngleOf(*vsi.needle(), -1, 0);
        const double expected = c.v >= 0 ? 270 + (360 - c.roll) : 270 - c.roll;
        EXPECT_NEAR(angleGap(a9, expected), 0, 1e-3) << "v = " << c.v;
    }
}

// The change is measured from the value last applied, not from the one last received.
TEST(VsiStep, MovesOnlyFromAChangeOf100)
{
    InstrumentTestAssets a;
    VsiInstrument vsi(a.assets);
    PanelState s;
    s.FVerticalSpeed = 99;
    vsi.tick(s);
    EXPECT_EQ(vsi.lastApplied().verticalSpeed, 0);
    EXPECT_EQ(vsi.needle()->rollAngle(), 0);

    s.FVerticalSpeed = 260097;
    vsi.tick(s);
    EXPECT_EQ(vsi.lastApplied().verticalSpeed, 260097);
    // Both values are 99 away from 260097 but 198 from each other, so the second would move the
    // needle if the held first one had been remembered.
    for (std::int32_t v : {260097 + 99, 260097 - 99}) {
        const auto rev = vsi.scene().revision();
        s.FVerticalSpeed = v;
        vsi.tick(s);
        EXPECT_EQ(vsi.scene().revision(), rev);
        EXPECT_EQ(vsi.lastApplied().verticalSpeed, 260097);
    }
    s.FVerticalSpeed = 260097 - 100;
    vsi.tick(s);
    EXPECT_EQ(vsi.lastApplied().verticalSpeed, 260097 - 100);

    // 64-bit difference: kMin after kMax is a change.
    vsi.setLastApplied({.verticalSpeed = kMax});
    s.FVerticalSpeed = kMin;
    vsi.tick(s);
    EXPECT_EQ(vsi.lastApplied().verticalSpeed, kMin);
}

TEST(VsiScene, ObjectsInDrawingOrder)
{
    InstrumentTestAssets a;
    VsiInstrument vsi(a.assets);
    EXPECT_EQ(vsi.scene().name(), "SceneVSI");
    // The list is in drawing order, so an object that only changes its place fails too.
    EXPECT_EQ(namesInDrawingOrder(vsi.scene()),
              (std::vector<std::string>{"LuzVSI", "DummyAgujaVSI", "AgujaVSI", "FondoVSI", "CamaraVSI"}));
    EXPECT_EQ(&vsi.camera(), vsi.scene().find("CamaraVSI"));
    EXPECT_EQ(vsi.scene().find("FondoVSI")->material().libraryMaterial, "VSI");
    const LibraryMaterial* dial = a.materials.find("VSI");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->textureMode, TextureMode::Decal);
    // At roll 0 the needle points at the zero mark, 9 o'clock.
    EXPECT_NEAR(dialAngleOf(*vsi.needle(), -1, 0), 270, 1e-4);
    // No SHADOWS key: removing shadows leaves the scene as it is.
    const auto before = namesInDrawingOrder(vsi.scene());
    vsi.removeShadows();
    EXPECT_EQ(namesInDrawingOrder(vsi.scene()), before);
}
