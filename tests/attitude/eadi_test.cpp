/*
 * Drives the attitude instrument from the outside: a test fills the state s, calls tick(s), and
 * reads back positions, turns, texts and visibility from the scene objects. The first tests look
 * at the scene as built, before a tick. The others also read lastApplied(), the values that the
 * next tick is compared with, so where one instrument serves several ticks, the order of the ticks
 * and table rows is part of what is expected. Tests whose rows must not influence each other build
 * a new EadiFixture per row. Bank and pitch are in hundredths of a degree, and revision counters
 * show whether a tick wrote anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/attitude/eadi_fixture.h"

using namespace scene;

namespace {

// The ends of the 32-bit range, used as ordinary inputs below. The difference between them,
// 4294967295, does not fit in 32 bits, which is what makes them useful for thresholds and error
// calculations.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Lists direct children in their stored order and does not descend, so each group with children of
// its own needs a separate expectation.
std::vector<std::string> childNames(const Object& o)
{
    std::vector<std::string> out;
    for (const Object* c : o.children())
        out.push_back(c->name());
    return out;
}

// Where the picture's "up" points on screen after the bank turn.
Vec3 pictureUp(const EadiInstrument& e)
{
    // Subtracting the transformed origin cancels any offset of the frame and leaves the turned
    // unit vector. For a clockwise turn of r that is (sin r, cos r), so a positive x means the
    // picture leans to the right.
    Vec3 o = toScene(*e.horizon(), {0, 0, 0});
    Vec3 u = toScene(*e.horizon(), {0, 1, 0});
    return Vec3{u.x - o.x, u.y - o.y, u.z - o.z};
}

// EadiFixture is a separate base class so that tests can also create further instruments as plain
// local objects. GoogleTest constructs a new Eadi for each TEST_F, so no applied value or
// visibility carries over from one test to the next.
class Eadi : public ::testing::Test, public EadiFixture {};

}  // namespace

// ---------------------------------------------------------------- the scene as built

TEST_F(Eadi, SceneTreeInDrawingOrder)
{
    EXPECT_EQ(eadi->scene().name(), "SceneEADI");
    // Comparing whole vectors fixes the order and the number of children as well as the names. A
    // new object must be entered at its exact place among its siblings, because that place decides
    // when it is drawn.
    EXPECT_EQ(childNames(eadi->scene().root()),
              (std::vector<std::string>{"DummyFondoEADI", "LuzEADI", "DummyHorizonteEADI", "DummyFlightDirector",
                                        "CamaraEADI"}));
    EXPECT_EQ(
        childNames(*obj("DummyFondoEADI")),
        (std::vector<std::string>{"DummyILSVertical", "DummyILSHorizontal", "BordeMorro", "GLDisk2", "GLPlane1",
                                  "GLPlane2", "AlaIzquierda", "BordeAlaIzquierda", "AlaDerecha", "BordeAlaDerecha",
                                  "Morro", "RollMarks", "SpeedControl", "AltitudRadar", "DecisionHeight"}));
    EXPECT_EQ(childNames(*obj("RollMarks")),
              (std::vector<std::string>{"Nivelado", "I10", "D10", "I20", "D20", "I30", "D30", "I45", "D45", "I60",
                                        "D60", "I90", "D90"}));
    EXPECT_EQ(childNames(*obj("SpeedControl")),
              (std::vector<std::string>{"SpeedFast", "SpeedOK", "SpeedSlow", "Speed", "LetraF", "LetraS"}));
    EXPECT_EQ(childNames(*obj("DummyHorizonteEADI")),
              (std::vector<std::string>{"RunWay", "DummyHorizonteEADI2", "RollMarker"}));
    EXPECT_EQ(childNames(*obj("DummyHorizonteEADI2")), (std::vector<std::string>{"Horizonte", "LineaHorizonte"}));
    EXPECT_EQ(childNames(*obj("DummyILSVertical")),
              (std::vector<std::string>{"ILSVOK", "ILSVH1", "ILSVH2", "ILSVL1", "ILSVL2", "CuboILSVertical",
                                        "TachaILSVertical"}));
    EXPECT_EQ(childNames(*obj("CuboILSVertical")), (std::vector<std::string>{"LetraG", "ILSVertical"}));
    EXPECT_EQ(childNames(*obj("DummyILSHorizontal")),
              (std::vector<std::string>{"ILSHR1", "ILSHR2", "ILSHL1", "ILSHL2", "ILSHOK", "ILSHorizontal",
                                        "TachaILSHorizontal"}));
    EXPECT_EQ(childNames(*obj("DecisionHeight")),
              (std::vector<std::string>{"CuadroDHWarning", "DHWarning", "AltitudDecision", "TextoDH"}));
    EXPECT_EQ(childNames(*obj("AltitudRadar")), (std::vector<std::string>{"RadioAltitud", "RA"}));
    EXPECT_EQ(childNames(*obj("DummyFlightDirector")), (std::vector<std::string>{"FDHorizontal", "FDVertical"}));

    bool allVisible = true;
    // Folds every object's own flag into one result. The first-run tests depend on this starting
    // point: groups that are off in the state have to be hidden by the first tick, since nothing
    // is hidden when the scene is built.
    eadi->scene().forEach([&](Object& o) { allVisible = allVisible && o.visible(); });
    EXPECT_TRUE(allVisible);
}

TEST_F(Eadi, CameraLightFontAndPicture)
{
    Camera& cam = eadi->camera();
    EXPECT_EQ(cam.name(), "CamaraEADI");
    EXPECT_EQ(cam.position(), (Vec3{0, 0, 4.2f}));
    EXPECT_EQ(cam.targetObject, obj("DummyFondoEADI"));
    EXPECT_EQ(cam.style, CameraStyle::InfinitePerspective);
    EXPECT_FLOAT_EQ(cam.focalLength(), 50);

    EXPECT_FALSE(eadi->light()->shining);
    EXPECT_EQ(eadi->light()->position(), (Vec3{0, 0, 6}));

    // Stops the test on failure, because fonts[0] is read right after it.
    ASSERT_EQ(fonts.size(), 1u);  // one font for every text of the instrument
    EXPECT_EQ(fonts[0].name, "Verdana");
    EXPECT_EQ(fonts[0].pixelHeight, 11);
    for (const char* t :
         {"LetraF", "LetraS", "LetraG", "RadioAltitud", "RA", "DHWarning", "AltitudDecision", "TextoDH"})
        EXPECT_EQ(static_cast<FlatText*>(obj(t))->font, &fonts[0]) << t;

    const LibraryMaterial* m = materials.find("EADI");
    // This and the check of image below are assertions because the lines after them dereference
    // the pointers.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->textureFile, "eadi.jpg");
    EXPECT_EQ(m->textureMode, TextureMode::Decal);
    ASSERT_TRUE(m->image);
    EXPECT_EQ(m->image->width, 391);
    EXPECT_EQ(m->image->height, 1200);
    EXPECT_EQ(eadi->picture()->material().libraryMaterial, "EADI");
    // The plane keeps the proportions of the bitmap: 6 × 1200 / 391 is about 18.41, so the picture
    // is not visibly stretched. Changing the image size means revisiting these two numbers.
    EXPECT_FLOAT_EQ(eadi->picture()->width, 6);
    EXPECT_FLOAT_EQ(eadi->picture()->height, 18.4f);
}

// Marks, crosses and scales stand where the face says once their frames are
// composed (turns, offsets and the scale acting before the turn).
TEST_F(Eadi, ComposedGeometryOnScreen)
{
    // Each row names an object, a point in that object's own coordinates, and where the point must
    // land after all parent frames are applied. Two rows for one object tell a turn or a scale
    // apart from a mere shift. In the GLLines4 rows, (2.4, −1) is scaled to (2.4, −1.1), turned a
    // quarter to (1.1, 2.4) and shifted down by 4.5 to (1.1, −2.1). Scaling after the turn would
    // stretch the other direction.
    struct Case {
        const char* object;
        Vec3 local;
        Vec3 screen;
    } cases[] = {
        {"D90", {-2, 0, 0.01f}, {2, 0, 0.01f}},
        {"D90", {-1.55f, 0, 0.01f}, {1.55f, 0, 0.01f}},
        {"I30", {0, 2.3f, 0}, {-2.3f * 0.5f, 2.3f * 0.8660254f, 0}},  // left of the top
        {"D60", {0, 2.05f, 0.01f}, {2.05f * 0.8660254f, 2.05f * 0.5f, 0.01f}},
        // Glideslope cross: x 2.075 to 2.375, y −1.1 to 1.1.
        {"GLLines2", {2.4f, -1, 0}, {2.375f, -1.1f, 0.01f}},
        {"GLLines2", {2.1f, 1, 0}, {2.075f, 1.1f, 0.01f}},
        // Localizer cross: x −1.1 to 1.1, y −2.4 to −2.1.
        {"GLLines4", {2.4f, -1, 0}, {1.1f, -2.1f, 0.01f}},
        {"GLLines4", {2.1f, 1, 0}, {-1.1f, -2.4f, 0.01f}},
        {"ILSVOK", {-2.5f, 0, 0}, {2.05f, 0, 0.01f}},
        {"SpeedOK", {-2.15f, 0, 0}, {-2.05f, 0, 0.01f}},
        {"Speed", {-2.5f, 0, 0}, {-2.9f, 0, 0.01f}},
        // The diamond's corner: square turned 45°, scaled 0.65.
        {"SpeedFast", {0.1f, 0.1f, 0}, {0.1f - 2.325f, 0.525f + 0.1f * 0.65f * 1.4142136f, 0.01f}},
        {"RunWay", {0, -0.15f, 0}, {0, -0.15f, 0.001f}},
    };
    for (const auto& c : cases) {
        Vec3 p = toScene(*obj(c.object), c.local);
        // The tolerance absorbs the rounding of single-precision products along the chain of
        // frames.
        EXPECT_NEAR(p.x, c.screen.x, 1e-5) << c.object;
        EXPECT_NEAR(p.y, c.screen.y, 1e-5) << c.object;
        EXPECT_NEAR(p.z, c.screen.z, 1e-5) << c.object;
    }
}

// ---------------------------------------------------------------- bank and pitch

TEST_F(Eadi, BankThresholdAndAbsoluteAngle)
{
    // 49 is one unit short of the half-degree threshold of 50. Neither the turn nor the remembered
    // value may change.
    s.FBank = 49;
    eadi->tick(s);
    EXPECT_FLOAT_EQ(eadi->horizon()->rollAngle(), 0);
    // The remembered bank has to stay at 0 when a change is ignored. If it took 49, a slow drift
    // would never add up to a visible turn.
    EXPECT_EQ(eadi->lastApplied().bank, 0);

    s.FBank = 50;
    eadi->tick(s);
    EXPECT_NEAR(eadi->horizon()->rollAngle(), -0.5, 1e-4);  // 359.5 reduced
    EXPECT_EQ(eadi->lastApplied().bank, 50);
    EXPECT_NEAR(pictureUp(*eadi).x, std::sin(0.5 * M_PI / 180), 1e-6);  // clockwise

    // Small steps accumulate until they reach half a degree.
    for (int step = 1; step <= 4; ++step) {
        // Banks of 60 to 90 are 10 to 40 away from the applied 50, although each step is only 10
        // from the one before. The comparison is therefore with the last applied bank, not with
        // the previous tick's.
        s.FBank = 50 + 10 * step;
        eadi->tick(s);
        EXPECT_EQ(eadi->lastApplied().bank, 50) << step;
    }
    // 100 − 50 reaches the threshold exactly, so a difference equal to it already counts.
    s.FBank = 100;
    eadi->tick(s);
    EXPECT_EQ(eadi->lastApplied().bank, 100);
    EXPECT_NEAR(eadi->horizon()->rollAngle(), -1, 1e-4);
}

TEST_F(Eadi, BankTurnsClockwiseAndWrapsAFullCircle)
{
    // The rows run on one instrument, and each bank differs from the one before by far more than
    // the threshold, so every row is applied. The turn must be absolute: if it were added to the
    // previous one, 33000 after 3000 would not come out at −30°.
    struct Case {
        std::int32_t bank;
        double clockwiseDeg;
    } cases[] = {{3000, 30}, {33000, -30}, {-3000, -30}, {9000, 90}, {36000 + 4500, 45}, {0, 0}};
    for (const auto& c : cases) {
        s.FBank = c.bank;
        eadi->tick(s);
        Vec3 up = pictureUp(*eadi);
        const double r = c.clockwiseDeg * M_PI / 180;
        EXPECT_NEAR(up.x, std::sin(r), 1e-5) << c.bank;
        EXPECT_NEAR(up.y, std::cos(r), 1e-5) << c.bank;
        // The remembered bank is the raw input, not an angle reduced to one circle: 40500 is kept
        // as 40500 although the picture stands at 45°.
        EXPECT_EQ(eadi->lastApplied().bank, c.bank);
    }
    // 33000 and −3000 give the same picture (and the same stored angle).
    EadiFixture other;
    // A new instrument reaches 33000 straight from zero, while the other one has been through all
    // the rows. Equal angles show that the result depends on the value and not on the path to it.
    other.s.FBank = 33000;
    other.eadi->tick(other.s);
    s.FBank = -3000;
    eadi->tick(s);
    EXPECT_FLOAT_EQ(other.eadi->horizon()->rollAngle(), eadi->horizon()->rollAngle());
    // The stored angle is positive anticlockwise: 360 − 330 gives 30, and 360 + 30 is reduced to
    // 30 as well.
    EXPECT_FLOAT_EQ(eadi->horizon()->rollAngle(), 30);
}

TEST_F(Eadi, PitchSlidesThePictureAlongItsTurnedAxis)
{
    // The slide is 0.08 units per degree, so 1000 (10°) gives 0.8 and 9000 gives 7.2. The row
    // order matters: 1049 is 49 away from the applied 1000, so it leaves both the picture and the
    // remembered value alone.
    struct Case {
        std::int32_t pitch;
        float y;
        std::int32_t last;
    } cases[] = {{49, 0, 0}, {1000, 0.8f, 1000}, {1049, 0.8f, 1000}, {-2500, -2.0f, -2500}, {9000, 7.2f, 9000}};
    for (const auto& c : cases) {
        s.FPitch = c.pitch;
        eadi->tick(s);
        EXPECT_NEAR(eadi->pitchFrame()->position().y, c.y, 1e-6) << c.pitch;
        EXPECT_EQ(eadi->lastApplied().pitch, c.last) << c.pitch;
    }
    // Level at 10° nose down the mark 10° below the horizon (0.8 units down in
    // the picture) is on the wings' line; at 90° of bank the slide is sideways.
    s.FPitch = 1000;
    eadi->tick(s);
    // The point −0.8 in the picture plus the slide of 0.8 comes out at 0, the height of the wings'
    // line.
    Vec3 mark = toScene(*eadi->pitchFrame(), {0, -0.8f, 0});
    EXPECT_NEAR(mark.y, 0, 1e-6);
    s.FBank = 9000;
    eadi->tick(s);
    // At 90° clockwise the picture's up direction is screen right, so the slide of 0.8 appears in
    // x and none of it in y. A slide applied outside the turn would still show in y.
    Vec3 slid = toScene(*eadi->pitchFrame(), {0, 0, 0});
    EXPECT_NEAR(slid.x, 0.8, 1e-6);
    EXPECT_NEAR(slid.y, 0, 1e-6);
    mark = toScene(*eadi->pitchFrame(), {0, -0.8f, 0});
    EXPECT_NEAR(mark.x, 0, 1e-6);
    EXPECT_NEAR(mark.y, 0, 1e-6);
    // The bank pointer turns with the picture but does not slide.
    Vec3 tip = toScene(*eadi->rollMarker(), {0, 2, 0});
    // The marker's point 2 units up lands 2 units to the right. Were it inside the sliding frame,
    // it would be at 2.8.
    EXPECT_NEAR(tip.x, 2, 1e-6);
    EXPECT_NEAR(tip.y, 0, 1e-6);
}

// ---------------------------------------------------------------- flight director

TEST_F(Eadi, FlightDirectorBankBar)
{
    // The expected error is fdBank minus bank, after a bank above 18000 has had 36000 taken off.
    // The bar goes the opposite way, x = −1.4 × error / 3000, with the error held within ±3000 for
    // this purpose. For 35000 and 0: 0 − (−1000) = 1000, which gives x of about −0.467.
    struct Case {
        std::int32_t bank, fdBank;
        float x;
        std::int32_t error;
    } cases[] = {
        {1000, 4000, -1.4f, 3000},
        {1000, 7000, -1.4f, 6000},
        {1000, -2000, 1.4f, -3000},
        {35000, 0, float(-1.4 * 1000 / 3000), 1000},          // 35000 taken as −1000
        {18000, 17000, float(-1.4 * -1000 / 3000), -1000},    // 18000 stays 18000
        {18001, -17000, float(-1.4 * 999 / 3000), 999},       // 18001 becomes −17999
        {-30000, -31000, float(-1.4 * -1000 / 3000), -1000},  // no wrap below −18000
    };
    for (const auto& c : cases) {
        // A new fixture per row makes each error compare with the initial 0 and not with the
        // previous row's error.
        EadiFixture f;
        f.s.FBank = c.bank;
        f.s.FFDBank = c.fdBank;
        f.eadi->tick(f.s);
        EXPECT_NEAR(f.eadi->fdVertical()->position().x, c.x, 1e-6) << c.bank << " " << c.fdBank;
        // The remembered error is the unlimited one: 6000 is kept as 6000 while the bar stands at
        // its stop of −1.4.
        EXPECT_EQ(f.eadi->lastApplied().fdBankError, c.error) << c.bank << " " << c.fdBank;
    }
}

TEST_F(Eadi, FlightDirectorPitchBar)
{
    // Here y = −1.4 × error / 3500, with the error fdPitch − pitch held within ±3500. So 1750
    // gives −0.7, 4000 is stopped at −1.4, and 1000 − 2000 = −1000 gives 0.4.
    struct Case {
        std::int32_t pitch, fdPitch;
        float y;
    } cases[] = {{0, 1750, -0.7f}, {0, 4000, -1.4f}, {0, -5000, 1.4f}, {2000, 1000, 0.4f}, {-1000, -1000, 0}};
    for (const auto& c : cases) {
        EadiFixture f;
        f.s.FPitch = c.pitch;
        f.s.FFDPitch = c.fdPitch;
        f.eadi->tick(f.s);
        EXPECT_NEAR(f.eadi->fdHorizontal()->position().y, c.y, 1e-6) << c.fdPitch;
        EXPECT_EQ(f.eadi->lastApplied().fdPitchError, c.y == 0 ? 0 : c.fdPitch - c.pitch);
    }
}

TEST_F(Eadi, FlightDirectorErrorThreshold)
{
    // Bank error: last 1000; 1049 leaves the bar, 1050 moves it.
    s.FFDBank = 1000;
    eadi->tick(s);
    ASSERT_EQ(eadi->lastApplied().fdBankError, 1000);
    // Kept for an exact comparison below: an ignored change must not write the bar at all, so no
    // tolerance is needed.
    const float before = eadi->fdVertical()->position().x;
    s.FFDBank = 1049;
    eadi->tick(s);
    EXPECT_EQ(eadi->fdVertical()->position().x, before);
    EXPECT_EQ(eadi->lastApplied().fdBankError, 1000);
    s.FFDBank = 1050;
    eadi->tick(s);
    EXPECT_NEAR(eadi->fdVertical()->position().x, -1.4 * 1050 / 3000, 1e-6);
    EXPECT_EQ(eadi->lastApplied().fdBankError, 1050);
    // A change of the bank alone changes the error too.
    s.FBank = -50;
    eadi->tick(s);
    EXPECT_EQ(eadi->lastApplied().fdBankError, 1100);

    // Pitch error, same rule, going down.
    s.FFDPitch = -1000;
    eadi->tick(s);
    ASSERT_EQ(eadi->lastApplied().fdPitchError, -1000);
    // Negative errors check that the threshold uses the size of the difference: −1049 is 49 away
    // from −1000 and is ignored, −1050 is 50 away and moves the bar.
    s.FFDPitch = -1049;
    eadi->tick(s);
    EXPECT_EQ(eadi->lastApplied().fdPitchError, -1000);
    EXPECT_NEAR(eadi->fdHorizontal()->position().y, 1.4 * 1000 / 3500, 1e-6);
    s.FFDPitch = -1050;
    eadi->tick(s);
    EXPECT_EQ(eadi->lastApplied().fdPitchError, -1050);
    EXPECT_NEAR(eadi->fdHorizontal()->position().y, 1.4 * 1050 / 3500, 1e-6);
}

TEST_F(Eadi, FlightDirectorBarsMoveWhileHidden)
{
    s.FFDActive = false;
    // 1500 is half of full travel, hence −0.7. Because the bars are placed even when their group
    // is hidden, they are already in position when the flag turns the group on.
    s.FFDBank = 1500;
    eadi->tick(s);
    EXPECT_FALSE(eadi->flightDirector()->visible());
    EXPECT_NEAR(eadi->fdVertical()->position().x, -0.7, 1e-6);
    s.FFDActive = true;
    eadi->tick(s);
    EXPECT_TRUE(eadi->flightDirector()->visible());
}

// ---------------------------------------------------------------- decision height

TEST_F(Eadi, DecisionHeightGroupAndValue)
{
    // The group is shown for values above 0, with 1 as the smallest. The text follows the value
    // even when the group is hidden. 200 comes first so that the following 0 is a real change,
    // since the text reads "0" from the start.
    struct Case {
        std::int32_t dh;
        bool shown;
        const char* text;
    } cases[] = {{200, true, "200"}, {0, false, "0"}, {-5, false, "-5"}, {1, true, "1"}};
    for (const auto& c : cases) {
        s.FDecisionHeight = c.dh;
        eadi->tick(s);
        EXPECT_EQ(eadi->decisionHeightGroup()->visible(), c.shown) << c.dh;
        EXPECT_EQ(eadi->decisionHeightText()->text(), c.text) << c.dh;
        EXPECT_EQ(eadi->lastApplied().decisionHeight, c.dh);
    }
}

TEST_F(Eadi, DecisionHeightAlertFollowsRadioAltitude)
{
    s.FDecisionHeight = 200;
    // With a decision height of 200 the box appears from 300 down, that is up to 100 above it,
    // with 300 included. The alert needs an altitude strictly below the decision height: 200 gives
    // no alert, 199 does. The last row goes back up to check that both are switched off again.
    struct Case {
        std::int32_t ra;
        bool box, alert;
    } cases[] = {{301, false, false}, {300, true, false}, {200, true, false},
                 {199, true, true},   {-5, true, true},   {5000, false, false}};
    for (const auto& c : cases) {
        s.FRadioAltitude = c.ra;
        eadi->tick(s);
        EXPECT_EQ(eadi->decisionHeightBox()->visible(), c.box) << c.ra;
        EXPECT_EQ(eadi->decisionHeightAlert()->visible(), c.alert) << c.ra;
    }
    // A new decision height re-evaluates the alert at the current radio altitude.
    s.FDecisionHeight = 4950;
    eadi->tick(s);
    EXPECT_TRUE(eadi->decisionHeightBox()->visible());
    EXPECT_FALSE(eadi->decisionHeightAlert()->visible());
    s.FDecisionHeight = 5001;
    eadi->tick(s);
    EXPECT_TRUE(eadi->decisionHeightAlert()->visible());
}

// ---------------------------------------------------------------- radio altitude

TEST_F(Eadi, RadioAltitudeReadOutAndRunway)
{
    // The rows share one instrument, and several expect something left over from an earlier row,
    // so they cannot be reordered freely. The text is the altitude cut to tens toward zero, which
    // turns −15 into "-10", and it is shown while that result lies from −20 to 2500. Hence 2509
    // still shows "2500" and 2510 hides it. The runway is shown from 0 to 200 at y = −1.5 ×
    // altitude / 200, so 150 gives −1.125. Outside these ranges the old text or place stays.
    struct Case {
        std::int32_t ra;
        const char* text;
        bool textShown;
        bool runwayShown;
        float runwayY;
    } cases[] = {
        {-1, "0", true, false, 0},  // "-1" truncates to 0
        {0, "0", true, true, 0},
        {100, "100", true, true, -0.75f},
        {200, "200", true, true, -1.5f},
        {201, "200", true, false, -1.5f},  // hidden, place kept
        {1234, "1230", true, false, -1.5f},
        {7, "0", true, true, -7 * 1.5f / 200},
        {-15, "-10", true, false, -7 * 1.5f / 200},
        {-25, "-20", true, false, -7 * 1.5f / 200},
        {-35, "-20", false, false, -7 * 1.5f / 200},  // read-out hidden, text kept
        {2509, "2500", true, false, -7 * 1.5f / 200},
        {2510, "2500", false, false, -7 * 1.5f / 200},
        {2505, "2500", true, false, -7 * 1.5f / 200},
        {kMin, "2500", false, false, -7 * 1.5f / 200},
        {150, "150", true, true, -1.125f},
        {kMax, "150", false, false, -1.125f},
    };
    for (const auto& c : cases) {
        s.FRadioAltitude = c.ra;
        eadi->tick(s);
        EXPECT_EQ(eadi->radioAltitudeText()->text(), c.text) << c.ra;
        EXPECT_EQ(eadi->radioAltitudeText()->visible(), c.textShown) << c.ra;
        EXPECT_EQ(eadi->runway()->visible(), c.runwayShown) << c.ra;
        EXPECT_NEAR(eadi->runway()->position().y, c.runwayY, 1e-6) << c.ra;
        // The raw altitude is remembered in every row, including those where the read-out is
        // hidden or its text stays the same.
        EXPECT_EQ(eadi->lastApplied().radioAltitude, c.ra);
    }
}

TEST_F(Eadi, RadioAltitudeWithinTheSameTensLeavesTheReadOutUntouched)
{
    s.FRadioAltitude = 1234;
    eadi->tick(s);
    // The revisions are taken after the first tick, so they cover what the second one writes.
    // Comparing the text alone would not reveal that the same string had been set again.
    const std::uint64_t rev = eadi->radioAltitudeText()->revision();
    const std::uint64_t sceneRev = eadi->scene().revision();
    s.FRadioAltitude = 1236;
    eadi->tick(s);
    EXPECT_EQ(eadi->radioAltitudeText()->text(), "1230");
    EXPECT_EQ(eadi->radioAltitudeText()->revision(), rev);
    EXPECT_EQ(eadi->scene().revision(), sceneRev);  // nothing else moved either
    // The new altitude is remembered although nothing was redrawn, so the next comparison starts
    // from 1236.
    EXPECT_EQ(eadi->lastApplied().radioAltitude, 1236);
}

// ---------------------------------------------------------------- flags

TEST_F(Eadi, FirstRunWithZeroStateHidesGroupsAndShowsCrosses)
{
    // Visibility is compared with the scene itself, so this first tick hides groups although the
    // flags still have their initial values. Numbers are compared with lastApplied(), which starts
    // at 0, so a zero altitude is no change and the read-out keeps its built-in "2500".
    eadi->tick(s);
    EXPECT_FALSE(eadi->decisionHeightGroup()->visible());
    EXPECT_FALSE(eadi->ilsVertical()->visible());
    EXPECT_FALSE(eadi->ilsHorizontal()->visible());
    EXPECT_FALSE(eadi->flightDirector()->visible());
    EXPECT_FALSE(eadi->localizerPointer()->visible());
    EXPECT_FALSE(eadi->glideslopePointer()->visible());
    EXPECT_TRUE(eadi->localizerCross()->visible());
    EXPECT_TRUE(eadi->glideslopeCross()->visible());
    // Left as stored: bars, runway, read-outs, picture.
    EXPECT_EQ(eadi->fdVertical()->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(eadi->fdHorizontal()->position(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(eadi->runway()->visible());
    EXPECT_EQ(eadi->runway()->position(), (Vec3{0, 0, 0.101f}));
    EXPECT_EQ(eadi->radioAltitudeText()->text(), "2500");
    EXPECT_TRUE(eadi->radioAltitudeText()->visible());
    EXPECT_EQ(eadi->decisionHeightText()->text(), "0");
    EXPECT_FLOAT_EQ(eadi->horizon()->rollAngle(), 0);

    // An unchanged state touches nothing on the next tick.
    const std::uint64_t rev = eadi->scene().revision();
    eadi->tick(s);
    EXPECT_EQ(eadi->scene().revision(), rev);
}

TEST_F(Eadi, ValidFlagsAtFirstRunKeepPointersAndHideCrosses)
{
    // Set before the first tick, so the pointers never need to be switched: they are visible as
    // built, and it is the crosses that have to be hidden.
    s.FILSActive = true;
    s.FLocalizerValid = true;
    s.FGlideslopeValid = true;
    eadi->tick(s);
    EXPECT_TRUE(eadi->ilsVertical()->visible());
    EXPECT_TRUE(eadi->ilsHorizontal()->visible());
    EXPECT_TRUE(eadi->localizerPointer()->visible());
    EXPECT_TRUE(eadi->glideslopePointer()->visible());
    EXPECT_FALSE(eadi->localizerCross()->visible());
    EXPECT_FALSE(eadi->glideslopeCross()->visible());
}

TEST_F(Eadi, ValidityAndScaleFlagsFollowTheState)
{
    // One instrument runs through all rows, so each flag is switched both on and off. The third
    // row has the scales off with both signals valid, which shows that pointers and crosses follow
    // their own flags even under a hidden group.
    struct Case {
        bool ils, loc, gs;
    } cases[] = {
        {true, false, true}, {true, true, false}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        s.FILSActive = c.ils;
        s.FLocalizerValid = c.loc;
        s.FGlideslopeValid = c.gs;
        eadi->tick(s);
        EXPECT_EQ(eadi->ilsVertical()->visible(), c.ils);
        EXPECT_EQ(eadi->ilsHorizontal()->visible(), c.ils);
        EXPECT_EQ(eadi->localizerPointer()->visible(), c.loc);
        EXPECT_EQ(eadi->localizerCross()->visible(), !c.loc);
        EXPECT_EQ(eadi->glideslopePointer()->visible(), c.gs);
        EXPECT_EQ(eadi->glideslopeCross()->visible(), !c.gs);
        // Pointer or cross, never both, and neither while the scales are hidden.
        for (auto [pointer, cross] : {std::pair<Object*, Object*>{eadi->localizerPointer(), eadi->localizerCross()},
                                      {eadi->glideslopePointer(), eadi->glideslopeCross()}}) {
            // effectivelyVisible() also takes hidden parents into account, unlike visible().
            // Together with the next line this means exactly one of the two is seen when the
            // scales are on, and none when they are off.
            EXPECT_FALSE(pointer->effectivelyVisible() && cross->effectivelyVisible());
            EXPECT_EQ(pointer->effectivelyVisible() || cross->effectivelyVisible(), c.ils);
        }
    }
}

// Only the glideslope scale's state is compared; both scales are then set.
TEST_F(Eadi, IlsScalesAreSetTogetherFromTheGlideslopeScale)
{
    s.FILSActive = true;
    eadi->tick(s);
    // Changes the object behind the instrument's back. The next tick finds the glideslope scale
    // already matching the flag and so writes neither scale.
    eadi->ilsHorizontal()->setVisible(false);  // out of step, glideslope agrees
    eadi->tick(s);
    EXPECT_FALSE(eadi->ilsHorizontal()->visible());
    // Off and on again makes the glideslope scale differ from the flag, which causes both scales
    // to be written and brings the horizontal one back in step.
    s.FILSActive = false;
    eadi->tick(s);
    s.FILSActive = true;
    eadi->tick(s);
    EXPECT_TRUE(eadi->ilsHorizontal()->visible());
}

// ---------------------------------------------------------------- extremes

TEST_F(Eadi, ExtremeValuesStayDefined)
{
    // In the first row the bank error is kMax − kMin, which is beyond 32 bits and is limited to
    // kMax. A wrapped result would be −1 and leave the bar near the centre. In the third row kMax
    // is above 18000 and loses 36000, so equal bank and command still give an error of 36000.
    struct Case {
        std::int32_t bank, fdBank, pitch, fdPitch;
        float barX, barY;
        std::int32_t bankError, pitchError;
    } cases[] = {
        // Errors beyond 32 bits keep their sign: the bars stand at the stops.
        {kMin, kMax, kMax, kMin, -1.4f, 1.4f, kMax, kMin},
        {kMax, kMin, kMin, kMax, 1.4f, -1.4f, kMin, kMax},
        {kMax, kMax, kMax, kMax, -1.4f, 0, 36000, 0},  // error is 36000: bar still at the stop
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        s.FBank = c.bank;
        s.FFDBank = c.fdBank;
        s.FPitch = c.pitch;
        s.FFDPitch = c.fdPitch;
        // The same limits are reused for these two inputs. Adding the box's margin of 100 to a
        // decision height of kMax would already pass the 32-bit range.
        s.FDecisionHeight = c.bank;
        s.FRadioAltitude = c.pitch;
        s.FILSActive = s.FFDActive = true;
        eadi->tick(s);
        EXPECT_NEAR(eadi->fdVertical()->position().x, c.barX, 1e-6) << c.bank;
        EXPECT_NEAR(eadi->fdHorizontal()->position().y, c.barY, 1e-6) << c.bank;
        EXPECT_EQ(eadi->lastApplied().fdBankError, c.bankError) << c.bank;
        EXPECT_EQ(eadi->lastApplied().fdPitchError, c.pitchError) << c.bank;
        // Going from kMin to kMax between rows also puts the threshold comparison itself beyond 32
        // bits. A wrapped difference would look like a tiny change, and the new bank would not be
        // taken.
        EXPECT_EQ(eadi->lastApplied().bank, c.bank);
        EXPECT_EQ(eadi->lastApplied().pitch, c.pitch);
        EXPECT_TRUE(std::isfinite(eadi->horizon()->rollAngle()));
        // Whatever the size of the input, the turn is reduced to at most half a circle either way.
        EXPECT_LE(std::fabs(eadi->horizon()->rollAngle()), 180);
        EXPECT_TRUE(std::isfinite(eadi->pitchFrame()->position().y));
        // The same values again change nothing.
        const std::uint64_t rev = eadi->scene().revision();
        eadi->tick(s);
        // A repeated extreme must compare as equal to its remembered value; otherwise the scene
        // would be written again on each tick.
        EXPECT_EQ(eadi->scene().revision(), rev) << c.bank;
    }
    // The last row is all zeros, and the picture returns to its centre: nothing is left behind by
    // the very large slides before it.
    EXPECT_NEAR(eadi->pitchFrame()->position().y, 0, 1e-6);
}
