// TAS and TAT read-out: the scene as built, the true airspeed, the texts and their
// change tests; no OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "instruments/standard/tas.h"
#include "iocp/panel_state.h"
#include "tests/standard/readings.h"

// Checks the instrument straight after construction, with no tick run, so the texts and the camera
// are those in place before any reading has been applied.
TEST(TasScene, ObjectsAndTexts)
{
    InstrumentTestAssets ta;
    TasInstrument tas(ta.assets);
    scene::Scene& sc = tas.scene();
    EXPECT_EQ(sc.name(), "SceneTAS");
    std::vector<std::string> names;
    sc.forEach([&](scene::Object& o) { names.push_back(o.name()); });
    // The vector comparison fails on a missing, an extra or a reordered object alike, so adding an
    // object to this scene means editing this list.
    EXPECT_EQ(names, (std::vector<std::string>{"DummyTAS", "TextoTAS", "TextoTAT", "CamaraTAS"}));
    EXPECT_EQ(tas.trueAirspeedText()->parent(), tas.readouts());
    EXPECT_EQ(tas.totalTemperatureText()->parent(), tas.readouts());

    // An anchor says where a text lies only together with its alignment: centred on x 1.3 the
    // airspeed grows to both sides, while the temperature ends at x −0.25 and grows to the left.
    struct Text {
        scene::FlatText* t;
        scene::Vec3 pos;
        const char* text;
        scene::TextAlignment align;
    } texts[] = {
        {tas.trueAirspeedText(), {1.3f, 0, 0}, "000", scene::TextAlignment::Center},
        {tas.totalTemperatureText(), {-0.25f, 0, 0}, "00", scene::TextAlignment::Right},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.t->name());
        EXPECT_EQ(t.t->position(), t.pos);
        EXPECT_EQ(t.t->scale(), (scene::Vec3{0.02f, 0.02f, 1}));
        EXPECT_EQ(t.t->text(), t.text);
        EXPECT_EQ(t.t->alignment, t.align);
        EXPECT_EQ(t.t->layout, scene::TextLayout::Center);
        EXPECT_EQ(t.t->modulateColor, (scene::Color{1, 0.5f, 0, 1}));
        // ASSERT rather than EXPECT, because the next lines read through the pointer and the test
        // has to stop here if it is null.
        ASSERT_NE(t.t->font, nullptr);
        EXPECT_EQ(t.t->font->name, "7 Segment");
        EXPECT_EQ(t.t->font->pixelHeight, 53);
        EXPECT_NEAR(t.t->direction().z, 1, 1e-6);
        EXPECT_NEAR(t.t->up().y, 1, 1e-6);
    }
    // Compares the pointers, so two separate fonts with equal settings would fail.
    EXPECT_EQ(tas.trueAirspeedText()->font, tas.totalTemperatureText()->font);  // one font, TASFont

    EXPECT_EQ(&tas.camera(), sc.find("CamaraTAS"));
    EXPECT_EQ(tas.camera().style, scene::CameraStyle::InfinitePerspective);
    EXPECT_EQ(tas.camera().targetObject, tas.readouts());
    // The distance of 5 fixes the size of the texts on screen; the picture tests divide by the
    // same 5 when they work out where the ink should lie.
    EXPECT_EQ(tas.camera().position(), (scene::Vec3{0, 0, 5}));
    EXPECT_FLOAT_EQ(tas.camera().focalLength(), 50);
}

// The rows fit knots = Mach × 661.4786 × √(T / 288.15), with Mach in thousandths, the temperature
// in ten-thousandths of a degree Celsius and T in kelvin. For 400 and −500000 that is 0.4 ×
// 661.4786 × √(223.15 / 288.15) = 232.84, shown as 233.
TEST(TasStep, TrueAirspeedFromMachAndOutsideTemperature)
{
    const std::int32_t mn = std::numeric_limits<std::int32_t>::min();
    const std::int32_t mx = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t mach, oat;
        std::int32_t knots;
    } cases[] = {
        {0, 150000, 0},
        {0, mn, 0},
        {500, 150000, 331},   // 330.7393
        {500, 0, 322},        // 322.0157
        {1000, 150000, 661},  // 661.4786
        {400, -500000, 233},  // 232.8439
        {200, 300000, 136},   // 135.6954
        {-500, 150000, -331},
        {500, -2731500, 0},  // absolute zero
        // Below absolute zero there is no speed of sound: 0 is shown.
        {500, -2731501, 0},
        {mx, mn, 0},
        // Beyond the 32-bit range (about 3.9e10 knots at both ends) the
        // result is held at the range's ends.
        {mx, mx, mx},
        {mn, mx, mn},
        {1000000, 4000000, 1011026},  // large but inside: 1 011 026.21
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mach) + " / " + std::to_string(c.oat));
        EXPECT_EQ(TasInstrument::trueAirspeed(c.mach, c.oat), c.knots);
    }
}

// A half goes to the even neighbour, so 1.5 and 2.5 both give 2; the rows just beside a half show
// that only exact ties do so. NaN gives 0, and values beyond 32 bits stop at the ends of the
// range.
TEST(TasStep, RoundsHalvesToEven)
{
    struct Case {
        double in;
        std::int32_t out;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-2.5000001, -3},
        {330.7393, 331},
        {-0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
        {2147483646.5, 2147483646},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TasInstrument::roundHalfEven(c.in), c.out) << c.in;
}

// The texts, in order through one run: what each tick shows and whether the
// scene changed (a change makes the viewer redraw).
TEST(TasStep, TextsChangeOnlyWithTheirValues)
{
    // One instrument and one state serve all the steps, so each row depends on the rows before it
    // and their order must stay. The start texts "000" and "00" never come back: a later return to
    // zero writes a plain "0".
    InstrumentTestAssets ta;
    TasInstrument tas(ta.assets);
    PanelState s;
    struct Step {
        std::int32_t tat, mach, oat;
        const char* tatText;
        const char* tasText;
        std::int32_t trueAirspeed;
        bool sceneChanged;
    } steps[] = {
        {0, 0, 0, "00", "000", 0, false},  // start texts stay
        {0, 0, 150000, "00", "000", 0, false},
        {12, 0, 150000, "12", "000", 0, true},
        {12, 500, 150000, "12", "331", 331, true},
        {12, 501, 150000, "12", "331", 331, false},  // 331.40: same rounded value
        {-5, 501, 150000, "-5", "331", 331, true},
        {-5, 1000, 150000, "-5", "661", 661, true},
        {-45, 1000, 150000, "-45", "661", 661, true},  // grows to the left
        {0, 1000, 150000, "0", "661", 661, true},      // back to 0: one digit
        {0, 0, 150000, "0", "0", 0, true},
        {0, -500, 150000, "0", "-331", -331, true},
        {std::numeric_limits<std::int32_t>::min(), -500, 150000, "-2147483648", "-331", -331, true},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(std::string(st.tatText) + " " + st.tasText);
        s.FTotalTemp = st.tat;
        s.FMach = st.mach;
        s.FOutsideTemp = st.oat;
        // Taken just before the tick, so that the comparison at the end of the loop sees this
        // step's change alone.
        const auto rev = tas.scene().revision();
        tas.tick(s);
        EXPECT_EQ(tas.totalTemperatureText()->text(), st.tatText);
        EXPECT_EQ(tas.trueAirspeedText()->text(), st.tasText);
        EXPECT_EQ(tas.computedTrueAirspeed(), st.trueAirspeed);
        // The rounded airspeed is what is remembered and compared. That is why Mach 501 after 500,
        // both 331 knots, leaves the scene alone.
        EXPECT_EQ(tas.lastApplied().trueAirspeed, st.trueAirspeed);
        EXPECT_EQ(tas.lastApplied().totalTemp, st.tat);
        EXPECT_EQ(tas.scene().revision() != rev, st.sceneChanged);
    }
}
