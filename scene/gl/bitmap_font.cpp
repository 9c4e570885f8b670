/*
 * Turns a requested typeface and height into a glyph atlas: one alpha image holding the Latin-1
 * characters, with the metrics and texture coordinates of each. The name is first mapped to an
 * installed family through the font settings, then Qt measures the characters, they are packed
 * into rows, painted and copied out. Finished atlases stay in a cache for the life of the process,
 * shared by name and height. Text is measured by decoding UTF-8 and adding up the advances in the
 * atlas. Qt's font classes need a QGuiApplication to exist before an atlas is asked for.
 */
#include "scene/gl/bitmap_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "common/asset_dir.h"

namespace scene {

namespace {

std::string trim(const std::string& s)
{
    // The carriage return is in the set so that lines from a file with CR LF endings compare equal
    // to plain ones.
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Folds ASCII letters only, whatever the locale; the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

struct Substitute {
    std::string family;
    double emScale = 1;  // the substitute's em against the character height
};

// "Family" or "Family, scale" (a scale in 0.25 … 4; anything else is ignored).
Substitute parseSubstitute(const std::string& value)
{
    // Starts with the whole value as the family and replaces it only when the text after the last
    // comma is entirely a number in range: "Arial, 0.8" gives Arial at 0.8, while "Arial" stays as
    // it is at 1.
    Substitute sub{trim(value), 1};
    auto comma = value.rfind(',');
    if (comma != std::string::npos) {
        const std::string tail = trim(value.substr(comma + 1));
        char* end = nullptr;
        const double scale = std::strtod(tail.c_str(), &end);
        if (!tail.empty() && end && *end == '\0' && scale >= 0.25 && scale <= 4) {
            sub.family = trim(value.substr(0, comma));
            sub.emScale = scale;
        }
    }
    return sub;
}

// Requested typeface (lower case) → substitute, from fonts.ini.
const std::map<std::string, Substitute>& substitutes()
{
    // Built once, on first use, so later edits to the settings file have no effect until the
    // program restarts.
    static const std::map<std::string, Substitute> table = [] {
        std::map<std::string, Substitute> t;
        std::ifstream in(findAssetDir() + "/fonts.ini");
        if (!in) {
            // No settings file: the panel's usual substitutes.
            t = {{"7 segment", {"DSEG7 Classic"}},
                 {"arial", {"Liberation Sans"}},
                 {"tahoma", {"DejaVu Sans"}},
                 {"verdana", {"DejaVu Sans"}},
                 {"ms sans serif", {"DejaVu Sans"}}};
            return t;
        }
        std::string line;
        while (std::getline(in, line)) {
            line = trim(line);
            // Section headers are skipped like comments, so keys of all sections land in one
            // table, and the last of two equal keys wins.
            if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
                continue;
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = lower(trim(line.substr(0, eq)));
            std::string value = trim(line.substr(eq + 1));
            Substitute sub = parseSubstitute(value);
            if (!key.empty() && !sub.family.empty())
                t[key] = sub;
        }
        return t;
    }();
    return table;
}

bool familyExists(const std::string& family)
{
    if (family.empty())
        return false;
    const QString f = QString::fromStdString(family);
    for (const QString& known : QFontDatabase::families())
        if (known.compare(f, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

const int kFirstLow = 32, kLastLow = 126, kFirstHigh = 160, kLastHigh = 255;

}  // namespace

// Needs i < s.size(). Moves i forward by at least one byte, so a loop over a string ends even on
// malformed input. For example, the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i++);
    if (c < 0x80)
        return c;
    int extra = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else
        return 0xFFFD;
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed; the next call reads it as the start of
        // a character of its own.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

const GlyphAtlas::Glyph& GlyphAtlas::glyph(std::uint32_t cp) const
{
    if (cp < 256 && glyphs[cp].present)
        return glyphs[cp];
    // Stands in for characters without a cell, among them the 0xFFFD of malformed input. '?' is
    // 63, inside the low range that glyphAtlas() fills.
    return glyphs[static_cast<unsigned char>('?')];
}

int GlyphAtlas::textWidth(const std::string& utf8) const
{
    int w = 0;
    for (std::size_t i = 0; i < utf8.size();)
        w += glyph(nextCodePoint(utf8, i)).advance;
    return w;
}

namespace {
// Makes the same first two checks as fontFamilyFor(), but keeps the scale of the settings entry.
// The call at the end is therefore reached only for its generic fallbacks, which are used at scale
// 1.
Substitute substituteFor(const std::string& requestedName)
{
    const auto& subs = substitutes();
    auto it = subs.find(lower(trim(requestedName)));
    if (it != subs.end() && familyExists(it->second.family))
        return it->second;
    if (familyExists(requestedName))
        return {requestedName, 1};
    return {fontFamilyFor(requestedName), 1};
}
}  // namespace

std::string fontFamilyFor(const std::string& requestedName)
{
    const auto& subs = substitutes();
    auto it = subs.find(lower(trim(requestedName)));
    if (it != subs.end() && familyExists(it->second.family))
        return it->second.family;
    if (familyExists(requestedName))
        return requestedName;
    for (const char* sans : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"})
        if (familyExists(sans))
            return sans;
    QFont generic;
    generic.setStyleHint(QFont::SansSerif);
    return QFontInfo(generic).family().toStdString();
}

std::shared_ptr<const GlyphAtlas> sharpGlyphAtlas(const std::string& name, int pixelHeight, double pixelRatio)
{
    if (pixelRatio == 1)
        return glyphAtlas(name, pixelHeight);
    // The height is limited before and after scaling, then rounded: 13 at a ratio of 1.5 is 19.5
    // and becomes a 20 pixel atlas. The metrics of that atlas are in the scaled pixels, not in
    // those of the requested height.
    const double sharpHeight = std::clamp(std::clamp(pixelHeight, 1, 512) * pixelRatio, 1.0, 512.0);
    return glyphAtlas(name, int(std::lround(sharpHeight)));
}

std::shared_ptr<const GlyphAtlas> glyphAtlas(const std::string& name, int pixelHeight)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::shared_ptr<const GlyphAtlas>> cache;
    // Held until the atlas is built, so two threads asking for the same font cannot both build it;
    // other requests wait meanwhile.
    std::lock_guard<std::mutex> lock(mutex);
    // Limited before the key is made, so a height of 0 or less shares the entry for 1.
    const int px = std::clamp(pixelHeight, 1, 512);
    auto key = std::make_pair(name, px);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    auto atlas = std::make_shared<GlyphAtlas>();
    atlas->requestedName = name;
    const Substitute sub = substituteFor(name);
    atlas->family = sub.family;
    atlas->pixelHeight = px;
    // The pixel size of a font is its em height: the character height without
    // the internal leading (ascent + descent − internal leading = em). A
    // substitute may be given a scale of its em in the font settings.
    atlas->fontPixelSize = std::max(1, int(std::lround(px * sub.emScale)));

    QFont font(QString::fromStdString(atlas->family));
    font.setPixelSize(atlas->fontPixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetrics fm(font);
    atlas->ascent = fm.ascent();
    atlas->descent = fm.descent();

    struct Cell {
        int cp, adv, left, right, topY, bottomY, x, y;
    };
    std::vector<Cell> cells;
    for (int cp = kFirstLow; cp <= kLastHigh; ++cp) {
        // Skips 127 to 159, which are control codes; their glyphs stay not present and fall back
        // to '?'.
        if (cp > kLastLow && cp < kFirstHigh)
            continue;
        const QChar ch(static_cast<char16_t>(cp));
        Cell c{};
        c.cp = cp;
        c.adv = fm.horizontalAdvance(ch);
        const QRect ink = fm.boundingRect(ch);  // relative to the pen on the baseline, y down
        // The cell covers both the advance and the ink, plus a margin of one pixel on each side.
        // QRect::right() is the last pixel inside, hence the extra 1: an advance of 7 with ink
        // from -1 to 7 gives left -2 and right 9, a cell 11 wide.
        c.left = std::min(0, ink.left()) - 1;
        c.right = std::max(c.adv, ink.right() + 1) + 1;
        // At least the full ascent and descent, so cells differ in height only where ink reaches
        // beyond them.
        c.topY = std::min(-atlas->ascent, ink.top()) - 1;
        c.bottomY = std::max(atlas->descent, ink.bottom() + 1) + 1;
        cells.push_back(c);
    }

    // Shelf packing.
    const int atlasWidth = px > 40 ? 1024 : 512;
    int x = 0, y = 0, shelf = 0;
    for (Cell& c : cells) {
        const int w = c.right - c.left, h = c.bottomY - c.topY;
        // Starts a new row below the tallest cell of the current one. The extra 1 in both
        // directions keeps a gap of one pixel between neighbouring cells.
        if (x + w > atlasWidth) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        c.x = x;
        c.y = y;
        x += w + 1;
        shelf = std::max(shelf, h);
    }
    const int atlasHeight = y + shelf;

    QImage img(atlasWidth, std::max(1, atlasHeight), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read below.
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(Qt::white);
        for (const Cell& c : cells) {
            const int w = c.right - c.left, h = c.bottomY - c.topY;
            p.save();
            // Keeps ink that strays outside the measured box from marking a neighbouring cell.
            p.setClipRect(c.x, c.y, w, h);
            // Places the pen so that the cell's corner falls on (c.x, c.y): with left -2 and c.x
            // 100 the pen is at 102.
            p.drawText(QPointF(c.x - c.left, c.y - c.topY), QString(QChar(static_cast<char16_t>(c.cp))));
            p.restore();
        }
    }

    atlas->width = img.width();
    atlas->height = img.height();
    atlas->alpha.resize(std::size_t(atlas->width) * atlas->height);
    for (int row = 0; row < atlas->height; ++row) {
        // Goes through constScanLine because a QImage row may be padded, while the alpha array is
        // tightly packed. The glyphs are painted white on transparent, so alpha carries the whole
        // coverage.
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(row));
        for (int col = 0; col < atlas->width; ++col)
            atlas->alpha[std::size_t(row) * atlas->width + col] = static_cast<std::uint8_t>(qAlpha(line[col]));
    }
    for (const Cell& c : cells) {
        GlyphAtlas::Glyph& g = atlas->glyphs[c.cp];
        g.present = true;
        g.advance = c.adv;
        g.left = c.left;
        g.right = c.right;
        // Turns Qt's y down from the baseline into y up from the ascent line: with ascent 12, a
        // topY of -13 gives top 1 and a bottomY of 4 gives bottom -16.
        g.top = -c.topY - atlas->ascent;
        g.bottom = -c.bottomY - atlas->ascent;
        g.s0 = float(c.x) / atlas->width;
        g.s1 = float(c.x + c.right - c.left) / atlas->width;
        // Row 0 is the top of the image, so t0 belongs to the top edge of the glyph and t grows
        // downwards.
        g.t0 = float(c.y) / atlas->height;
        g.t1 = float(c.y + c.bottomY - c.topY) / atlas->height;
    }
    cache.emplace(key, atlas);
    return atlas;
}

}  // namespace scene
