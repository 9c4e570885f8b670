// Bitmap fonts: a typeface rasterised once at a character height into an
// alpha atlas of the Latin-1 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scene {

struct GlyphAtlas {
    struct Glyph {
        bool present = false;
        int advance = 0;                       // pen movement in font pixels
        int left = 0, right = 0;               // quad x range relative to the pen
        int top = 0, bottom = 0;               // quad y range relative to the top of the cell (y up: top ≥ bottom)
        float s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // atlas coordinates (t from the top row)
    };

    std::string requestedName;        // as the panel asked for it ("Tahoma")
    std::string family;               // the typeface actually used
    int pixelHeight = 0;              // character height without internal leading, as asked for
    int fontPixelSize = 0;            // pixel (em) size the typeface was rasterised at
    int ascent = 0, descent = 0;      // the character cell is ascent + descent high
    int width = 0, height = 0;        // atlas size
    std::vector<std::uint8_t> alpha;  // coverage, rows from the top
    Glyph glyphs[256];

    int cellHeight() const { return ascent + descent; }
    // The glyph drawn for a code point (characters outside Latin-1 or without a
    // glyph are drawn as '?').
    const Glyph& glyph(std::uint32_t codePoint) const;
    // Width of a UTF-8 text in font pixels (sum of advances).
    int textWidth(const std::string& utf8) const;
};

// The typeface that stands in for a requested one, from the substitutes in
// fonts.ini of the asset folder ("7 Segment" → a seven-segment face, "Arial" →
// a metric-compatible sans); an unknown or missing family becomes a sans
// family that exists. A substitute line may end in ", scale" to rasterise that
// face at scale × the character height (for a face whose glyphs fill its em
// differently from the one it stands in for); without it the em is the
// character height.
std::string fontFamilyFor(const std::string& requestedName);

// The atlas of (name, pixelHeight), rasterised on first use and kept for the
// life of the process. Needs a QGuiApplication.
std::shared_ptr<const GlyphAtlas> glyphAtlas(const std::string& name, int pixelHeight);
// The atlas the renderer draws (name, pixelHeight) with at a device-pixel
// ratio: at 1 glyphAtlas(name, pixelHeight), otherwise one of that height
// times the ratio, so that text is as sharp as the screen.
std::shared_ptr<const GlyphAtlas> sharpGlyphAtlas(const std::string& name, int pixelHeight, double pixelRatio);

// Decodes the next UTF-8 code point of s at i (advancing i); malformed bytes
// give U+FFFD.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i);

}  // namespace scene
