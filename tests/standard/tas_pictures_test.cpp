// Pictures of the TAS/TAT read-out drawn through OpenGL: the texts anchored
// where their alignment says and fitting the viewer. Needs an X server.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/standard/tas.h"
#include "iocp/panel_state.h"
#include "scene/gl/bitmap_font.h"
#include "tests/standard/pictures.h"
#include "tests/standard/readings.h"

using namespace scene;

namespace {

// The viewer's settings as the panel sets them, from the instrument table.
const ViewerSettings& visorTAS() { return mainViewer(kTAS); }

}  // namespace

// ------------------------------------------------------------------ TAS

namespace {

struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool any() const { return right >= 0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

// Orange ink (the text colour blended over black) in the columns [x0, x1).
Ink orangeInk(const QImage& img, int x0, int x1)
{
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 128 && qBlue(c) < 60 && qGreen(c) > qRed(c) / 4 && qGreen(c) < qRed(c) * 3 / 4) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    return ink;
}

constexpr int kTasW = 361, kTasH = 73;
// Screen pixels per font pixel: scale 0.02 at distance 5.
constexpr double kTextScale = 0.02 * kPixelsAtUnitDistance / 5;

// Where a text's ink should lie across the viewer, from the typeface that
// stands in for "7 Segment" at 53 pixels (rasterised at the em size the font
// settings give it): the text is advance-wide, placed by
// its alignment at anchorX (scene units), its ink inside that by the glyphs'
// bearings.
struct ExpectedInk {
    double left, right;
};
ExpectedInk expectedInk(const std::string& text, double anchorX, bool centred)
{
    const auto atlas = glyphAtlas("7 Segment", 53);
    QFont font(QString::fromStdString(atlas->family));
    font.setPixelSize(atlas->fontPixelSize);
    const QRect ink = QFontMetrics(font).tightBoundingRect(QString::fromStdString(text));
    const double width = atlas->textWidth(text);
    const double anchor = kTasW / 2.0 + anchorX * kPixelsAtUnitDistance / 5;
    const double start = anchor - (centred ? width / 2 : width) * kTextScale;
    return {start + ink.left() * kTextScale, start + (ink.right() + 1) * kTextScale};
}

struct TasCase {
    std::int32_t tat, mach, oat;
    std::string tatText, tasText, name;
};
const TasCase kTasCases[] = {
    {-5, 500, 150000, "-5", "331", "tas_m5_331"},
    {12, 1000, 150000, "12", "661", "tas_12_661"},
    {-45, 200, 300000, "-45", "136", "tas_m45_136"},
};

QImage drawTas(const TasCase& c)
{
    InstrumentTestAssets ta;
    TasInstrument tas(ta.assets);
    PanelState s;
    s.FTotalTemp = c.tat;
    s.FMach = c.mach;
    s.FOutsideTemp = c.oat;
    tas.tick(s);
    EXPECT_EQ(tas.totalTemperatureText()->text(), c.tatText);
    EXPECT_EQ(tas.trueAirspeedText()->text(), c.tasText);
    return draw(tas, visorTAS(), kTasW, kTasH, c.name);
}

}  // namespace

// The temperature ends at x −0.25 and the airspeed is centred on x 1.3, as
// the typeface's advances place them; both centred vertically.
TEST(TasPixels, TextsAnchoredByTheirAlignment)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    std::vector<Ink> tats;
    for (const auto& c : kTasCases) {
        SCOPED_TRACE(c.name);
        const QImage img = drawTas(c);
        ASSERT_FALSE(img.isNull());
        const ExpectedInk tat = expectedInk(c.tatText, -0.25, false);
        const ExpectedInk tas = expectedInk(c.tasText, 1.3, true);
        const int split = int((tat.right + tas.left) / 2);
        ASSERT_LT(tat.right, tas.left);
        const Ink tatInk = orangeInk(img, 0, split);
        const Ink tasInk = orangeInk(img, split, kTasW);
        ASSERT_TRUE(tatInk.any());
        ASSERT_TRUE(tasInk.any());
        // Ends that fall outside the viewer are left to the next test.
        EXPECT_NEAR(tatInk.left, std::max(tat.left, 0.0), 3);
        EXPECT_NEAR(tatInk.right + 1, tat.right, 3);
        EXPECT_NEAR(tasInk.left, tas.left, 3);
        if (tas.right <= kTasW) {
            EXPECT_NEAR(tasInk.right + 1, tas.right, 3);
        }
        EXPECT_NEAR(tatInk.centreY(), kTasH / 2.0, 3);
        EXPECT_NEAR(tasInk.centreY(), kTasH / 2.0, 3);
        tats.push_back(tatInk);
    }
    // Right-justified: a longer temperature grows to the left only.
    EXPECT_NEAR(tats[0].right, tats[2].right, 1);
    EXPECT_LT(tats[2].left, tats[0].left - 20);
}

// The read-out's usual texts lie wholly inside the 361 × 73 viewer: three
// airspeed digits centred on x 1.3 and a three-character temperature ending
// at x −0.25, their digits no taller than the viewer.
TEST(TasPixels, UsualTextsFitTheViewer)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    for (const auto& c : kTasCases) {
        SCOPED_TRACE(c.name);
        const QImage img = drawTas(c);
        ASSERT_FALSE(img.isNull());
        const ExpectedInk tas = expectedInk(c.tasText, 1.3, true);
        const ExpectedInk tat = expectedInk(c.tatText, -0.25, false);
        EXPECT_LE(tas.right, kTasW) << "the airspeed's last digit is cut off";
        EXPECT_GE(tat.left, 0);
        const Ink ink = orangeInk(img, 0, kTasW);
        EXPECT_GT(ink.top, 0) << "digits cut at the top";
        EXPECT_LT(ink.bottom, kTasH - 1) << "digits cut at the bottom";
    }
}
