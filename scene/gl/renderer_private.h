// Inside the renderer: the per-context state every part of drawing shares.
// renderer.cpp walks the tree and draws each object; the other parts are
//   renderer_state.cpp     the mirror of the GL state and the lights,
//   renderer_geometry.cpp  display lists of the shapes and tessellated polygons,
//   renderer_text.cpp      glyph atlases as textures and laid-out text,
//   renderer_shadows.cpp   shadow planes and the shadows cast onto them.
// Only those files include this header.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/gl/bitmap_font.h"
#include "scene/gl/renderer.h"
#include "scene/math.h"

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef CALLBACK
#define CALLBACK
#endif

namespace scene {

using math::identity;
using math::invert;
using math::multiply;
using math::transformPoint;

inline constexpr int kMaxDepth = 64;  // deeper trees are not drawn below this level

inline void setColor4(GLfloat out[4], const Color& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Geometry keys of shared display lists: a kind tag and the parameters.
using ShapeKey = std::array<float, 9>;
enum ShapeTag { kDiskTag = 1, kPlaneTag, kCylinderTag, kRectTag };

struct Renderer::Impl {
    // ---- per-frame inputs
    const Scene* scene = nullptr;
    const ViewerSettings* settings = nullptr;
    double proj[16];
    double view[16];
    int width = 1, height = 1;  // device pixels
    double pixelRatio = 1;      // device pixels per logical pixel
    bool stencilAvailable = false;
    bool shadowPlanesSeen = false;  // the frame has shadow planes to draw last
    std::uint64_t frame = 0;
    bool clipped = false;  // only the clip rectangle is drawn (setClip)
    GLint clip[4] = {0, 0, 0, 0};
    float brightness = 1;  // setBrightness; below 1 the frame ends with dim()

    // ---- GL state mirror (reset at the start of every frame)
    bool lighting = false, texture = false, blend = false, cull = false, lineSmooth = false, alphaTest = false,
         twoSide = false, polygonOffset = false;
    GLuint boundTexture = 0;
    GLint texEnv = 0;
    bool vertexArray = false, texCoordArray = false;
    bool haveMaterial = false;
    Material lastMaterial;
    bool haveColor = false;
    Color lastColor;

    // ---- caches
    std::map<ShapeKey, GLuint> shapes;
    std::unordered_map<std::uint64_t, GLuint> textures;  // library entry serial → texture
    struct PolyEntry {
        std::vector<Vec3> nodes;
        GLuint list = 0;
        std::uint64_t lastFrame = 0;
    };
    std::unordered_map<const Object*, PolyEntry> polygons;
    // A font is laid out by its atlas at its own character height, so a text
    // has the same size and place at every ratio; its glyphs are drawn from an
    // atlas rasterised at ratio × that height, so they are as sharp as the
    // device's pixels (at ratio 1 the two are one atlas).
    struct FontEntry {
        std::string name;
        int pixelHeight = 0;
        double pixelRatio = 1;
        std::shared_ptr<const GlyphAtlas> atlas;  // advances and cell
        std::shared_ptr<const GlyphAtlas> sharp;  // the glyphs' pictures
        GLuint texture = 0;                       // of sharp
    };
    std::unordered_map<const BitmapFont*, FontEntry> fonts;
    std::unordered_map<const GlyphAtlas*, GLuint> atlasTextures;
    struct TextEntry {
        std::string text;
        const GlyphAtlas* atlas = nullptr;
        const GlyphAtlas* sharp = nullptr;
        TextAlignment alignment = TextAlignment::Left;
        TextLayout layout = TextLayout::Top;
        std::vector<GLfloat> verts;  // x, y, s, t per corner
        std::uint64_t lastFrame = 0;
    };
    std::unordered_map<const Object*, TextEntry> texts;

    GLUtesselator* tess = nullptr;
    std::deque<std::array<GLdouble, 3>> tessCombined;  // only while tessellating

    // ------------------------------------------------------------ state helpers
    static void setCap(GLenum cap, bool& mirror, bool on)
    {
        if (mirror == on)
            return;
        mirror = on;
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    void setLighting(bool on) { setCap(GL_LIGHTING, lighting, on); }
    void setTexture(bool on) { setCap(GL_TEXTURE_2D, texture, on); }
    void setBlend(bool on) { setCap(GL_BLEND, blend, on); }
    void setCull(bool on) { setCap(GL_CULL_FACE, cull, on); }
    void setLineSmooth(bool on) { setCap(GL_LINE_SMOOTH, lineSmooth, on); }
    void setAlphaTest(bool on) { setCap(GL_ALPHA_TEST, alphaTest, on); }
    void setPolygonOffset(bool on) { setCap(GL_POLYGON_OFFSET_FILL, polygonOffset, on); }
    void setTwoSide(bool on)
    {
        if (twoSide == on)
            return;
        twoSide = on;
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? GL_TRUE : GL_FALSE);
    }
    void bindTexture(GLuint t)
    {
        if (boundTexture != t) {
            boundTexture = t;
            glBindTexture(GL_TEXTURE_2D, t);
        }
    }
    void setTexEnv(GLint mode)
    {
        if (texEnv != mode) {
            texEnv = mode;
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
        }
    }
    void setVertexArray(bool on)
    {
        if (vertexArray == on)
            return;
        vertexArray = on;
        if (on)
            glEnableClientState(GL_VERTEX_ARRAY);
        else
            glDisableClientState(GL_VERTEX_ARRAY);
    }
    void setTexCoordArray(bool on)
    {
        if (texCoordArray == on)
            return;
        texCoordArray = on;
        if (on)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    void setColor(const Color& c)
    {
        if (haveColor && c == lastColor)
            return;
        haveColor = true;
        lastColor = c;
        glColor4f(c.r, c.g, c.b, c.a);
    }

    // The scissor box x, y, w, h within the clip rectangle, if any;
    // endScissor() goes back to the clip rectangle alone.
    void scissor(GLint x, GLint y, GLint w, GLint h)
    {
        if (clipped) {
            const GLint x0 = std::max(x, clip[0]), y0 = std::max(y, clip[1]);
            const GLint x1 = std::min(x + w, clip[0] + clip[2]), y1 = std::min(y + h, clip[1] + clip[3]);
            x = x0;
            y = y0;
            w = std::max(0, x1 - x0);
            h = std::max(0, y1 - y0);
        }
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
    }
    void endScissor()
    {
        if (clipped)
            glScissor(clip[0], clip[1], clip[2], clip[3]);
        else
            glDisable(GL_SCISSOR_TEST);
    }

    void resetState();
    void setupLights(const Object& root);
    void collectLights(const Object& o, const Light** found, int& count, int depth);

    // ------------------------------------------------------------ resources
    GLuint libraryTexture(const LibraryMaterial& lib);
    GLuint shapeList(const ShapeKey& key);
    void buildDisk(const ShapeKey& k);
    void buildPlane(const ShapeKey& k);
    void buildCylinder(const ShapeKey& k);
    GLuint polygonList(const Polygon& p);
    const FontEntry* font(const BitmapFont* f);
    TextEntry& textLayout(const FlatText& t, const GlyphAtlas& atlas, const GlyphAtlas& sharp);
    void prune();

    // ------------------------------------------------------------ drawing
    void applySurface(const Object& o);
    void drawObject(const Object& o, const double parentWorld[16], int depth);
    void drawGeometry(const Object& o);  // shape only, current matrix
    void drawLines(const Lines& l, bool ownColor);
    void drawText(const FlatText& t);
    bool seenFromFront(const double world[16]) const;
    void drawShadowPlaneSurface(const ShadowPlane& sp, const double world[16]);
    void drawShadows(const Object& o, const double parentWorld[16], int depth);
    void drawShadowPlane(const ShadowPlane& sp, const double world[16]);
    void drawShadowCaster(const Object& o, const double shadowWorld[16], int depth);
    void dim();
    void loadModelview(const double world[16])
    {
        double mv[16];
        multiply(view, world, mv);
        glLoadMatrixd(mv);
    }

    static ShapeKey diskKey(const Disk& d)
    {
        return {float(kDiskTag),
                d.innerRadius,
                d.outerRadius,
                float(std::clamp(d.slices, 1, 1024)),
                float(std::clamp(d.loops, 1, 256)),
                d.startAngle,
                d.sweepAngle,
                0,
                0};
    }
    static ShapeKey planeKey(float w, float h, ShapeTag tag = kPlaneTag)
    {
        return {float(tag), w, h, 0, 0, 0, 0, 0, 0};
    }
    static ShapeKey cylinderKey(const Cylinder& c)
    {
        return {float(kCylinderTag),
                c.topRadius,
                c.bottomRadius,
                c.height,
                float(std::clamp(c.slices, 3, 1024)),
                float(std::clamp(c.stacks, 1, 256)),
                float(c.side),
                float(c.top),
                float(c.bottom)};
    }
};

}  // namespace scene
