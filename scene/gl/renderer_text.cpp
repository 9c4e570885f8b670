// Flat text: glyph atlases as textures, laid-out strings and their drawing.
#include "scene/gl/renderer_private.h"

#include <cmath>

namespace scene {

// Entries are keyed by the font's address, but name, height and pixel ratio are compared too, so a
// font edited in place gets new atlases.
const Renderer::Impl::FontEntry* Renderer::Impl::font(const BitmapFont* f)
{
    if (!f)
        return nullptr;
    FontEntry& e = fonts[f];
    if (e.atlas && e.name == f->name && e.pixelHeight == f->pixelHeight && e.pixelRatio == pixelRatio)
        return &e;
    e.name = f->name;
    e.pixelHeight = f->pixelHeight;
    e.pixelRatio = pixelRatio;
    e.atlas = glyphAtlas(f->name, f->pixelHeight);
    e.sharp = sharpGlyphAtlas(f->name, f->pixelHeight, pixelRatio);
    // A new key starts at 0, meaning not uploaded yet. Keying by the sharp atlas lets fonts that
    // share one also share its texture.
    GLuint& tex = atlasTextures[e.sharp.get()];
    if (!tex) {
        glGenTextures(1, &tex);
        bindTexture(tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // GL's default minifying filter needs mipmaps; with only level 0 uploaded, the texture
        // would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, e.sharp->width, e.sharp->height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     e.sharp->alpha.data());
    }
    e.texture = tex;
    return &e;
}

// Caches one quad per code point, relative to the text's own origin. The plain atlas decides the
// spacing, the sharp one the glyph shapes and texture coordinates.
Renderer::Impl::TextEntry& Renderer::Impl::textLayout(const FlatText& t, const GlyphAtlas& atlas,
                                                      const GlyphAtlas& sharp)
{
    TextEntry& e = texts[&t];
    e.lastFrame = frame;
    // Colour is not compared, since drawText applies it at draw time and the quads do not depend
    // on it.
    if (e.atlas == &atlas && e.sharp == &sharp && e.text == t.text() && e.alignment == t.alignment &&
        e.layout == t.layout)
        return e;
    e.atlas = &atlas;
    e.sharp = &sharp;
    e.text = t.text();
    e.alignment = t.alignment;
    e.layout = t.layout;
    e.verts.clear();
    const int width = atlas.textWidth(e.text);
    const int cell = atlas.cellHeight();
    float x = 0, y = 0;  // pen, and the top of the cell
    switch (t.alignment) {
    case TextAlignment::Left:
        x = 0;
        break;
    case TextAlignment::Center:
        x = -width / 2.0f;
        break;
    case TextAlignment::Right:
        x = float(-width);
        break;
    }
    switch (t.layout) {
    case TextLayout::Top:
        y = 0;
        break;
    case TextLayout::Center:
        y = cell / 2.0f;
        break;
    case TextLayout::Bottom:
        y = float(cell);
        break;
    }
    // A sharp glyph, k times larger, is drawn k times smaller on its baseline:
    // it covers what the glyph of the layout's atlas covers.
    const float k = float(sharp.fontPixelSize) / float(atlas.fontPixelSize);
    // With sizes 12 and 24, k is 2. For ascents 10 and 20, a sharp top of 0 gives y - 10 + 20 / 2
    // = y, the top of the cell, and -20 gives y - 10, the baseline.
    const float baseline = float(atlas.ascent), sharpBaseline = float(sharp.ascent);
    // No increment here: nextCodePoint moves i past the bytes it reads.
    for (std::size_t i = 0; i < e.text.size();) {
        const std::uint32_t cp = nextCodePoint(e.text, i);
        const GlyphAtlas::Glyph& g = sharp.glyph(cp);
        const float l = x + g.left / k, r = x + g.right / k;
        const float top = y - baseline + (g.top + sharpBaseline) / k;
        const float bot = y - baseline + (g.bottom + sharpBaseline) / k;
        const GLfloat quad[16] = {l, bot, g.s0, g.t1, r, bot, g.s1, g.t1, r, top, g.s1, g.t0, l, top, g.s0, g.t0};
        e.verts.insert(e.verts.end(), quad, quad + 16);
        // Advancing by the plain atlas keeps the pen in step with the textWidth used for
        // alignment, whatever the pixel ratio.
        x += atlas.glyph(cp).advance;
    }
    return e;
}

void Renderer::Impl::drawText(const FlatText& t)
{
    if (t.text().empty())
        return;
    const FontEntry* f = font(t.font);
    if (!f || !f->texture)
        return;
    TextEntry& e = textLayout(t, *f->atlas, *f->sharp);
    if (e.verts.empty())
        return;
    setLighting(false);
    setTexture(true);
    bindTexture(f->texture);
    setTexEnv(GL_MODULATE);
    setColor(t.modulateColor);
    setBlend(true);
    // Blending alone would still write depth for the empty parts of each quad, hiding what is
    // drawn behind them later; the alpha test drops those fragments.
    setAlphaTest(true);
    setLineSmooth(false);
    setVertexArray(true);
    setTexCoordArray(true);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), e.verts.data());
    // Vertices are interleaved as x, y, s, t, so texture coordinates start two floats in. Both
    // pointers refer to e.verts, which must stay unchanged until the draw call.
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), e.verts.data() + 2);
    glNormal3f(0, 0, 1);
    // Four floats make a vertex: three glyphs give 48 floats, 12 vertices and 3 quads.
    glDrawArrays(GL_QUADS, 0, GLsizei(e.verts.size() / 4));
    setAlphaTest(false);
}

}  // namespace scene
