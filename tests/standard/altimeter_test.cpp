// Altimeter: the scene as built, the step's needle and drum targets, the drum
// animation and the shadow removal; no OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "instruments/standard/altimeter.h"
#include "scene/jpeg.h"
#include "iocp/panel_state.h"
#include "tests/standard/readings.h"

using scene::reduceAngle;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Needle tip direction on screen, clockwise degrees from 12 o'clock, 0 … 360.
double needleClockwise(const AltimeterInstrument& alt)
{
    const scene::Vec3 pivot = toScene(*alt.needle(), {0, 0, 0});
    const scene::Vec3 tip = toScene(*alt.needle(), {0, 2.4f, 0.1f});
    double a = std::atan2(double(tip.x - pivot.x), double(tip.y - pivot.y)) * 180 / kPi;
    return a < 0 ? a + 360 : a;
}

struct Fixture {
    InstrumentTestAssets ta;
    AltimeterInstrument alt{ta.assets};
    PanelState s;
    int refreshes = 0;
    Fixture()
    {
        alt.setDrawNow([this] { ++refreshes; });
    }
    void apply(std::int32_t feet)
    {
        s.FAltitude = feet;
        alt.tick(s);
    }
};

}  // namespace

TEST(AltimeterScene, ObjectsInDrawingOrderAsBuilt)
{
    InstrumentTestAssets ta;
    AltimeterInstrument alt(ta.assets);
    scene::Scene& sc = alt.scene();
    EXPECT_EQ(sc.name(), "SceneALT");

    std::vector<std::string> top;
    for (const scene::Object* o : sc.root().children())
        top.push_back(o->name());
    EXPECT_EQ(top,
              (std::vector<std::string>{"VeintenasALT", "LuzALT", "EsferaALT", "DummyAgujaALT", "CentenasALT",
                                        "MilesALT", "DiezMilALT", "SombraAgujaALT", "MarcoExteriorALT", "CamaraALT"}));
    std::vector<std::string> needle;
    for (const scene::Object* o : alt.needle()->children())
        needle.push_back(o->name());
    EXPECT_EQ(needle, (std::vector<std::string>{"AgujaALT", "ArcoALT", "PuntaALT", "Eje", "AgujaALT2"}));

    struct Drum {
        const char* name;
        scene::Vec3 pos, scale;
        float height;
        const char* material;
    } drums[] = {
        {"VeintenasALT", {1.13f, 1.05f, -1.65f}, {1.75f, 1.1f, 1.75f}, 1.0f, "Veintenas"},
        {"CentenasALT", {0.39f, 1.05f, -1.6f}, {1.7f, 1, 1.7f}, 0.7f, "Numeros"},
        {"MilesALT", {-0.5f, 1.05f, -1.6f}, {1.7f, 1, 1.7f}, 0.7f, "Numeros"},
        {"DiezMilALT", {-1.16f, 1.05f, -1.6f}, {1.7f, 1, 1.7f}, 0.7f, "DecenasMil"},
    };
    for (const auto& d : drums) {
        SCOPED_TRACE(d.name);
        auto* c = sc.findAs<scene::Cylinder>(d.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->position(), d.pos);
        EXPECT_EQ(c->scale(), d.scale);
        EXPECT_FLOAT_EQ(c->height, d.height);
        EXPECT_FLOAT_EQ(c->topRadius, 1);
        EXPECT_FLOAT_EQ(c->bottomRadius, 1);
        EXPECT_EQ(c->slices, 64);
        EXPECT_EQ(c->stacks, 1);
        EXPECT_TRUE(c->side && c->top && c->bottom);
        EXPECT_EQ(c->material().libraryMaterial, d.material);
        EXPECT_NEAR(c->up().x, 1, 1e-6);
        EXPECT_NEAR(c->direction().y, -0.309017, 1e-6);
        EXPECT_NEAR(c->direction().z, -0.951057, 1e-6);
        EXPECT_FLOAT_EQ(c->turnAngle(), 162);
        EXPECT_EQ(drumCell(*c), 0);  // the counter starts at hatch 0 0 00
        // The drum's front reaches z 0.1, in front of the dial.
        EXPECT_NEAR(d.pos.z + d.scale.z, 0.1, 1e-5);
    }

    struct Mat {
        const char* name;
        const char* file;
        scene::TextureMode mode;
        int w, h;
        float shininess;
    } mats[] = {
        {"Numeros", "alt_numeros.jpg", scene::TextureMode::Modulate, 1133, 75, 0},
        {"Veintenas", "alt_veintenas.jpg", scene::TextureMode::Modulate, 1133, 120, 128},
        {"DecenasMil", "alt_decenasmil.jpg", scene::TextureMode::Modulate, 1133, 77, 0},
        {"Altimetro", "alt_dial.jpg", scene::TextureMode::Decal, 400, 400, 0},
    };
    for (const auto& m : mats) {
        SCOPED_TRACE(m.name);
        const scene::LibraryMaterial* lm = ta.materials.find(m.name);
        ASSERT_NE(lm, nullptr);
        EXPECT_EQ(lm->textureFile, m.file);
        EXPECT_EQ(lm->textureMode, m.mode);
        ASSERT_TRUE(lm->image);
        EXPECT_EQ(lm->image->width, m.w);
        EXPECT_EQ(lm->image->height, m.h);
        EXPECT_FLOAT_EQ(lm->colors.shininess, m.shininess);
        EXPECT_EQ(lm->colors.diffuse, (scene::Color{0.8f, 0.8f, 0.8f, 1}));
    }

    // Needle: pivot at z 1 with the 0.95 vertical scale, pointing at 0 at start.
    EXPECT_EQ(alt.needle()->position(), (scene::Vec3{0, 0, 1}));
    EXPECT_EQ(alt.needle()->scale(), (scene::Vec3{1, 0.95f, 1}));
    const scene::Vec3 tip = toScene(*sc.find("PuntaALT"), {0, 2.4f, 0.1f});
    EXPECT_NEAR(tip.x, 0, 1e-6);
    EXPECT_NEAR(tip.y, 2.28, 1e-5);
    EXPECT_NEAR(tip.z, 1.1, 1e-6);
    auto* arc = sc.findAs<scene::Disk>("ArcoALT");
    ASSERT_NE(arc, nullptr);
    EXPECT_FLOAT_EQ(arc->startAngle, 90);
    EXPECT_FLOAT_EQ(arc->sweepAngle, 180);
    EXPECT_EQ(arc->scale(), (scene::Vec3{0.3f, 1.5f, 1}));
    EXPECT_EQ(sc.find("AgujaALT")->material().diffuse, (scene::Color{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_EQ(sc.find("Eje")->material().diffuse, (scene::Color{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_EQ(sc.find("AgujaALT2")->material().diffuse, (scene::Color{1, 1, 1, 1}));

    ASSERT_NE(alt.needleShadow(), nullptr);
    EXPECT_EQ(alt.needleShadow()->shadowingObject, alt.needle());
    EXPECT_EQ(alt.needleShadow()->light, alt.light());
    EXPECT_FLOAT_EQ(alt.needleShadow()->width, 7);
    EXPECT_FLOAT_EQ(alt.needleShadow()->position().z, 0.5f);
    EXPECT_EQ(alt.needleShadow()->shadowColor, (scene::Color{0, 0, 0, 0.5f}));
    EXPECT_TRUE(alt.needleShadow()->useStencil && alt.needleShadow()->scissor && alt.needleShadow()->transparent);

    EXPECT_EQ(alt.light()->specular, (scene::Color{0, 0, 0, 1}));
    EXPECT_EQ(alt.light()->ambient, (scene::Color{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(alt.bezel()->innerRadius, 2.95f);
    EXPECT_EQ(alt.bezel()->material().diffuse, (scene::Color{0, 0, 0, 1}));

    EXPECT_EQ(&alt.camera(), sc.find("CamaraALT"));
    EXPECT_EQ(alt.camera().targetObject, alt.dial());
    EXPECT_EQ(alt.camera().position(), (scene::Vec3{0, 0, 6}));
    EXPECT_EQ(alt.camera().style, scene::CameraStyle::Perspective);
    EXPECT_FLOAT_EQ(alt.camera().depthOfView, 100);
}

// The edge cases of the step, each from the start state and all in one run
// on the same instrument (the drums must end at the same place either way).
TEST(AltimeterStep, NeedleAndDrumsForTheTableOfAltitudes)
{
    struct Case {
        std::int32_t feet;
        float needle;                  // A, clockwise degrees
        float diez, miles, cent, vei;  // turn angles as the drums keep them
        int cells[3];                  // ten-thousands (0 = hatch), thousands, hundreds
        int twenties;                  // label shown: 0, 20, 40, 60, 80
    } cases[] = {
        {0, 0, 162, 162, 162, 162, {0, 0, 0}, 0},
        {19, 6.84f, 162, 162, 162, 162, {0, 0, 0}, 0},
        {20, 7.2f, 162, 162, 162, 90, {0, 0, 0}, 20},
        {350, 126, 162, 162, 54, 18, {0, 0, 3}, 40},
        {3500, 180, 162, 54, -18, 162, {0, 3, 5}, 0},
        {9999, 359.64f, 162, -162, -162, -126, {0, 9, 9}, 80},
        {12345, 124.2f, 126, 90, 54, 18, {1, 2, 3}, 40},
        {100000, 0, 162, 162, 162, 162, {0, 0, 0}, 0},
        // Negative: the hundreds drum counts back (−1 shows 9); the twenties
        // drum counts back from the hundred: −50 shows 60.
        {-150, -54, 162, 162, -162, -54, {0, 0, 9}, 60},
        {-1, -0.36f, 162, 162, 162, 162, {0, 0, 0}, 0},
        {-20, -7.2f, 162, 162, 162, -126, {0, 0, 0}, 80},
        {-99, -35.64f, 162, 162, 162, 90, {0, 0, 0}, 20},
        {-12345, -124.2f, -162, -126, -90, -54, {9, 8, 7}, 60},
        {110000, 0, 126, 162, 162, 162, {1, 0, 0}, 0},
    };

    auto check = [](const AltimeterInstrument& alt, const Case& c) {
        SCOPED_TRACE(c.feet);
        EXPECT_NEAR(alt.needle()->rollAngle(), reduceAngle(360.0f - c.needle), 1e-4);
        EXPECT_LT(angleGap(needleClockwise(alt), c.needle), 1e-3);
        EXPECT_NEAR(alt.tenThousandsDrum()->turnAngle(), c.diez, 1e-4);
        EXPECT_NEAR(alt.thousandsDrum()->turnAngle(), c.miles, 1e-4);
        EXPECT_NEAR(alt.hundredsDrum()->turnAngle(), c.cent, 1e-4);
        EXPECT_NEAR(alt.twentiesDrum()->turnAngle(), c.vei, 1e-4);
        // Where the drums physically stand.
        EXPECT_EQ(drumCell(*alt.tenThousandsDrum()), c.cells[0]);
        EXPECT_EQ(drumCell(*alt.thousandsDrum()), c.cells[1]);
        EXPECT_EQ(drumCell(*alt.hundredsDrum()), c.cells[2]);
        EXPECT_EQ(drumCell(*alt.twentiesDrum()), c.twenties / 10);
    };

    Fixture run;
    for (const auto& c : cases) {
        Fixture fresh;
        fresh.apply(c.feet);
        check(fresh.alt, c);
        EXPECT_EQ(fresh.alt.lastApplied().altitude, c.feet);
        EXPECT_LE(fresh.refreshes, 40);

        run.apply(c.feet);
        check(run.alt, c);
    }
}

TEST(AltimeterStep, AppliesOnlyChangedAltitudes)
{
    Fixture f;
    f.apply(12345);
    const auto rev = f.alt.scene().revision();
    const int refreshes = f.refreshes;
    f.apply(12345);
    EXPECT_EQ(f.alt.scene().revision(), rev);
    EXPECT_EQ(f.refreshes, refreshes);

    // One foot is enough: the needle moves, no drum rolls.
    f.apply(12346);
    EXPECT_EQ(f.alt.lastApplied().altitude, 12346);
    EXPECT_NE(f.alt.scene().revision(), rev);
    EXPECT_EQ(f.refreshes, refreshes);
    EXPECT_NEAR(needleClockwise(f.alt), 346 * 0.36, 1e-3);
}

// Drum animation per tick: how many immediate repaints, and in which order
// the drums roll (left to right, after the needle has jumped).
TEST(AltimeterStep, DrumsRollOneAfterTheOtherWithARepaintPerStep)
{
    struct Case {
        std::int32_t from, to;
        std::string order;  // drum moved at each repaint: D, M, C, V
    } cases[] = {
        {0, 20, "VVVV"},          // one twenties label: four repaints
        {12345, 12445, "CC"},     // one digit: two repaints
        {12345, 12346, ""},       // needle only
        {0, 5000, "MMMMMMMMMM"},  // 0 → 5: half a turn, 10 steps
        {9999, 10000, "DDMMCCVVVV"},
        {99999, 100000, "DDMMCCVVVV"},  // 9 → hatch again
        {100, 0, "CC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Fixture f;
        f.apply(c.from);
        scene::Cylinder* drums[4] = {f.alt.tenThousandsDrum(), f.alt.thousandsDrum(), f.alt.hundredsDrum(),
                                     f.alt.twentiesDrum()};
        const char letters[4] = {'D', 'M', 'C', 'V'};
        std::uint64_t last[4];
        for (int i = 0; i < 4; ++i)
            last[i] = drums[i]->revision();
        std::string order;
        const double needleTarget = (c.to % 1000) * 0.36;
        bool needleFirst = true;
        f.alt.setDrawNow([&] {
            for (int i = 0; i < 4; ++i)
                if (drums[i]->revision() != last[i]) {
                    order += letters[i];
                    last[i] = drums[i]->revision();
                }
            needleFirst = needleFirst && angleGap(needleClockwise(f.alt), needleTarget) < 1e-3;
        });
        f.apply(c.to);
        EXPECT_EQ(order, c.order);
        EXPECT_TRUE(needleFirst);
    }
}

// TurnDrum on its own: the angles set step by step (seen at each repaint),
// and the final assignment.
TEST(AltimeterTurnDrum, StepsOf18DegreesThenTheTarget)
{
    struct Case {
        float current, target;
        std::vector<float> steps;
        float finalKept;       // turn angle kept afterwards (reduced)
        bool finalAssignment;  // the target is set after the steps
    } cases[] = {
        {162, 126, {144, 126}, 126, false},
        {18, 342, {0, -18}, -18, true},
        {-18, 18, {360, 378}, 18, false},
        {162, 342, {180, 198, 216, 234, 252, 270, 288, 306, 324, 342}, -18, true},
        {162, 234, {180, 198, 216, 234}, -126, true},
        {18, 306, {0, -18, -36, -54}, -54, true},
        {126, 486, {}, 126, true},
        {162, 162, {}, 162, false},
        // −180 exactly is left as it is: ten steps backward.
        {-18, 162, {324, 306, 288, 270, 252, 234, 216, 198, 180, 162}, 162, false},
        // A target off the 18° grid lands by the final assignment.
        {162, 200, {180, 198}, -160, true},
        {162, 170, {}, 170, true},
        // 100 000 ft: −198 is 162 after adding 360 once.
        {162, -198, {}, 162, false},
        // Far-out targets (from altitudes near the 32-bit ends) go the short
        // way round in at most 10 steps.
        {162, 7731090, {144, 126, 108, 90}, 90, true},
        {162, -7730766, {180, 198, 216, 234}, -126, true},
        // Targets of 2^24 and more are first reduced by whole turns.
        {0, 2147483392.0f, {-18, -36, -54, -72, -90, -108, -126}, -128, true},
        {0, 1e30f, {18, 36, 54, 72, 90, 108}, 120, true},
        {0, -1e30f, {-18, -36, -54, -72, -90, -108}, -120, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.target));
        InstrumentTestAssets ta;
        AltimeterInstrument alt(ta.assets);
        scene::Cylinder* drum = alt.hundredsDrum();
        drum->setTurnAngle(c.current);
        std::vector<float> seen;
        std::vector<double> physical;
        alt.setDrawNow([&] {
            seen.push_back(drum->turnAngle());
            physical.push_back(drumAngleFromOrientation(*drum));
        });
        const auto rev = drum->revision();
        alt.turnDrum(drum, c.target);

        ASSERT_EQ(seen.size(), c.steps.size());
        for (std::size_t k = 0; k < seen.size(); ++k) {
            EXPECT_NEAR(seen[k], reduceAngle(c.steps[k]), 1e-3) << "step " << k;
            EXPECT_LT(angleGap(physical[k], c.steps[k]), 1e-3) << "step " << k;
        }
        EXPECT_NEAR(drum->turnAngle(), c.finalKept, 1e-3);
        EXPECT_LT(angleGap(drumAngleFromOrientation(*drum), c.finalKept), 1e-3);
        const auto changes = drum->revision() - rev;
        EXPECT_EQ(changes, c.steps.size() + (c.finalAssignment ? 1 : 0));
    }

    // A target that is not a number leaves the drum alone.
    InstrumentTestAssets ta;
    AltimeterInstrument alt(ta.assets);
    const auto rev = alt.thousandsDrum()->revision();
    alt.turnDrum(alt.thousandsDrum(), std::numeric_limits<float>::quiet_NaN());
    alt.turnDrum(alt.thousandsDrum(), std::numeric_limits<float>::infinity());
    alt.turnDrum(nullptr, 18);
    EXPECT_EQ(alt.thousandsDrum()->revision(), rev);
}

// The 32-bit ends of the altitude: defined arithmetic, cells counted as the
// rule says, at most 10 steps a drum.
TEST(AltimeterStep, ExtremeAltitudes)
{
    const std::int32_t mn = std::numeric_limits<std::int32_t>::min();
    const std::int32_t mx = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t feet;
        int cells[3];
        int twenties;
        double needle;  // clockwise, 0 … 360
    } cases[] = {
        {mx, {8, 3, 6}, 40, 647 * 0.36},        // 2 147 483 647
        {mn, {2, 7, 4}, 60, 360 - 648 * 0.36},  // −2 147 483 648
        {mn + 1, {2, 7, 4}, 60, 360 - 647 * 0.36}, {mx - 47, {8, 3, 6}, 0, 600 * 0.36}, {-100000, {0, 0, 0}, 0, 0},
        {-99999, {1, 1, 1}, 20, 360 - 999 * 0.36}, {mx, {8, 3, 6}, 40, 647 * 0.36},
    };
    Fixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feet);
        const int before = f.refreshes;
        f.apply(c.feet);
        EXPECT_LE(f.refreshes - before, 40);
        EXPECT_EQ(f.alt.lastApplied().altitude, c.feet);
        EXPECT_EQ(drumCell(*f.alt.tenThousandsDrum()), c.cells[0]);
        EXPECT_EQ(drumCell(*f.alt.thousandsDrum()), c.cells[1]);
        EXPECT_EQ(drumCell(*f.alt.hundredsDrum()), c.cells[2]);
        EXPECT_EQ(drumCell(*f.alt.twentiesDrum()), c.twenties / 10);
        EXPECT_LT(angleGap(needleClockwise(f.alt), c.needle), 1e-3);
    }

    const auto t = AltimeterInstrument::targetsFor(mn);
    EXPECT_EQ(t.tenThousands, 162 + 36 * 214748);
    EXPECT_EQ(t.thousands, 162 + 36 * 3);
    const auto u = AltimeterInstrument::targetsFor(mx);
    EXPECT_EQ(u.tenThousands, 162 - 36 * 214748);
}

TEST(AltimeterShadows, RemovingShadowsDestroysOnlyTheNeedleShadow)
{
    InstrumentTestAssets ta;
    AltimeterInstrument alt(ta.assets);
    std::vector<std::string> before;
    alt.scene().forEach([&](scene::Object& o) { before.push_back(o.name()); });

    alt.removeShadows();
    EXPECT_EQ(alt.scene().find("SombraAgujaALT"), nullptr);
    EXPECT_EQ(alt.needleShadow(), nullptr);
    std::vector<std::string> after;
    alt.scene().forEach([&](scene::Object& o) { after.push_back(o.name()); });
    std::erase(before, "SombraAgujaALT");
    EXPECT_EQ(after, before);

    alt.removeShadows();  // a second call finds nothing to remove
    EXPECT_EQ(alt.scene().find("DummyAgujaALT"), alt.needle());

    // The step keeps working without the shadow.
    PanelState s;
    s.FAltitude = 12345;
    alt.tick(s);
    EXPECT_EQ(drumCell(*alt.thousandsDrum()), 2);
}

namespace {

int pictureLuma(const scene::Image& img, double x, double y)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height)
        return -1;
    return (img.channel(ix, iy, 0) * 299 + img.channel(ix, iy, 1) * 587 + img.channel(ix, iy, 2) * 114) / 1000;
}

scene::Image picture(const char* file) { return scene::loadJpeg(std::string(PANEL_SOURCE_ASSET_DIR) + "/" + file); }

}  // namespace

// The dial's marks lie where the needle points for the same altitude: a mark
// every 20 feet, longer at each hundred; dark in between.
TEST(AltimeterPictures, DialMarksWhereTheNeedlePoints)
{
    const scene::Image dial = picture("alt_dial.jpg");
    ASSERT_EQ(dial.width, 400);
    ASSERT_EQ(dial.height, 400);
    auto at = [&](double r, double clockwise) {
        const double a = clockwise * kPi / 180;
        return pictureLuma(dial, 200 + r * std::sin(a), 200 - r * std::cos(a));
    };
    for (std::int32_t feet = 0; feet < 1000; feet += 20) {
        SCOPED_TRACE(feet);
        const double a = AltimeterInstrument::targetsFor(feet).needle;
        EXPECT_GT(at(190, a), 160);       // every mark
        EXPECT_LT(at(190, a + 3.6), 60);  // between two marks
        if (feet % 100 == 0)
            EXPECT_GT(at(181, a), 160);  // the long ones reach further in
        else
            EXPECT_LT(at(181, a), 60);
    }
    // Corners white, under the masking ring.
    EXPECT_GT(pictureLuma(dial, 2, 2), 200);
    EXPECT_GT(pictureLuma(dial, 397, 397), 200);
}

// The window frame: white, 6 pixels wide, outer edge x 80 … 319 and
// y 82 … 176, black inside and outside.
TEST(AltimeterPictures, DialWindowFrame)
{
    const scene::Image dial = picture("alt_dial.jpg");
    struct Probe {
        int x, y;
        bool white;
    } probes[] = {
        {80, 130, true},  {85, 130, true},  {319, 130, true},  {314, 130, true},  {200, 82, true},   {200, 87, true},
        {200, 176, true}, {200, 171, true}, {78, 130, false},  {87, 130, false},  {312, 130, false}, {321, 130, false},
        {200, 80, false}, {200, 89, false}, {200, 170, false}, {200, 178, false}, {150, 130, false}, {250, 100, false},
    };
    for (const auto& p : probes) {
        const int l = pictureLuma(dial, p.x + 0.5, p.y + 0.5);
        if (p.white)
            EXPECT_GT(l, 180) << p.x << "," << p.y;
        else
            EXPECT_LT(l, 70) << p.x << "," << p.y;
    }
}

// Strips: ink where a cell carries a glyph, none where it is blank; the
// ten-thousands strip's cell 0 is hatched.
TEST(AltimeterPictures, DrumStripCells)
{
    struct Strip {
        const char* file;
        int width, height;
        bool inked[10];
    } strips[] = {
        {"alt_numeros.jpg", 1133, 75, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"alt_veintenas.jpg", 1133, 120, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
        {"alt_decenasmil.jpg", 1133, 77, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& s : strips) {
        SCOPED_TRACE(s.file);
        const scene::Image img = picture(s.file);
        ASSERT_EQ(img.width, s.width);
        ASSERT_EQ(img.height, s.height);
        for (int n = 0; n < 10; ++n) {
            // Bright pixels in the cell and their extent across it (a glyph
            // is centred in its cell).
            int bright = 0;
            int minX = s.width, maxX = -1;
            const double x0 = n * s.width / 10.0, x1 = (n + 1) * s.width / 10.0;
            for (int y = 0; y < img.height; ++y)
                for (int x = int(std::ceil(x0)); x < int(x1); ++x)
                    if (pictureLuma(img, x, y) > 128) {
                        ++bright;
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                    }
            const int cellArea = int(x1 - x0) * img.height;
            if (s.inked[n]) {
                EXPECT_GT(bright, cellArea / 20) << "cell " << n;
                EXPECT_NEAR((minX + maxX + 1) / 2.0, (x0 + x1) / 2, 3) << "cell " << n;
            } else {
                EXPECT_EQ(bright, 0) << "cell " << n;
            }
        }
    }
    // Hatching: along a row of cell 0 of the ten-thousands strip, stripes
    // alternate many times; a digit crosses a row at most a few times.
    const scene::Image dm = picture("alt_decenasmil.jpg");
    int changes = 0;
    bool prev = pictureLuma(dm, 2, 38) > 128;
    for (int x = 3; x < 110; ++x) {
        const bool b = pictureLuma(dm, x, 38) > 128;
        changes += b != prev;
        prev = b;
    }
    EXPECT_GE(changes, 8);
}
