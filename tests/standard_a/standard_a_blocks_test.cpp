// Render-tick blocks of the clock, the airspeed indicator and the vertical
// speed indicator, and their scenes, without OpenGL.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "instruments/standard/airspeed.h"
#include "instruments/standard/clock.h"
#include "instruments/standard/vsi.h"
#include "iocp/panel_state.h"
#include "standard_a_assets.h"

using namespace scene;

namespace {

// The ends of the 32-bit range serve as inputs that make differences and products overflow when
// they are taken too narrowly.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Gathers the names in the order forEach visits the objects, for the scene tests to compare with a
// fixed list.
std::vector<std::string> namesInDrawingOrder(const Scene& s)
{
    std::vector<std::string> names;
    s.forEach([&](Object& o) { names.push_back(o.name()); });
    return names;
}

// Picks by kind and not by name, so a shadow plane counts whatever it is called.
std::vector<std::string> shadowPlaneNames(const Scene& s)
{
    std::vector<std::string> names;
    s.forEach([&](Object& o) {
        if (o.kind() == Kind::ShadowPlane)
            names.push_back(o.name());
    });
    return names;
}

// Takes p as a point: the matrix is stored by columns, and elements 12 to 14 add the object's
// place in the scene. dialAngleOf leaves those out because it turns a direction.
Vec3 toScene(const Object& o, Vec3 p)
{
    double m[16];
    o.worldMatrix(m);
    return Vec3{float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14])};
}

}  // namespace

// ------------------------------------------------------------------ airspeed

TEST(AirspeedScale, MapsSpeedToDialAngle)
{
    // Speeds are in hundredths of a knot. Within a piece the angle runs straight: from 12000 to
    // 14000 it gains 0.014° per unit, so 12001 gives 82.014 and 14000 gives 110. Neighbouring rows
    // such as 20000 and 20001 pin both sides of a joint. Below 0 the needle rests at 0°, and from
    // 100000 on it stays at 350°.
    struct Case { std::int32_t v; double angle; } cases[] = {
        {kMin, 0},      {-500, 0},        {0, 0},          {3000, 3.25},     {6000, 6.5},
        {6001, 6.507},  {7000, 13.5},     {7001, 13.514},  {8000, 27.5},     {8001, 27.01375},
        {10000, 54.5},  {10001, 54.51375}, {12000, 82},    {12001, 82.014},  {14000, 110},
        {16000, 138},   {18000, 166.25},  {20000, 194.5},  {20001, 194.5138}, {25000, 263.5},
        {25001, 263.5041667}, {30000, 284.3333333}, {40000, 326}, {40001, 326.0004},
        {100000, 350},  {100001, 350},    {kMax, 350},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(airspeedAngle(c.v), c.angle, 1e-4) << "v = " << c.v;
}

// Roll runs counterclockwise, so the needle gets 360 minus the scale angle: 12000 is 82° on the
// dial and roll 278.
TEST(AirspeedBlock, TurnsNeedleClockwiseByScaleAngle)
{
    struct Case { std::int32_t v; double roll; } cases[] = {
        {-500, 360},  {3000, 356.75},  {6000, 353.5},  {8000, 332.5},  {8001, 332.98625},
        {10000, 305.5}, {12000, 278},  {14000, 250},   {18000, 193.75}, {20000, 165.5},
        {25000, 96.5}, {30000, 75.6667}, {40000, 34},  {100000, 10},   {2000000, 10},
    };
    for (const auto& c : cases) {
        // A new instrument and state for each row keep one row's needle and last value from
        // reaching the next.
        StandardATestAssets a;
        AirspeedInstrument ias(a.assets);
        PanelState s;
        s.FLastAirspeed = c.v < 0 ? 0 : -1000;  // far enough to pass the threshold
        s.FAirspeed = c.v;
        ias.tick(s);
        // The tick writes the value it applied back into the panel state, which is where the next
        // tick finds it for its threshold.
        EXPECT_EQ(s.FLastAirspeed, c.v);
        // The expected roll goes through reduceAngle because the object hands its roll back
        // reduced; the second hand of the clock, turned by −270, reads 90.
        EXPECT_NEAR(ias.needle()->rollAngle(), reduceAngle(float(c.roll)), 1e-3) << "v = " << c.v;
        // The needle's pointer line (local +y) shows the scale angle on the dial.
        EXPECT_NEAR(angleGap(dialAngleOf(*ias.needle(), 0, 1), airspeedAngle(c.v)), 0, 1e-3)
            << "v = " << c.v;
    }
}

// The threshold is 50 hundredths of a knot, counted from the last applied value.
TEST(AirspeedBlock, MovesOnlyFromHalfAKnotOfChange)
{
    StandardATestAssets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    Dummy* needle = ias.needle();

    s.FAirspeed = 30;  // first value 0.3 kt: needle stays at 12 o'clock
    ias.tick(s);
    EXPECT_EQ(needle->rollAngle(), 0);
    EXPECT_EQ(s.FLastAirspeed, 0);

    // Upward and downward: 49 holds, 50 moves.
    s.FLastAirspeed = 12000;
    // The last value was set by hand, so the needle has to be put by hand where a tick would have
    // left it: 360 − 82 = 278 for 12000.
    needle->setRollAngle(278);
    for (std::int32_t v : {12049, 11951}) {
        const auto rev = ias.scene().revision();
        s.FAirspeed = v;
        ias.tick(s);
        // An unchanged revision shows that the tick wrote nothing to the scene, not merely that
        // the needle ended at the same angle.
        EXPECT_EQ(ias.scene().revision(), rev) << v;
        EXPECT_EQ(s.FLastAirspeed, 12000) << v;
    }
    s.FAirspeed = 12050;
    ias.tick(s);
    EXPECT_EQ(s.FLastAirspeed, 12050);
    // 12050 lies at 82 + 50 × 0.014 = 82.7°, which makes the roll 277.3.
    EXPECT_NEAR(needle->rollAngle(), reduceAngle(float(360 - airspeedAngle(12050))), 1e-4);
    s.FAirspeed = 12000;
    ias.tick(s);
    EXPECT_EQ(s.FLastAirspeed, 12000);
    EXPECT_NEAR(needle->rollAngle(), reduceAngle(278), 1e-4);

    // A drift of 1 per tick is applied at every 50th step.
    std::vector<std::int32_t> applied;
    // Goes on from 12000, applied just above. Each tick is only 1 away from the one before, so the
    // needle would never follow if the held values were remembered; measured from the applied
    // value, the gap reaches 50 at 12050 and starts again there.
    for (std::int32_t v = 12001; v <= 12150; ++v) {
        s.FAirspeed = v;
        ias.tick(s);
        if (s.FLastAirspeed == v)
            applied.push_back(v);
    }
    EXPECT_EQ(applied, (std::vector<std::int32_t>{12050, 12100, 12150}));
}

// Goes from one end of the range to the other and back. The true difference is 2³² − 1 either way,
// while 32 bits would leave only 1 or −1, below the threshold.
TEST(AirspeedBlock, DifferenceOfExtremeValuesDoesNotWrap)
{
    StandardATestAssets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    // In 32 bits kMin − kMax wraps to 1 and would hide the change.
    s.FLastAirspeed = kMax;
    s.FAirspeed = kMin;
    ias.tick(s);
    EXPECT_EQ(s.FLastAirspeed, kMin);
    EXPECT_NEAR(angleGap(dialAngleOf(*ias.needle(), 0, 1), 0), 0, 1e-3);
    s.FAirspeed = kMax;
    ias.tick(s);
    EXPECT_EQ(s.FLastAirspeed, kMax);
    EXPECT_NEAR(dialAngleOf(*ias.needle(), 0, 1), 350, 1e-3);
}

TEST(AirspeedScene, ObjectsInDesignOrderWithFixedParts)
{
    StandardATestAssets a;
    AirspeedInstrument ias(a.assets);
    const Scene& s = ias.scene();
    EXPECT_EQ(s.name(), "SceneIAS");
    // The shadow planes take their place in the order like any other object, so moving one breaks
    // this list.
    EXPECT_EQ(namesInDrawingOrder(s),
              (std::vector<std::string>{
                  "DummyAgujaIAS", "Aguja", "DummyLimite", "Limite", "Rojo1", "Rojo2", "Rojo3",
                  "Centro", "Fondo", "LuzSuperiorIAS", "SombraCentroIAS", "SombraAgujaIAS",
                  "SombraLimiteIAS", "SombraAguja2IAS", "DummyBugIAS", "BugIAS", "SombraBugIAS",
                  "Borde", "CamaraIAS"}));
    EXPECT_EQ(&ias.camera(), s.find("CamaraIAS"));
    // The camera follows an object and not a fixed point; comparing pointers proves it is the dial
    // of this scene.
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
    // Ties the fixed bar to the speed scale: it stands at 264° and 25000 maps to 263.5°, so a
    // change of either that closes this half degree is caught.
    EXPECT_GT(dialAngleOf(*s.find("Limite"), 1, 0), airspeedAngle(25000));

    // The bug sits on the 6 o'clock line, tip at radius 2.35 (z 0.35), base at
    // radius 2.71 (z 0.71), and keeps its stored pitch.
    const Object& bug = *s.find("BugIAS");
    EXPECT_FLOAT_EQ(bug.pitchAngle(), 45);
    // The numbers come from an origin at y −2, a scale of 0.5 and the pitch of 45°. The tip, 1
    // below the origin, is 0.5 away after scaling, or 0.3536 along both y and z, giving y −2.3536
    // and z 0.3536. The base, 2 below, is twice as far: −2.7071 and 0.7071.
    const Vec3 tip = toScene(bug, {0, -1, 0});
    const Vec3 base = toScene(bug, {0, -2, 0});
    EXPECT_NEAR(tip.x, 0, 1e-5);
    EXPECT_NEAR(tip.y, -2.3536, 1e-3);
    EXPECT_NEAR(tip.z, 0.3536, 1e-3);
    EXPECT_NEAR(base.y, -2.7071, 1e-3);
    EXPECT_NEAR(base.z, 0.7071, 1e-3);
    // Its width stays along x.
    const Vec3 right = toScene(bug, {0.5f, -2, 0});
    // Half a unit along local x becomes 0.25, which is the scale of 0.5 with no part of the tilt
    // in it.
    EXPECT_NEAR(right.x, 0.25, 1e-5);
}

// Removing shadows must leave the bug's shadow working, so the test follows its links as well as
// its name.
TEST(AirspeedScene, NoShadowsRemovesAllButTheBugShadow)
{
    StandardATestAssets a;
    AirspeedInstrument ias(a.assets);
    ias.removeShadows();
    EXPECT_EQ(shadowPlaneNames(ias.scene()), (std::vector<std::string>{"SombraBugIAS"}));
    auto* bugShadow = ias.scene().findAs<ShadowPlane>("SombraBugIAS");
    // The plane refers to its caster and its light by pointer, so both have to stay in the scene
    // for as long as the plane does.
    EXPECT_EQ(bugShadow->shadowingObject, ias.scene().find("BugIAS"));
    EXPECT_EQ(bugShadow->light, ias.scene().find("LuzSuperiorIAS"));
    // Every non-shadow object is still there and the block still works.
    EXPECT_NE(ias.scene().find("Centro"), nullptr);
    PanelState s;
    s.FAirspeed = 12000;
    // Ticks after the removal to show that the needle no longer needs the planes that went; 12000
    // is 82° again.
    ias.tick(s);
    EXPECT_NEAR(dialAngleOf(*ias.needle(), 0, 1), 82, 1e-3);
}

// ------------------------------------------------------------ vertical speed

TEST(VerticalSpeedScale, ConvertsAndMaps)
{
    // 25600 units are one metre per second, and w is in hundredths of a foot per minute: 1 m/s is
    // 196.85 ft/min, hence 19685. The sign is dropped and the fraction cut, not rounded, so −130,
    // which comes to 99.96, gives 99.
    struct Case { std::int32_t v; std::int32_t w; double angle; } cases[] = {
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
    for (const auto& c : cases) {
        EXPECT_EQ(verticalSpeedHundredthsFpm(c.v), c.w) << "v = " << c.v;
        EXPECT_NEAR(verticalSpeedAngle(c.w), c.angle, 1e-4) << "v = " << c.v;
    }
    // Joints of the scale.
    struct Joint { std::int32_t w; double angle; } joints[] = {
        {100001, 70.0004}, {200001, 110.000175}, {400001, 145.00015}, {500000, 160},
        {500001, 160.0001}, {600001, 170.00005}, {700000, 175}, {700001, 175},
    };
    // Each joint is probed one unit past its end, where the new slope first counts: 200001 gives
    // 110 + 35 / 200000 = 110.000175.
    for (const auto& j : joints)
        EXPECT_NEAR(verticalSpeedAngle(j.w), j.angle, 1e-6) << "w = " << j.w;
}

// Checks the side twice, by the roll and by where the tip points in the scene. For kMin the
// converted speed wraps to 0, so the needle rests on the zero mark although the value is far from
// zero.
TEST(VsiBlock, SideFollowsSignOfReceivedValue)
{
    struct Case { std::int32_t v; double roll; } cases[] = {
        {25600, 346.2205},  {65025, 325},   {130048, 290.0007}, {130049, 290},
        {-130049, 70},      {260097, 250},  {520193, 215},      {780289, 190},
        {1000000, 185},     {-1000000, 175}, {-130, 0.0693},    {130, 359.9307},
        {-101, 0.0539},     {kMin, 0},      {35791395, 185},
    };
    for (const auto& c : cases) {
        StandardATestAssets a;
        VsiInstrument vsi(a.assets);
        PanelState s;
        // The last value is put on the opposite side of zero, so even small rows such as −101 and
        // 130 pass the threshold of 100.
        s.FLastVerticalSpeed = c.v < 0 ? 200 : -200;
        s.FVerticalSpeed = c.v;
        vsi.tick(s);
        EXPECT_EQ(s.FLastVerticalSpeed, c.v);
        EXPECT_NEAR(vsi.needle()->rollAngle(), reduceAngle(float(c.roll)), 1e-3) << "v = " << c.v;
        // The needle's tip (local −x) is turned clockwise from 9 o'clock for a
        // climb, counterclockwise for a descent.
        const double a9 = dialAngleOf(*vsi.needle(), -1, 0);
        // For 65025 the roll is 325, so the tip stands 35° clockwise of 9 o'clock, at 305°; for
        // −130049 the roll is 70 and the tip is at 200°. Sums above 360 need no reduction because
        // angleGap wraps them.
        const double expected = c.v >= 0 ? 270 + (360 - c.roll) : 270 - c.roll;
        EXPECT_NEAR(angleGap(a9, expected), 0, 1e-3) << "v = " << c.v;
    }
}

// Walks through 99 from rest, 99 either way from an applied value and then exactly 100: only a
// change of 100 or more is applied.
TEST(VsiBlock, MovesOnlyFromAChangeOf100)
{
    StandardATestAssets a;
    VsiInstrument vsi(a.assets);
    PanelState s;
    s.FVerticalSpeed = 99;
    vsi.tick(s);
    EXPECT_EQ(s.FLastVerticalSpeed, 0);
    EXPECT_EQ(vsi.needle()->rollAngle(), 0);

    s.FVerticalSpeed = 260097;
    vsi.tick(s);
    EXPECT_EQ(s.FLastVerticalSpeed, 260097);
    // The state is not reset between the two values, so the second also proves that the first was
    // not stored.
    for (std::int32_t v : {260097 + 99, 260097 - 99}) {
        const auto rev = vsi.scene().revision();
        s.FVerticalSpeed = v;
        vsi.tick(s);
        EXPECT_EQ(vsi.scene().revision(), rev);
        EXPECT_EQ(s.FLastVerticalSpeed, 260097);
    }
    s.FVerticalSpeed = 260097 - 100;
    vsi.tick(s);
    EXPECT_EQ(s.FLastVerticalSpeed, 260097 - 100);

    // 64-bit difference: kMin after kMax is a change.
    s.FLastVerticalSpeed = kMax;
    // The true difference is −(2³² − 1); in 32 bits it would be 1 and the change would be ignored.
    s.FVerticalSpeed = kMin;
    vsi.tick(s);
    EXPECT_EQ(s.FLastVerticalSpeed, kMin);
}

TEST(VsiScene, ObjectsInDesignOrder)
{
    StandardATestAssets a;
    VsiInstrument vsi(a.assets);
    EXPECT_EQ(vsi.scene().name(), "SceneVSI");
    EXPECT_EQ(namesInDrawingOrder(vsi.scene()),
              (std::vector<std::string>{"LuzVSI", "DummyAgujaVSI", "AgujaVSI", "FondoVSI",
                                        "CamaraVSI"}));
    EXPECT_EQ(&vsi.camera(), vsi.scene().find("CamaraVSI"));
    EXPECT_EQ(vsi.scene().find("FondoVSI")->material().libraryMaterial, "VSI");
    const LibraryMaterial* dial = a.materials.find("VSI");
    // Stops the test before the null pointer could be read.
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->textureMode, TextureMode::Decal);
    // At roll 0 the needle points at the zero mark, 9 o'clock.
    EXPECT_NEAR(dialAngleOf(*vsi.needle(), -1, 0), 270, 1e-4);
    // No SHADOWS key: removing shadows leaves the scene as it is.
    const auto before = namesInDrawingOrder(vsi.scene());
    vsi.removeShadows();
    // Compares the whole list, so the call may neither drop nor reorder anything.
    EXPECT_EQ(namesInDrawingOrder(vsi.scene()), before);
}

// ------------------------------------------------------------------ clock

namespace {
// Where the three hands point, in degrees clockwise from 12, and not their rolls, which run the
// other way.
struct Hands { double hour, minute, second; };

// Each hand is read along its local +y, the way it points at roll 0, after all the turns above it
// in the scene.
Hands handsOf(const ClockInstrument& c)
{
    return Hands{dialAngleOf(*c.hourHand(), 0, 1), dialAngleOf(*c.minuteHand(), 0, 1),
                 dialAngleOf(*c.secondHand(), 0, 1)};
}

// Sets only the inputs. FLastSeconds is left alone because the tick compares with it and updates
// it.
void setTime(PanelState& s, int h, int m, int sec)
{
    s.FHours = h;
    s.FMinutes = m;
    s.FSeconds = sec;
}
}  // namespace

// The second hand turns 6° per second. The minute hand stands at 6 × minutes + seconds / 10 and
// the hour hand at 30 × hours + minutes / 2, both cut to whole degrees. At 14:30:45 that is 270,
// 184.5 → 184 and 435, which is 75 on the dial.
TEST(ClockBlock, HandsShowTheTime)
{
    struct Case {
        int h, m, s;
        float secondRoll, minuteRoll, hourRoll;  // as read back (reduced)
        Hands dial;                              // degrees clockwise from 12
    } cases[] = {
        // 14:30:45: second at 9, minute just past 6, hour half-way between 2 and 3.
        {14, 30, 45, 90, 176, -75, {75, 184, 270}},
        {10, 9, 59, 6, -59, 56, {304, 59, 354}},
        {10, 10, 0, 0, -60, 55, {305, 60, 0}},
        {13, 0, 1, -6, 0, -30, {30, 0, 6}},   // 13 shows as 1
        {23, 59, 59, 6, 1, 1, {359, 359, 354}},  // −Trunc(359.9), −Trunc(719.5)
    };
    for (const auto& c : cases) {
        StandardATestAssets a;
        ClockInstrument clk(a.assets);
        PanelState s;
        // Without this the row 10:10:00 would match the initial last second of 0 and the tick
        // would move no hand.
        s.FLastSeconds = -1;  // any other second was shown last
        setTime(s, c.h, c.m, c.s);
        clk.tick(s);
        EXPECT_EQ(s.FLastSeconds, c.s);
        const std::string at = std::to_string(c.h) + ":" + std::to_string(c.m) + ":" +
                               std::to_string(c.s);
        // The rolls are the negated dial angles brought into −180 … 180: the minute hand at 184
        // has roll −184, read back as 176.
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

TEST(ClockBlock, MinuteAndHourMoveInWholeDegrees)
{
    StandardATestAssets a;
    ClockInstrument clk(a.assets);
    PanelState s;
    // At 04:09:59 the minute hand works out at 54 + 5.9 and the hour hand at 120 + 4.5, both just
    // short of the next whole degree.
    setTime(s, 4, 9, 59);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 59), 0, 1e-3);  // −Trunc(59.9)
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 124), 0, 1e-3);   // −Trunc(124.5)
    setTime(s, 4, 10, 0);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).second, 0), 0, 1e-3);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 60), 0, 1e-3);
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 125), 0, 1e-3);

    // 04:10:05 → −Trunc(60.5) = −60: minute and hour hands are not touched.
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
    // 04:11:01 is still −Trunc(125.5); 04:12:02 moves the hour hand a degree.
    setTime(s, 4, 11, 1);
    clk.tick(s);
    // The minute hand has moved on, but the hour hand depends on whole minutes alone: 120 + 5.5
    // still cuts to 125.
    EXPECT_EQ(clk.hourHand()->revision(), hourRev);
    setTime(s, 4, 12, 2);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 126), 0, 1e-3);
}

// The seconds alone decide whether the tick does anything; hours and minutes that change while the
// second stays the same are not shown.
TEST(ClockBlock, RepeatedSecondsFreezeAllHands)
{
    StandardATestAssets a;
    ClockInstrument clk(a.assets);
    PanelState s;

    // 00:00:00 after start: seconds equal their initial last value, nothing moves.
    const auto startRev = clk.scene().revision();
    clk.tick(s);
    EXPECT_EQ(clk.scene().revision(), startRev);

    setTime(s, 14, 30, 45);
    clk.tick(s);
    const Hands before = handsOf(clk);
    // Taken after the first time is shown, so it covers all hands during the repeated second.
    const auto rev = clk.scene().revision();
    // Simulator paused: same seconds, other hours and minutes.
    setTime(s, 3, 5, 45);
    clk.tick(s);
    EXPECT_EQ(clk.scene().revision(), rev);
    const Hands after = handsOf(clk);
    EXPECT_EQ(after.hour, before.hour);
    EXPECT_EQ(after.minute, before.minute);
    EXPECT_EQ(after.second, before.second);
    EXPECT_EQ(s.FLastSeconds, 45);
    // The next second shows the new time.
    setTime(s, 3, 5, 46);
    clk.tick(s);
    // 3:05:46 gives 30 + 4.6, cut to 34, and 90 + 2.5, cut to 92: the hours and minutes held back
    // before now appear together.
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 34), 0, 1e-3);
    EXPECT_NEAR(angleGap(handsOf(clk).hour, 92), 0, 1e-3);
}

TEST(ClockBlock, OutOfRangeValuesStayDefined)
{
    // Untrusted values far outside a clock's range: no overflow, the hands
    // still get an angle, and the bookkeeping holds.
    const std::int32_t values[] = {kMin, -1, 60, 1000000, kMax};
    for (std::int32_t v : values) {
        StandardATestAssets a;
        ClockInstrument clk(a.assets);
        PanelState s;
        setTime(s, v, v, v == 0 ? 1 : v);
        clk.tick(s);
        // The last second is stored just as received, with no clamping, so an odd value that
        // repeats is recognised as unchanged on the next tick.
        EXPECT_EQ(s.FLastSeconds, s.FSeconds);
        // The casts give the braced list a single element type, which the range-based for needs to
        // deduce it.
        for (Object* hand : {static_cast<Object*>(clk.hourHand()), static_cast<Object*>(clk.minuteHand()),
                             static_cast<Object*>(clk.secondHand())}) {
            // The two bounds also rule out a NaN angle, for which both comparisons would be false.
            EXPECT_GE(hand->rollAngle(), -180.0f) << v;
            EXPECT_LE(hand->rollAngle(), 180.0f) << v;
        }
    }
}

TEST(ClockScene, ObjectsInDesignOrder)
{
    StandardATestAssets a;
    ClockInstrument clk(a.assets);
    EXPECT_EQ(clk.scene().name(), "SceneCLK");
    // The hand shadows stand right after the parts of their hands in this order, before the next
    // hand begins.
    EXPECT_EQ(namesInDrawingOrder(clk.scene()),
              (std::vector<std::string>{
                  "FondoCLK", "ExteriorCLK", "LuzCLK", "DummyHoras", "HorasBlanco", "HorasNegro",
                  "DummyMinutos", "MinutosBlanco", "MinutosNegro", "SombraMinutos",
                  "DummySegundos", "GLDisk10", "GLDisk11", "GLPlane3", "GLPlane4",
                  "SombraSegundos", "DummyCrono", "GLPlane5", "GLPolygon1", "SobraCrono",
                  "CamaraCLK"}));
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
    struct Plane { const char* name; const char* caster; float z; } planes[] = {
        {"SombraMinutos", "DummyMinutos", 0.11f},
        {"SombraSegundos", "DummySegundos", 2.001f},
        {"SobraCrono", "DummyCrono", 2.001f},
    };
    for (const auto& p : planes) {
        auto* sp = clk.scene().findAs<ShadowPlane>(p.name);
        ASSERT_NE(sp, nullptr) << p.name;
        // The caster is matched by pointer within this scene, so a plane left without one, or
        // linked to another hand, fails.
        EXPECT_EQ(sp->shadowingObject, clk.scene().find(p.caster)) << p.name;
        EXPECT_EQ(sp->light, clk.scene().find("LuzCLK")) << p.name;
        EXPECT_FLOAT_EQ(sp->shadowColor.a, 0.3f) << p.name;
        EXPECT_FLOAT_EQ(sp->position().z, p.z) << p.name;
    }
}

// Only the minute hand's plane goes; those of the second and chronograph hands stay even with
// shadows turned off.
TEST(ClockScene, NoShadowsRemovesOnlyTheMinuteShadow)
{
    StandardATestAssets a;
    ClockInstrument clk(a.assets);
    clk.removeShadows();
    EXPECT_EQ(shadowPlaneNames(clk.scene()),
              (std::vector<std::string>{"SombraSegundos", "SobraCrono"}));
    // The hand itself must outlive its shadow plane, since the tick still turns it; the reading at
    // the end confirms that it does.
    EXPECT_NE(clk.scene().find("DummyMinutos"), nullptr);
    PanelState s;
    setTime(s, 14, 30, 45);
    clk.tick(s);
    EXPECT_NEAR(angleGap(handsOf(clk).minute, 184), 0, 1e-3);
}
