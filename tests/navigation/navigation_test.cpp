// Steps of the render tick of the RMI, the EHSI and the shared heading card, on the
// scene objects alone (no OpenGL).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <locale>
#include <memory>

#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "iocp/panel_state.h"
#include "tests/support/instrument_assets.h"
#include "tests/support/scene_points.h"
#include "tests/support/shared_steps.h"

using namespace scene;
using test_support::InstrumentTestAssets;
using test_support::runHeadingCardStep;
using test_support::toScene;

namespace {

struct Nav : ::testing::Test {
    InstrumentTestAssets a;
    RmiInstrument rmi{a.assets};
    EhsiInstrument ehsi{a.assets};
    HeadingCardStep cards;
    PanelState s;
    Nav() { rmi.initLastApplied(); }
};

// Screen direction (degrees clockwise from straight up) of point p of o's frame
// as seen from the scene's origin.
double screenBearing(const Object& o, Vec3 p)
{
    Vec3 w = toScene(o, p);
    double deg = std::atan2(w.x, w.y) * 180.0 / M_PI;
    return deg < 0 ? deg + 360 : deg;
}

double angleDiff(double a, double b)
{
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

}  // namespace

// ------------------------------------------------------------ heading card

TEST_F(Nav, HeadingCardAppliesOnlyChangesOfHalfADegreeFromTheLastApplied)
{
    struct Step {
        std::int32_t heading;
        float expectRoll;
        std::int32_t expectLast;
    } steps[] = {
        {12345, 123.45f, 12345}, {12390, 123.45f, 12345},  // 45 from the last applied: nothing
        {12395, 123.95f, 12395},                           // 50 from 12345 accumulated: applied
        {12346, 123.95f, 12395},                           // 49 back
        {35990, -0.1f, 35990},                             // 359.9° kept reduced
        {10, 0.1f, 10},                                    // no wrap-around: a 35980 step
        {-9000, -90, -9000},
    };
    for (const auto& st : steps) {
        s.FHeading = st.heading;
        runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
        EXPECT_EQ(cards.lastApplied().heading, st.expectLast) << st.heading;
        EXPECT_NEAR(ehsi.rose()->rollAngle(), st.expectRoll, 1e-3) << st.heading;
        EXPECT_NEAR(rmi.card()->rollAngle(), st.expectRoll, 1e-3) << st.heading;
    }
}

TEST_F(Nav, HeadingCardMovesOnlyEnabledCardsButAlwaysKeepsTheLastHeading)
{
    struct Case {
        bool rmiOn, ehsiOn;
        bool rmiNull, ehsiNull;
    } cases[] = {
        {false, false, false, false},
        {true, false, false, false},
        {false, true, false, false},
        {true, true, true, true},  // enabled but absent instruments are skipped
    };
    std::int32_t heading = 0;
    for (const auto& c : cases) {
        const float rmiBefore = rmi.card()->rollAngle(), ehsiBefore = ehsi.rose()->rollAngle();
        heading += 3000;
        s.FHeading = heading;
        runHeadingCardStep(cards, s, {{c.rmiNull ? nullptr : &rmi, c.rmiOn}, {c.ehsiNull ? nullptr : &ehsi, c.ehsiOn}});
        EXPECT_EQ(cards.lastApplied().heading, heading);
        const bool rmiMoves = c.rmiOn && !c.rmiNull, ehsiMoves = c.ehsiOn && !c.ehsiNull;
        EXPECT_FLOAT_EQ(rmi.card()->rollAngle(), rmiMoves ? heading / 100.0f : rmiBefore);
        EXPECT_FLOAT_EQ(ehsi.rose()->rollAngle(), ehsiMoves ? heading / 100.0f : ehsiBefore);
    }
}

TEST_F(Nav, HeadingCardNoChangeTouchesNoObjectAndExtremesAreSafe)
{
    s.FHeading = 4500;
    runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
    const auto r1 = rmi.scene().revision(), r2 = ehsi.scene().revision();
    s.FHeading = 4549;
    runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
    EXPECT_EQ(rmi.scene().revision(), r1);
    EXPECT_EQ(ehsi.scene().revision(), r2);

    // Differences of extreme values taken in 64 bits.
    for (std::int32_t h : {INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MIN}) {
        s.FHeading = h;
        runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
        EXPECT_EQ(cards.lastApplied().heading, h);
        EXPECT_TRUE(std::isfinite(ehsi.rose()->rollAngle()));
        EXPECT_LE(std::fabs(ehsi.rose()->rollAngle()), 180.0f);
    }
}

TEST_F(Nav, HeadingNinetyBringsEastAndTheCourseAndBugAtNinetyToTheTop)
{
    s.FHeading = 9000;
    runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
    // E is drawn on +X of the rose's frame: it now stands straight up.
    EXPECT_NEAR(screenBearing(*ehsi.rose(), {2, 0, 0}), 0, 1e-3);
    s.FCourse = 90;
    s.FHeadingBug = 90;
    ehsi.tick(s);
    const Vec3 head = toScene(*ehsi.scene().find("CabezaFlechaVOR1"), {0, 1.7f, 0});
    EXPECT_NEAR(head.x, 0, 1e-4);
    EXPECT_NEAR(head.y, 1.7, 1e-4);
    const Vec3 notch = toScene(*ehsi.scene().find("GLLines10"), {0, 2.0f, 0});
    EXPECT_NEAR(notch.x, 0, 1e-4);
    EXPECT_NEAR(notch.y, 2.0, 1e-4);
    // And the RMI card's 9 (its +X) is at the top too.
    EXPECT_NEAR(screenBearing(*rmi.card(), {2, 0, 0}), 0, 1e-3);
}

// ------------------------------------------------------------------ EHSI

TEST_F(Nav, EhsiFirstTickHidesWhatTheZeroedStateCallsForAndChangesNoText)
{
    ehsi.tick(s);
    EXPECT_FALSE(ehsi.toFromArrow()->visible());
    EXPECT_FALSE(ehsi.glideslopeScale()->visible());
    EXPECT_FALSE(ehsi.glideslopePointer()->visible());
    EXPECT_TRUE(ehsi.glideslopeFailureCross()->visible());
    EXPECT_EQ(ehsi.sourceText()->text(), "VOR1");
    EXPECT_EQ(ehsi.courseText()->text(), "000");
    EXPECT_EQ(ehsi.headingText()->text(), "000");
    EXPECT_EQ(ehsi.distanceText()->text(), "0");
    EXPECT_TRUE(ehsi.distanceText()->visible());
    EXPECT_TRUE(ehsi.distanceUnitText()->visible());

    // Nothing changed since: the next tick touches no object.
    const auto rev = ehsi.scene().revision();
    ehsi.tick(s);
    EXPECT_EQ(ehsi.scene().revision(), rev);
}

TEST_F(Nav, EhsiSourceLabelComparesTexts)
{
    struct Step {
        const char* source;
        const char* shown;
    } steps[] = {
        {"", "VOR1"},  // a first empty label leaves the text it was built with
        {"ILS", "ILS"},
        {"VOR2", "VOR2"},
        {"VOR2", "VOR2"},
        {"", ""},
        {"\xC9LS", "\xC3\x89LS"},  // 8-bit label bytes are shown as their Latin-1 characters
        {"\xFF\x80", "\xC3\xBF\xC2\x80"},
    };
    for (const auto& st : steps) {
        s.FNavSource = st.source;
        ehsi.tick(s);
        EXPECT_EQ(ehsi.sourceText()->text(), st.shown);
        EXPECT_EQ(ehsi.lastApplied().navSource, st.source);
    }
}

TEST_F(Nav, EhsiToFromArrowSequence)
{
    struct Step {
        std::int32_t toFrom;
        bool ils;
        bool visible;
        float roll;
    } steps[] = {
        {1, false, true, 0},                            // up
        {2, false, true, 180},                          // down
        {1, false, true, 0},                            // up again
        {2, false, true, 180},  {3, false, true, 180},  // shown, direction unchanged
        {0, false, false, 180},                         // hidden, direction kept
        {1, true, false, 0},                            // ILS hides it; direction still follows
        {2, true, false, 180},  {-7, false, true, 180}, {1, false, true, 0},
    };
    for (const auto& st : steps) {
        s.FToFrom = st.toFrom;
        s.FILSActive = st.ils;
        ehsi.tick(s);
        EXPECT_EQ(ehsi.toFromArrow()->visible(), st.visible) << st.toFrom << " ils " << st.ils;
        EXPECT_FLOAT_EQ(ehsi.toFromArrow()->rollAngle(), st.roll) << st.toFrom << " ils " << st.ils;
    }
    // Pointing down really turns the triangle's tip below its pivot.
    s.FToFrom = 2;
    s.FILSActive = false;
    ehsi.tick(s);
    const Vec3 tip = toScene(*ehsi.toFromArrow(), {0, 0.12f, 0});
    EXPECT_NEAR(tip.x, 0, 1e-5);
    EXPECT_NEAR(tip.y, 0.3 - 0.12, 1e-5);
}

TEST_F(Nav, EhsiDmeSequenceTextsAndVisibility)
{
    struct Step {
        std::int32_t d;
        const char* text;
        bool visible;
    } steps[] = {
        {125, "12.5", true},                                       // stays visible, as it started
        {-10, "-1", false},                                        // crossing below 0 hides text and unit
        {50, "5", true},                                           // and a positive one shows them again
        {-5, "-0.5", false}, {-20, "-2", false},  {0, "0", true},  // a crossing onto 0 shows "0"
        {120, "12", true},   {-1, "-0.1", false}, {1009, "100", true}, {12345, "1234", true},
    };
    for (const auto& st : steps) {
        s.FDmeDistance = st.d;
        ehsi.tick(s);
        EXPECT_EQ(ehsi.distanceText()->text(), st.text) << st.d;
        EXPECT_EQ(ehsi.distanceText()->visible(), st.visible) << st.d;
        EXPECT_EQ(ehsi.distanceUnitText()->visible(), st.visible) << st.d;
        EXPECT_EQ(ehsi.lastApplied().dmeDistance, st.d);
    }
}

TEST(EhsiTexts, DmeText)
{
    struct Case {
        std::int32_t d;
        const char* text;
    } cases[] = {
        {0, "0"},
        {5, "0.5"},
        {120, "12"},
        {125, "12.5"},
        {999, "99.9"},
        {1000, "100"},
        {1009, "100"},
        {12345, "1234"},
        {-5, "-0.5"},
        {-10, "-1"},
        {-999, "-99.9"},
        {-12345, "-1234.5"},
        {INT32_MAX, "214748364"},
        {INT32_MIN, "-214748364.8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EhsiInstrument::dmeText(c.d), c.text) << c.d;
}

TEST(EhsiTexts, DmeTextIgnoresTheUsersNumberFormatting)
{
    // A global locale whose decimal separator is a comma must not reach the text.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(EhsiInstrument::dmeText(125), "12.5");
    EXPECT_EQ(EhsiInstrument::dmeText(-5), "-0.5");
    EXPECT_EQ(EhsiInstrument::dmeText(123456), "12345");
    std::locale::global(previous);
}

TEST(EhsiTexts, ThreeDigitText)
{
    struct Case {
        std::int32_t v;
        const char* text;
    } cases[] = {
        {0, "000"},    {7, "007"},  {45, "045"},  {270, "270"},       {360, "360"},
        {1234, "234"}, {-5, "0-5"}, {-45, "-45"}, {INT32_MAX, "647"}, {INT32_MIN, "648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EhsiInstrument::threeDigitText(c.v), c.text) << c.v;
}

TEST_F(Nav, EhsiBugAndCourseTurnClockwiseOnTheRose)
{
    struct Step {
        std::int32_t value;
        float roll;
        const char* text;
        double graduation;
    } steps[] = {
        {5, -5, "005", 5}, {1234, -154, "234", 154}, {90, -90, "090", 90}, {-30, 30, "-30", 330}, {360, 0, "360", 0},
    };
    for (const auto& st : steps) {
        s.FHeadingBug = st.value;
        s.FCourse = st.value;
        ehsi.tick(s);
        EXPECT_NEAR(ehsi.headingBug()->rollAngle(), st.roll, 1e-4) << st.value;
        EXPECT_NEAR(ehsi.coursePointer()->rollAngle(), st.roll, 1e-4) << st.value;
        EXPECT_EQ(ehsi.headingText()->text(), st.text);
        EXPECT_EQ(ehsi.courseText()->text(), st.text);
        EXPECT_EQ(ehsi.lastApplied().headingBug, st.value);
        EXPECT_EQ(ehsi.lastApplied().course, st.value);
        // With the rose at heading 0 the bug's notch and the pointer's head stand
        // at that graduation, clockwise from the top.
        EXPECT_LT(angleDiff(screenBearing(*ehsi.scene().find("GLLines10"), {0, 2, 0}), st.graduation), 1e-3);
        EXPECT_LT(angleDiff(screenBearing(*ehsi.scene().find("CabezaFlechaVOR1"), {0, 1.7f, 0}), st.graduation), 1e-3);
    }
    // Extremes turn without trouble.
    for (std::int32_t v : {INT32_MIN, INT32_MAX}) {
        s.FHeadingBug = v;
        s.FCourse = v;
        ehsi.tick(s);
        EXPECT_TRUE(std::isfinite(ehsi.headingBug()->rollAngle()));
        EXPECT_EQ(ehsi.lastApplied().course, v);
    }
}

TEST_F(Nav, EhsiGlideslopeScalePointerAndCross)
{
    struct Step {
        bool ils, valid;
        bool scale, pointer, cross;
    } steps[] = {
        {true, false, true, false, true},   // ILS, invalid: scale with the red cross
        {true, true, true, true, false},    // valid: pointer, no cross
        {false, true, false, true, false},  // leaving ILS hides the whole scale
        {false, false, false, false, true},
    };
    for (const auto& st : steps) {
        s.FILSActive = st.ils;
        s.FGlideslopeValid = st.valid;
        ehsi.tick(s);
        EXPECT_EQ(ehsi.glideslopeScale()->visible(), st.scale);
        EXPECT_EQ(ehsi.glideslopePointer()->visible(), st.pointer);
        EXPECT_EQ(ehsi.glideslopeFailureCross()->visible(), st.cross);
        EXPECT_EQ(ehsi.glideslopePointer()->effectivelyVisible(), st.scale && st.pointer);
    }
}

TEST(EhsiFirstIls, ValidGlideslopeAtTheFirstTickShowsOnlyThePointer)
{
    InstrumentTestAssets a;
    EhsiInstrument ehsi(a.assets);
    PanelState s;
    s.FILSActive = true;
    s.FGlideslopeValid = true;
    ehsi.tick(s);
    EXPECT_TRUE(ehsi.glideslopeScale()->visible());
    EXPECT_TRUE(ehsi.glideslopePointer()->visible());
    EXPECT_FALSE(ehsi.glideslopeFailureCross()->visible());
}

TEST_F(Nav, EhsiDeviationTargetsSlideInTheirFrames)
{
    // The deviation step finds these two by name and moves Position.X / .Y.
    Object* bar = ehsi.scene().find("CentroFlechaVOR1");
    Object* pointer = ehsi.scene().find("CuboILSEHSI");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(bar->kind(), Kind::Lines);
    EXPECT_EQ(bar->parent()->name(), "DummyVOR1");
    EXPECT_EQ(pointer->parent()->name(), "DummyILSVert");

    // Localizer 50 at course 90, heading 0: the bar lies 0.535 below the line.
    s.FCourse = 90;
    ehsi.tick(s);
    bar->setPositionX(float(50 * 1.07 / 100));
    const Vec3 c = toScene(*bar, {0, 0, 0});
    EXPECT_NEAR(c.x, 0, 1e-5);
    EXPECT_NEAR(c.y, -0.535, 1e-5);
    // Glideslope 50: the pointer 0.535 below the centre mark.
    pointer->setPositionY(float(-50 * 1.07 / 100));
    EXPECT_NEAR(toScene(*pointer, {2.58f, 0, 0}).y, -0.535, 1e-5);
}

// ------------------------------------------------------------------- RMI

TEST_F(Nav, RmiStartsParkedWithTheParkValues)
{
    EXPECT_EQ(rmi.lastApplied().needle1Bearing, -1638400);
    EXPECT_EQ(rmi.lastApplied().needle2Bearing, 1638400);
    EXPECT_EQ(rmi.needle1()->parent(), &rmi.scene().root());
    EXPECT_EQ(rmi.needle2()->parent(), &rmi.scene().root());
    EXPECT_FLOAT_EQ(rmi.needle1()->rollAngle(), 90);
    EXPECT_FLOAT_EQ(rmi.needle2()->rollAngle(), -90);
    // Parked: needle 1's head (−Y of its frame) at the right, needle 2's at the left.
    EXPECT_NEAR(toScene(*rmi.needle1(), {0, -2.15f, 0}).x, 2.15, 1e-5);
    EXPECT_NEAR(toScene(*rmi.needle2(), {0, -2.2807f, 0}).x, -2.2807, 1e-5);
    // The park values give the parked rolls.
    EXPECT_FLOAT_EQ(RmiInstrument::bearingRoll(-1638400), 90);
    EXPECT_FLOAT_EQ(RmiInstrument::bearingRoll(1638400), -90);

    // Nothing active, nothing flagged, bearings 0: a tick changes nothing.
    const auto rev = rmi.scene().revision();
    rmi.tick(s);
    EXPECT_EQ(rmi.scene().revision(), rev);
    EXPECT_EQ(rmi.lastApplied().needle1Bearing, -1638400);
}

TEST_F(Nav, RmiNeedleMountedAtBearingNinetyHasItsTailAtTheCardsNine)
{
    s.FNeedle1Active = true;
    s.FNeedle1Bearing = 1638400;
    rmi.tick(s);
    EXPECT_EQ(rmi.needle1()->parent(), rmi.card());
    EXPECT_FLOAT_EQ(rmi.needle1()->rollAngle(), -90);
    EXPECT_EQ(rmi.lastApplied().needle1Bearing, 1638400);
    // Heading 0: tail (+Y of the needle) at the card's 9 (+X), head at 27.
    EXPECT_NEAR(screenBearing(*rmi.needle1(), {0, 2.0465f, 0}), 90, 1e-3);
    EXPECT_NEAR(screenBearing(*rmi.needle1(), {0, -2.15f, 0}), 270, 1e-3);
    // Heading 90: card and needle turn together, the tail at the top.
    s.FHeading = 9000;
    runHeadingCardStep(cards, s, {{&rmi, true}});
    EXPECT_LT(angleDiff(screenBearing(*rmi.needle1(), {0, 2.0465f, 0}), 0), 1e-3);
}

TEST_F(Nav, RmiTransitions)
{
    // Each case runs its ticks in order on a fresh instrument and then checks
    // the needle's parent, roll and last-applied bearing.
    struct Tick {
        bool active, flag;
        std::int32_t bearing;
    };
    struct Case {
        const char* what;
        int needle;
        std::vector<Tick> ticks;
        bool onCard;
        float roll;
        std::int32_t last;
    } cases[] = {
        {"active at bearing 0 mounts and turns to roll 0", 1, {{true, false, 0}}, true, 0, 0},
        {"inactive with bearing 0 parks head right",
         1,
         {{true, false, 819200}, {false, false, 0}},
         false,
         90,
         -1638400},
        {"inactive with bearing 180 deg is turned on the dial",
         1,
         {{true, false, 819200}, {false, false, 3276800}},
         false,
         -180,
         3276800},
        {"needle 2 inactive with bearing 0 parks head left",
         2,
         {{true, false, 819200}, {false, false, 0}},
         false,
         -90,
         1638400},
        {"flag while active parks at once, bearing ignored",
         1,
         {{true, false, 819200}, {true, true, 1638400}},
         false,
         90,
         -1638400},
        {"flagged needle stays parked whatever its bearing",
         2,
         {{true, true, 0}, {true, true, -3276800}, {false, true, 555555}},
         false,
         -90,
         1638400},
        {"flag cleared: mounted and turned in the same tick",
         1,
         {{true, false, 819200}, {true, true, 1638400}, {true, false, 1638400}},
         true,
         -90,
         1638400},
        {"never active, not flagged, bearing 45 deg turns on the dial",
         1,
         {{false, false, 819200}},
         false,
         -45,
         819200},
        {"change of 9999 leaves the needle",
         1,
         {{true, false, 1638400}, {true, false, 1638400 + 9999}},
         true,
         -90,
         1638400},
        {"change of 10000 turns it",
         1,
         {{true, false, 1638400}, {true, false, 1638400 + 10000}},
         true,
         RmiInstrument::bearingRoll(1638400 + 10000),
         1638400 + 10000},
        {"small steps accumulate from the last applied",
         2,
         {{true, false, 0}, {true, false, 6000}, {true, false, -3999}, {true, false, 10000}},
         true,
         RmiInstrument::bearingRoll(10000),
         10000},
        {"active at the park value mounts keeping its parked roll", 1, {{true, false, -1638400}}, true, 90, -1638400},
    };
    for (const auto& c : cases) {
        InstrumentTestAssets a;
        RmiInstrument r(a.assets);
        PanelState st;
        r.initLastApplied();
        for (const Tick& t : c.ticks) {
            if (c.needle == 1) {
                st.FNeedle1Active = t.active;
                st.FBitsVar44[0] = t.flag;
                st.FNeedle1Bearing = t.bearing;
            } else {
                st.FNeedle2Active = t.active;
                st.FBitsVar53[0] = t.flag;
                st.FNeedle2Bearing = t.bearing;
            }
            r.tick(st);
        }
        Dummy* frame = c.needle == 1 ? r.needle1() : r.needle2();
        Dummy* other = c.needle == 1 ? r.needle2() : r.needle1();
        EXPECT_EQ(frame->parent() == r.card(), c.onCard) << c.what;
        if (!c.onCard) {
            EXPECT_EQ(frame->parent(), &r.scene().root()) << c.what;
        }
        EXPECT_NEAR(frame->rollAngle(), c.roll, 1e-4) << c.what;
        EXPECT_EQ(c.needle == 1 ? r.lastApplied().needle1Bearing : r.lastApplied().needle2Bearing, c.last) << c.what;
        // The other needle is left alone.
        EXPECT_EQ(other->parent(), &r.scene().root()) << c.what;
        EXPECT_FLOAT_EQ(other->rollAngle(), c.needle == 1 ? -90 : 90) << c.what;
    }
}

TEST_F(Nav, RmiMountedNeedleKeepsItsRollRelativeToTheCard)
{
    s.FHeading = 9000;
    runHeadingCardStep(cards, s, {{&rmi, true}});
    // Parked head at the right (roll 90 on the dial) ...
    EXPECT_NEAR(screenBearing(*rmi.needle1(), {0, -2.15f, 0}), 90, 1e-3);
    // ... mounted at the park value (no bearing turn): the roll 90 now counts
    // from the card, so the head jumps by the card's 90 to the top.
    s.FNeedle1Active = true;
    s.FNeedle1Bearing = -1638400;
    rmi.tick(s);
    EXPECT_EQ(rmi.needle1()->parent(), rmi.card());
    EXPECT_FLOAT_EQ(rmi.needle1()->rollAngle(), 90);
    EXPECT_LT(angleDiff(screenBearing(*rmi.needle1(), {0, -2.15f, 0}), 0), 1e-3);
    // The position is kept: still 0.6 above the card.
    EXPECT_NEAR(rmi.needle1()->absolutePosition().z, 0.6, 1e-6);
}

TEST_F(Nav, RmiExtremeBearingsUseSixtyFourBitDifferences)
{
    s.FNeedle1Active = true;
    s.FNeedle2Active = true;
    const std::int32_t seq[] = {INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MIN};
    for (std::int32_t b : seq) {
        s.FNeedle1Bearing = b;
        s.FNeedle2Bearing = b;
        rmi.tick(s);
        EXPECT_EQ(rmi.lastApplied().needle1Bearing, b);
        EXPECT_EQ(rmi.lastApplied().needle2Bearing, b);
        EXPECT_TRUE(std::isfinite(rmi.needle1()->rollAngle()));
        EXPECT_LE(std::fabs(rmi.needle1()->rollAngle()), 180.0f);
    }
    // Last applied INT32_MIN, bearing INT32_MAX − 5: far apart in 64 bits.
    s.FNeedle1Bearing = INT32_MAX - 5;
    rmi.tick(s);
    EXPECT_EQ(rmi.lastApplied().needle1Bearing, INT32_MAX - 5);
}

TEST_F(Nav, RmiRemoveShadowsDestroysExactlyTheTwoShadowPlanes)
{
    auto count = [&](int& objects, int& shadows) {
        objects = shadows = 0;
        rmi.scene().forEach([&](Object& o) {
            ++objects;
            shadows += o.kind() == Kind::ShadowPlane;
        });
    };
    int before = 0, shadowsBefore = 0;
    count(before, shadowsBefore);
    EXPECT_EQ(shadowsBefore, 2);
    auto* sp = rmi.scene().findAs<ShadowPlane>("SombraAguja1RMI");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->shadowingObject, rmi.needle1());
    EXPECT_EQ(sp->light, rmi.light());

    rmi.removeShadows();
    int after = 0, shadowsAfter = 0;
    count(after, shadowsAfter);
    EXPECT_EQ(shadowsAfter, 0);
    EXPECT_EQ(after, before - 2);
    EXPECT_EQ(rmi.scene().find("SombraAguja1RMI"), nullptr);
    EXPECT_EQ(rmi.scene().find("SombraAguja1RMI2"), nullptr);
    EXPECT_NE(rmi.scene().find("DummyAguja1RMI"), nullptr);
    rmi.removeShadows();  // a second call is harmless
    // The needles still work without their shadows.
    s.FNeedle1Active = true;
    rmi.tick(s);
    EXPECT_EQ(rmi.needle1()->parent(), rmi.card());
}
