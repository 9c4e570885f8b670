// Flat texts and bitmap fonts.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>

#include "scene/gl/bitmap_font.h"
#include "scene/gl/offscreen.h"
#include "pictures.h"

using namespace scene;
using namespace scenetest;

namespace {

struct GlyphInk {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    QRgb brightest = 0;
};

GlyphInk glyphInkOf(const QImage& img)
{
    GlyphInk k;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb c = img.pixel(x, y);
            if (qGray(c) > qGray(k.brightest))
                k.brightest = c;
            if (qRed(c) > 100) {
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
            }
        }
    return k;
}

}  // namespace

TEST(Fonts, SubstitutesComeFromTheAssetFolderAndNeverFallToNothing)
{
    EXPECT_EQ(fontFamilyFor("7 Segment"), "DSEG7 Classic");
    EXPECT_EQ(fontFamilyFor("Arial"), "Liberation Sans");
    EXPECT_EQ(fontFamilyFor("tahoma"), "DejaVu Sans");
    EXPECT_EQ(fontFamilyFor("Verdana"), "DejaVu Sans");
    EXPECT_EQ(fontFamilyFor("MS Sans Serif"), "DejaVu Sans");
    const std::string fallback = fontFamilyFor("No Such Typeface 12345");
    EXPECT_FALSE(fallback.empty());
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(fallback)));
}

TEST(Fonts, AtlasIsRasterisedOnceAtTheCharacterHeight)
{
    auto a = glyphAtlas("Arial", 13);
    auto b = glyphAtlas("Arial", 13);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(glyphAtlas("Arial", 14).get(), a.get());
    // Rasterised with its em at the character height (no scale in the
    // settings); the cell is that plus the internal leading.
    EXPECT_EQ(a->fontPixelSize, 13);
    EXPECT_GE(a->cellHeight(), 13);
    EXPECT_LE(a->cellHeight(), 13 * 3 / 2);
    const GlyphAtlas::Glyph& h = a->glyph('H');
    ASSERT_TRUE(h.present);
    EXPECT_GT(h.advance, 5);
    // Some coverage inside the glyph's part of the atlas.
    int covered = 0;
    for (int y = int(h.t0 * a->height); y < int(h.t1 * a->height); ++y)
        for (int x = int(h.s0 * a->width); x < int(h.s1 * a->width); ++x)
            covered += a->alpha[std::size_t(y) * a->width + x] > 128;
    EXPECT_GT(covered, 13);
    // Characters outside Latin-1 draw as '?'; widths add up advances.
    EXPECT_EQ(&a->glyph(0x4E2D), &a->glyph('?'));
    EXPECT_EQ(a->textWidth("HH"), 2 * h.advance);
    EXPECT_EQ(a->textWidth(""), 0);
    // A seven-segment face has the digits.
    auto seg = glyphAtlas("7 Segment", 53);
    EXPECT_EQ(seg->family, "DSEG7 Classic");
    EXPECT_GT(seg->glyph('8').advance, 20);
}

TEST(Fonts, Utf8DecodingIsSafeOnAnyBytes)
{
    const std::string s = "A\xC3\xA9\xE2\x82\xAC\xFF\xC3";  // A é € (bad) (truncated)
    std::size_t i = 0;
    EXPECT_EQ(nextCodePoint(s, i), 0x41u);
    EXPECT_EQ(nextCodePoint(s, i), 0xE9u);
    EXPECT_EQ(nextCodePoint(s, i), 0x20ACu);
    EXPECT_EQ(nextCodePoint(s, i), 0xFFFDu);
    EXPECT_EQ(nextCodePoint(s, i), 0xFFFDu);
    EXPECT_EQ(i, s.size());
}

TEST(FlatText, AnchoredByAlignmentAndLayout)
{
    BitmapFont font{"Tahoma", 20};
    auto atlas = glyphAtlas(font.name, font.pixelHeight);
    const int W = 200, H = 120, cx = W / 2, cy = H / 2;
    // One font pixel per screen pixel: scale 1 / (pixels per unit).
    const float unit = float(1 / pixelsPerUnit(50, 6));
    const int width = atlas->textWidth("HH");
    const double slack = 2.5;  // side bearings of H, rounding

    struct Case {
        TextAlignment align;
        TextLayout layout;
    };
    for (Case c : {Case{TextAlignment::Left, TextLayout::Top}, Case{TextAlignment::Center, TextLayout::Center},
                   Case{TextAlignment::Right, TextLayout::Bottom}, Case{TextAlignment::Center, TextLayout::Top},
                   Case{TextAlignment::Left, TextLayout::Bottom}, Case{TextAlignment::Right, TextLayout::Center}}) {
        Scene s;
        auto* cam = lookingDown(s, 6);
        auto* t = s.add<FlatText>("text");
        t->font = &font;
        t->setText("HH");
        t->alignment = c.align;
        t->layout = c.layout;
        t->modulateColor = {1, 0.5f, 0, 1};
        t->setScale(unit, unit, 1);
        ViewerSettings vs;
        vs.background = {0, 0, 0, 1};
        vs.lighting = true;  // texts are unlit
        QImage img = offscreen().render(s, *cam, vs, W, H);
        keep(img, "text");
        GlyphInk k = glyphInkOf(img);
        ASSERT_GE(k.right, 0);
        const std::string what =
            "alignment " + std::to_string(int(c.align)) + " layout " + std::to_string(int(c.layout));
        // Horizontal: ink starts at, centres on, or ends at the anchor.
        switch (c.align) {
        case TextAlignment::Left:
            EXPECT_GE(k.left, cx) << what;
            EXPECT_LE(k.left, cx + slack) << what;
            break;
        case TextAlignment::Center:
            EXPECT_NEAR((k.left + k.right + 1) / 2.0, cx, slack) << what;
            break;
        case TextAlignment::Right:
            EXPECT_LE(k.right + 1, cx) << what;
            EXPECT_GE(k.right + 1, cx - slack) << what;
            break;
        }
        EXPECT_NEAR(k.right + 1 - k.left, width, 2 * slack) << what;
        // Vertical: the baseline (just below the H's ink) from the anchor.
        double baseline = 0;
        switch (c.layout) {
        case TextLayout::Top:
            baseline = cy + atlas->ascent;
            break;
        case TextLayout::Center:
            baseline = cy - atlas->cellHeight() / 2.0 + atlas->ascent;
            break;
        case TextLayout::Bottom:
            baseline = cy - atlas->descent;
            break;
        }
        EXPECT_NEAR(k.bottom + 1, baseline, 1.5) << what;
        // Tinted by the modulate colour, coverage as alpha.
        EXPECT_TRUE(near(k.brightest, 255, 128, 0, 6)) << rgb(k.brightest);
    }
}

TEST(FlatText, ChangedTextIsLaidOutAgain)
{
    BitmapFont font{"Arial", 13};
    Scene s;
    auto* cam = lookingDown(s, 6);
    auto* t = s.add<FlatText>("text");
    t->font = &font;
    const float unit = float(1 / pixelsPerUnit(50, 6));
    t->setScale(unit, unit, 1);
    t->alignment = TextAlignment::Right;
    ViewerSettings vs;
    vs.background = {0, 0, 0, 1};
    t->setText("1");
    GlyphInk one = glyphInkOf(offscreen().render(s, *cam, vs, 200, 60));
    t->setText("-1111");
    GlyphInk longer = glyphInkOf(offscreen().render(s, *cam, vs, 200, 60));
    // Right-aligned: a longer text grows to the left, its end stays.
    EXPECT_NEAR(one.right, longer.right, 1);
    EXPECT_LT(longer.left, one.left - 20);
    t->setText("");
    GlyphInk none = glyphInkOf(offscreen().render(s, *cam, vs, 200, 60));
    EXPECT_LT(none.right, 0);
}

namespace {

// The share of a text's inked pixels that are only partly covered (its soft
// edge): a glyph magnified from a smaller atlas has a wider soft edge.
double softEdge(const QImage& img)
{
    int inked = 0, partial = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int r = qRed(img.pixel(x, y));
            inked += r > 24;
            partial += r > 24 && r < 232;
        }
    return inked ? double(partial) / inked : 0;
}

}  // namespace

// On a scaled desktop a text has the size and place it has at ratio 1 (the
// layout comes from the font at its character height), and its glyphs come
// from the font rasterised at ratio × that height: sharper than the glyphs of
// ratio 1 magnified.
TEST(FlatText, SameSizeAndPlaceAtEveryRatioWithSharperGlyphs)
{
    BitmapFont font{"Tahoma", 20};
    const int W = 200, H = 120;
    const float unit = float(1 / pixelsPerUnit(50, 6));
    Scene s;
    auto* cam = lookingDown(s, 6);
    auto* t = s.add<FlatText>("text");
    t->font = &font;
    t->setText("CRS 183");
    t->alignment = TextAlignment::Center;
    t->layout = TextLayout::Center;
    t->modulateColor = {1, 1, 1, 1};
    t->setScale(unit, unit, 1);
    ViewerSettings vs;
    vs.background = {0, 0, 0, 1};
    const QImage one = offscreen().render(s, *cam, vs, W, H);
    const GlyphInk at1 = glyphInkOf(one);
    ASSERT_GE(at1.right, 0);
    for (double ratio : {1.25, 1.5, 2.0}) {
        const QImage img = offscreen().render(s, *cam, vs, W, H, ratio);
        keep(img, "text_ratio");
        const GlyphInk k = glyphInkOf(img);
        const double slack = ratio + 1;  // a logical pixel, and the edge's own
        EXPECT_NEAR(k.left, at1.left * ratio, slack) << ratio;
        EXPECT_NEAR(k.right + 1, (at1.right + 1) * ratio, slack) << ratio;
        EXPECT_NEAR(k.top, at1.top * ratio, slack) << ratio;
        EXPECT_NEAR(k.bottom + 1, (at1.bottom + 1) * ratio, slack) << ratio;
    }
    // The same text at ratio 2, and the glyphs of ratio 1 drawn twice as
    // large over as many pixels.
    const QImage sharp = offscreen().render(s, *cam, vs, W, H, 2);
    t->setScale(2 * unit, 2 * unit, 1);
    const QImage magnified = offscreen().render(s, *cam, vs, 2 * W, 2 * H);
    keep(magnified, "text_magnified");
    const GlyphInk m = glyphInkOf(magnified), k = glyphInkOf(sharp);
    EXPECT_NEAR(k.left, m.left, 3);
    EXPECT_NEAR(k.right, m.right, 3);
    EXPECT_LT(softEdge(sharp), 0.75 * softEdge(magnified))
        << "soft edge at ratio 2 " << softEdge(sharp) << ", magnified " << softEdge(magnified);
}
