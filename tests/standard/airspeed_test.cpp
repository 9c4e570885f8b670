// The airspeed indicator's step of the render tick and its scene, without OpenGL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "instruments/standard/airspeed.h"
#include "iocp/panel_state.h"
#include "tests/standard/readings.h"

using namespace scene;

// Rows sit on both sides of the scale's breakpoints, because each piece has its own slope and a
// breakpoint belongs to the piece below it. At 8000 the lower piece gives 13.5 + 1000 × 0.014 =
// 27.5, while 8001 starts from 27 and gives 27.01375, so the angle steps back slightly there.
// Below 0 the angle stays at 0, and from 100000 it stays at 350.
TEST(AirspeedScale, MapsSpeedToDialAngle)
{
    struct Case {
        // Hundredths of a knot: 12000 is 120 kt.
        std::int32_t v;
        double angle;
    } cases[] = {
        {kMin, 0},
        {-500, 0},
        {0, 0},
        {3000, 3.25},
        {6000, 6.5},
        {6001, 6.507},
        {7000, 13.5},
        {7001, 13.514},
        {8000, 27.5},
        {8001, 27.01375},
        {10000, 54.5},
        {10001, 54.51375},
        {12000, 82},
        {12001, 82.014},
        {14000, 110},
        {16000, 138},
        {18000, 166.25},
        {20000, 194.5},
        {20001, 194.5138},
        {25000, 263.5},
        {25001, 263.5041667},
        {30000, 284.3333333},
        {40000, 326},
        {40001, 326.0004},
        {100000, 350},
        {100001, 350},
        {kMax, 350},
    };
    // The tolerance is finer than the flattest slope checked, 0.0004° per unit above 40000, so
    // 40000 and 40001 are still told apart.
    for (const auto& c : cases)
        EXPECT_NEAR(airspeedAngle(c.v), c.angle, 1e-4) << "v = " << c.v;
}

// Roll runs against the dial's clockwise angle, so the table holds 360 minus the scale angle: 120
// kt lies at 82° and needs a roll of 278.
TEST(AirspeedStep, TurnsNeedleClockwiseByScaleAngle)
{
    struct Case {
        std::int32_t v;
        double roll;
    } cases[] = {
        {-500, 360},    {3000, 356.75},   {6000, 353.5}, {8000, 332.5},   {8001, 332.98625},
        {10000, 305.5}, {12000, 278},     {14000, 250},  {18000, 193.75}, {20000, 165.5},
        {25000, 96.5},  {30000, 75.6667}, {40000, 34},   {100000, 10},    {2000000, 10},
    };
    // A new instrument for each row keeps the needle's earlier position out of the result.
    for (const auto& c : cases) {
        InstrumentTestAssets a;
        AirspeedInstrument ias(a.assets);
        PanelState s;
        ias.setLastApplied({.airspeed = c.v < 0 ? 0 : -1000});  // far enough to pass the threshold
        s.FAirspeed = c.v;
        ias.tick(s);
        // The speed is remembered as received, not limited to the scale: −500 and 2000000 come
        // back unchanged although the needle stops at 0° and 350°.
        EXPECT_EQ(ias.lastApplied().airspeed, c.v);
        EXPECT_NEAR(ias.needle()->rollAngle(), reduceAngle(float(c.roll)), 1e-3) << "v = " << c.v;
        // The needle's pointer line (local +y) shows the scale angle on the dial.
        EXPECT_NEAR(angleGap(dialAngleOf(*ias.needle(), 0, 1), airspeedAngle(c.v)), 0, 1e-3) << "v = " << c.v;
    }
}

// A new speed is compared with the last one applied, not with that of the previous tick. Ticks
// that are held back therefore leave both the needle and the remembered speed alone.
TEST(AirspeedStep, MovesOnlyFromHalfAKnotOfChange)
{
    InstrumentTestAssets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    Dummy* needle = ias.needle();

    s.FAirspeed = 30;  // first value 0.3 kt: needle stays at 12 o'clock
    ias.tick(s);
    EXPECT_EQ(needle->rollAngle(), 0);
    EXPECT_EQ(ias.lastApplied().airspeed, 0);

    // Upward and downward: 49 holds, 50 moves.
    ias.setLastApplied({.airspeed = 12000});
    // Puts the needle where 12000 belongs, 360 − 82, to agree with the remembered speed set above.
    needle->setRollAngle(278);
    for (std::int32_t v : {12049, 11951}) {
        // Taken after the setup, so that only a change made by the tick can alter it.
        const auto rev = ias.scene().revision();
        s.FAirspeed = v;
        ias.tick(s);
        EXPECT_EQ(ias.scene().revision(), rev) << v;
        EXPECT_EQ(ias.lastApplied().airspeed, 12000) << v;
    }
    s.FAirspeed = 12050;
    ias.tick(s);
    EXPECT_EQ(ias.lastApplied().airspeed, 12050);
    EXPECT_NEAR(needle->rollAngle(), reduceAngle(float(360 - airspeedAngle(12050))), 1e-4);
    // Exactly 50 below the 12050 just applied, so the downward move is checked at the threshold
    // too.
    s.FAirspeed = 12000;
    ias.tick(s);
    EXPECT_EQ(ias.lastApplied().airspeed, 12000);
    EXPECT_NEAR(needle->rollAngle(), reduceAngle(278), 1e-4);

    // A drift of 1 per tick is applied at every 50th step.
    std::vector<std::int32_t> applied;
    for (std::int32_t v = 12001; v <= 12150; ++v) {
        s.FAirspeed = v;
        ias.tick(s);
        // True only in the tick that applies v, since v grows each time and a held value stays
        // behind. Comparing with the previous tick would see a change of 1 forever and never move
        // the needle.
        if (ias.lastApplied().airspeed == v)
            applied.push_back(v);
    }
    EXPECT_EQ(applied, (std::vector<std::int32_t>{12050, 12100, 12150}));
}

TEST(AirspeedStep, DifferenceOfExtremeValuesDoesNotWrap)
{
    InstrumentTestAssets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    // In 32 bits kMin − kMax wraps to 1 and would hide the change.
    ias.setLastApplied({.airspeed = kMax});
    s.FAirspeed = kMin;
    ias.tick(s);
    EXPECT_EQ(ias.lastApplied().airspeed, kMin);
    EXPECT_NEAR(angleGap(dialAngleOf(*ias.needle(), 0, 1), 0), 0, 1e-3);
    // The opposite direction wraps as well: kMax − kMin would be −1 in 32 bits, also far below the
    // threshold of 50.
    s.FAirspeed = kMax;
    ias.tick(s);
    EXPECT_EQ(ias.lastApplied().airspeed, kMax);
    EXPECT_NEAR(dialAngleOf(*ias.needle(), 0, 1), 350, 1e-3);
}

TEST(AirspeedScene, ObjectsInDrawingOrderWithFixedParts)
{
    InstrumentTestAssets a;
    AirspeedInstrument ias(a.assets);
    const Scene& s = ias.scene();
    EXPECT_EQ(s.name(), "SceneIAS");
    // The whole list is compared, so an added, missing, renamed or reordered object fails here.
    EXPECT_EQ(namesInDrawingOrder(s),
              (std::vector<std::string>{"DummyAgujaIAS", "Aguja", "DummyLimite", "Limite", "Rojo1", "Rojo2", "Rojo3",
                                        "Centro", "Fondo", "LuzSuperiorIAS", "SombraCentroIAS", "SombraAgujaIAS",
                                        "SombraLimiteIAS", "SombraAguja2IAS", "DummyBugIAS", "BugIAS", "SombraBugIAS",
                                        "Borde", "CamaraIAS"}));
    EXPECT_EQ(&ias.camera(), s.find("CamaraIAS"));
    EXPECT_EQ(ias.camera().targetObject, s.find("Fondo"));
    EXPECT_EQ(s.find("Fondo")->material().libraryMaterial, "Fondo IAS");
    const LibraryMaterial* dial = a.materials.find("Fondo IAS");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->textureMode, TextureMode::Modulate);
    EXPECT_EQ(dial->minFilter, TextureFilter::NearestMipmapLinear);
    ASSERT_TRUE(dial->image);
    EXPECT_EQ(dial->image->width, 400);
    EXPECT_EQ(dial->image->height, 400);

    // The maximum-speed bar (local +x) points just past the 250 kt mark.
    EXPECT_NEAR(dialAngleOf(*s.find("Limite"), 1, 0), 264, 1e-3);
    EXPECT_GT(dialAngleOf(*s.find("Limite"), 1, 0), airspeedAngle(25000));

    // The bug sits on the 6 o'clock line, tip at radius 2.35 (z 0.35), base at
    // radius 2.71 (z 0.71), and keeps its stored pitch.
    const Object& bug = *s.find("BugIAS");
    EXPECT_FLOAT_EQ(bug.pitchAngle(), 45);
    // At 45° each local unit along −y moves a point 0.5 × cos 45° = 0.3536 outward and as much up
    // in z. From y −2 the tip, one unit out, reaches −2.3536 and the base, two units out, −2.7071.
    const Vec3 tip = toScene(bug, {0, -1, 0});
    const Vec3 base = toScene(bug, {0, -2, 0});
    EXPECT_NEAR(tip.x, 0, 1e-5);
    EXPECT_NEAR(tip.y, -2.3536, 1e-3);
    EXPECT_NEAR(tip.z, 0.3536, 1e-3);
    EXPECT_NEAR(base.y, -2.7071, 1e-3);
    EXPECT_NEAR(base.z, 0.7071, 1e-3);
    // Its width stays along x.
    const Vec3 right = toScene(bug, {0.5f, -2, 0});
    EXPECT_NEAR(right.x, 0.25, 1e-5);
}

TEST(AirspeedScene, NoShadowsRemovesAllButTheBugShadow)
{
    InstrumentTestAssets a;
    AirspeedInstrument ias(a.assets);
    ias.removeShadows();
    EXPECT_EQ(shadowPlaneNames(ias.scene()), (std::vector<std::string>{"SombraBugIAS"}));
    auto* bugShadow = ias.scene().findAs<ShadowPlane>("SombraBugIAS");
    // The remaining shadow refers to its caster and light by pointer, so both must outlive the
    // removal.
    EXPECT_EQ(bugShadow->shadowingObject, ias.scene().find("BugIAS"));
    EXPECT_EQ(bugShadow->light, ias.scene().find("LuzSuperiorIAS"));
    // Every non-shadow object is still there and the step still works.
    EXPECT_NE(ias.scene().find("Centro"), nullptr);
    PanelState s;
    s.FAirspeed = 12000;
    ias.tick(s);
    EXPECT_NEAR(dialAngleOf(*ias.needle(), 0, 1), 82, 1e-3);
}
