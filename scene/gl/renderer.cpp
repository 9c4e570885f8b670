#include "scene/gl/renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "scene/gl/bitmap_font.h"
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

namespace {

using math::kPi;
constexpr int kMaxLights = 8;
constexpr int kMaxDepth = 64;  // deeper trees are not drawn below this level

void setColor4(GLfloat out[4], const Color& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

GLint glFilter(TextureFilter f)
{
    switch (f) {
    case TextureFilter::Nearest: return GL_NEAREST;
    case TextureFilter::Linear: return GL_LINEAR;
    case TextureFilter::NearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case TextureFilter::LinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case TextureFilter::NearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case TextureFilter::LinearMipmapLinear: return GL_LINEAR_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

bool isMipmap(TextureFilter f)
{
    return f != TextureFilter::Nearest && f != TextureFilter::Linear;
}

bool sameSurface(const Material& a, const Material& b)
{
    return a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
           a.emission == b.emission && a.shininess == b.shininess;
}

// Geometry keys of shared display lists: a kind tag and the parameters.
using ShapeKey = std::array<float, 9>;
enum ShapeTag { kDiskTag = 1, kPlaneTag, kCylinderTag, kRectTag };

}  // namespace

// ====================================================================== Impl

struct Renderer::Impl {
    // ---- per-frame inputs
    const Scene* scene = nullptr;
    const ViewerSettings* settings = nullptr;
    double proj[16];
    double view[16];
    int width = 1, height = 1;
    bool stencilAvailable = false;
    bool shadowPlanesSeen = false;  // the frame has shadow planes to draw last
    std::uint64_t frame = 0;

    // ---- GL state mirror (reset at the start of every frame)
    bool lighting = false, texture = false, blend = false, cull = false, lineSmooth = false,
         alphaTest = false, twoSide = false, polygonOffset = false;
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
    struct FontEntry {
        std::string name;
        int pixelHeight = 0;
        std::shared_ptr<const GlyphAtlas> atlas;
        GLuint texture = 0;
    };
    std::unordered_map<const BitmapFont*, FontEntry> fonts;
    std::unordered_map<const GlyphAtlas*, GLuint> atlasTextures;
    struct TextEntry {
        std::string text;
        const GlyphAtlas* atlas = nullptr;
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
    TextEntry& textLayout(const FlatText& t, const GlyphAtlas& atlas);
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
    void loadModelview(const double world[16])
    {
        double mv[16];
        multiply(view, world, mv);
        glLoadMatrixd(mv);
    }

    static ShapeKey diskKey(const Disk& d)
    {
        return {float(kDiskTag), d.innerRadius, d.outerRadius, float(std::clamp(d.slices, 1, 1024)),
                float(std::clamp(d.loops, 1, 256)), d.startAngle, d.sweepAngle, 0, 0};
    }
    static ShapeKey planeKey(float w, float h, ShapeTag tag = kPlaneTag)
    {
        return {float(tag), w, h, 0, 0, 0, 0, 0, 0};
    }
    static ShapeKey cylinderKey(const Cylinder& c)
    {
        return {float(kCylinderTag),        c.topRadius,
                c.bottomRadius,             c.height,
                float(std::clamp(c.slices, 3, 1024)), float(std::clamp(c.stacks, 1, 256)),
                float(c.side),              float(c.top),
                float(c.bottom)};
    }
};

// ---------------------------------------------------------------- tessellator callbacks

namespace {
// Storage for vertices the tessellator makes at crossings, while tessellating.
std::deque<std::array<GLdouble, 3>>* g_tessStore = nullptr;

void CALLBACK tessBegin(GLenum type) { glBegin(type); }
void CALLBACK tessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void CALLBACK tessEnd() { glEnd(); }
void CALLBACK tessError(GLenum) {}
void CALLBACK tessEdgeFlag(GLboolean) {}  // forces plain triangles
void CALLBACK tessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out);
}  // namespace

namespace {
void CALLBACK tessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out)
{
    g_tessStore->push_back({coords[0], coords[1], coords[2]});
    *out = g_tessStore->back().data();
}
}  // namespace

// ---------------------------------------------------------------- frame state

void Renderer::Impl::resetState()
{
    // Force every mirrored cap to a known value.
    lighting = true; setLighting(false);
    texture = true; setTexture(false);
    blend = true; setBlend(false);
    cull = true; setCull(false);
    lineSmooth = true; setLineSmooth(false);
    alphaTest = true; setAlphaTest(false);
    polygonOffset = true; setPolygonOffset(false);
    twoSide = true; setTwoSide(false);
    vertexArray = true; setVertexArray(false);
    texCoordArray = true; setTexCoordArray(false);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    boundTexture = ~0u; bindTexture(0);
    texEnv = -1; setTexEnv(GL_MODULATE);
    haveMaterial = false;
    haveColor = false;

    glDisable(GL_FOG);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_NORMALIZE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glShadeModel(settings->flatShading ? GL_FLAT : GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.0f);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    GLfloat amb[4];
    setColor4(amb, settings->ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    glPolygonOffset(-1.0f, -1.0f);
    glLineWidth(1.0f);
}

void Renderer::Impl::collectLights(const Object& o, const Light** found, int& count, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const Object* c : o.children()) {
        if (c->kind() == Kind::Light) {
            const auto* l = static_cast<const Light*>(c);
            if (l->shining && count < kMaxLights)
                found[count++] = l;
        }
        if (!c->children().empty())
            collectLights(*c, found, count, depth + 1);
    }
}

void Renderer::Impl::setupLights(const Object& root)
{
    const Light* found[kMaxLights];
    int count = 0;
    collectLights(root, found, count, 0);
    glLoadMatrixd(view);
    for (int i = 0; i < kMaxLights; ++i) {
        const GLenum id = GL_LIGHT0 + i;
        if (i >= count) {
            glDisable(id);
            continue;
        }
        const Light& l = *found[i];
        double w[16];
        l.worldMatrix(w);
        GLfloat c[4];
        setColor4(c, l.ambient);
        glLightfv(id, GL_AMBIENT, c);
        setColor4(c, l.diffuse);
        glLightfv(id, GL_DIFFUSE, c);
        setColor4(c, l.specular);
        glLightfv(id, GL_SPECULAR, c);
        const GLfloat pos[4] = {GLfloat(w[12]), GLfloat(w[13]), GLfloat(w[14]), 1.0f};
        glLightfv(id, GL_POSITION, pos);
        glLightf(id, GL_CONSTANT_ATTENUATION, l.constAttenuation);
        glLightf(id, GL_LINEAR_ATTENUATION, l.linearAttenuation);
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadraticAttenuation);
        float cutoff = l.spotCutOff;
        if (!(cutoff >= 0 && cutoff <= 90))
            cutoff = 180;  // anything else shines in every direction
        glLightf(id, GL_SPOT_CUTOFF, cutoff);
        if (cutoff != 180) {
            double dir[3] = {w[8], w[9], w[10]};
            math::normalize(dir);
            const GLfloat d[3] = {GLfloat(dir[0]), GLfloat(dir[1]), GLfloat(dir[2])};
            glLightfv(id, GL_SPOT_DIRECTION, d);
        }
        glEnable(id);
    }
}

// ---------------------------------------------------------------- resources

GLuint Renderer::Impl::libraryTexture(const LibraryMaterial& lib)
{
    auto it = textures.find(lib.serial);
    if (it != textures.end())
        return it->second;
    GLuint id = 0;
    const Image* img = lib.image.get();
    if (img && img->width > 0 && img->height > 0 &&
        img->rgb.size() >= std::size_t(img->width) * img->height * 3) {
        glGenTextures(1, &id);
        bindTexture(id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(lib.minFilter));
        TextureFilter mag = lib.magFilter;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        mag == TextureFilter::Nearest || mag == TextureFilter::NearestMipmapNearest ||
                                mag == TextureFilter::NearestMipmapLinear
                            ? GL_NEAREST
                            : GL_LINEAR);
        if (isMipmap(lib.minFilter))
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        // Row 0 of the picture (its top) is texture row t = 0.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, img->width, img->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     img->rgb.data());
    }
    textures.emplace(lib.serial, id);
    return id;
}

GLuint Renderer::Impl::shapeList(const ShapeKey& key)
{
    auto it = shapes.find(key);
    if (it != shapes.end())
        return it->second;
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    switch (int(key[0])) {
    case kDiskTag: buildDisk(key); break;
    case kPlaneTag:
    case kRectTag: buildPlane(key); break;
    case kCylinderTag: buildCylinder(key); break;
    }
    glEndList();
    shapes.emplace(key, list);
    return list;
}

// Disk in the X–Y plane facing +Z; angles clockwise from +Y. Texture: the
// picture's centre on the centre, its edges at the outer radius, top at +Y.
void Renderer::Impl::buildDisk(const ShapeKey& k)
{
    const double inner = std::max(0.0f, k[1]), outer = std::max(0.0f, k[2]);
    const int slices = int(k[3]), loops = int(k[4]);
    double start = k[5], sweep = k[6];
    if (!(std::isfinite(start) && std::isfinite(sweep)))
        return;
    sweep = std::clamp(sweep, -360.0, 360.0);
    if (sweep < 0) {  // same surface, swept the other way
        start += sweep;
        sweep = -sweep;
    }
    if (outer <= 0 || sweep == 0)
        return;
    const double texR = outer > 0 ? outer : 1;
    glNormal3f(0, 0, 1);
    auto vertex = [&](double r, double a) {
        const double x = r * std::sin(a), y = r * std::cos(a);
        glTexCoord2d(0.5 + x / (2 * texR), 0.5 - y / (2 * texR));
        glVertex3d(x, y, 0);
    };
    for (int l = 0; l < loops; ++l) {
        const double r0 = inner + (outer - inner) * l / loops;
        const double r1 = inner + (outer - inner) * (l + 1) / loops;
        // Outer then inner point, clockwise in angle: counter-clockwise faces
        // seen from +Z.
        glBegin(GL_TRIANGLE_STRIP);
        for (int s = 0; s <= slices; ++s) {
            const double a = (start + sweep * s / slices) * kPi / 180.0;
            vertex(r1, a);
            vertex(r0, a);
        }
        glEnd();
    }
}

// Rectangle centred on the origin facing +Z; texture top at +Y.
void Renderer::Impl::buildPlane(const ShapeKey& k)
{
    const double hw = k[1] / 2.0, hh = k[2] / 2.0;
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 1); glVertex3d(-hw, -hh, 0);
    glTexCoord2d(1, 1); glVertex3d(hw, -hh, 0);
    glTexCoord2d(1, 0); glVertex3d(hw, hh, 0);
    glTexCoord2d(0, 0); glVertex3d(-hw, hh, 0);
    glEnd();
}

// Cylinder along local Y centred on the origin. The side's texture goes once
// around: with φ the angle about +Y from +Z toward +X, the picture's
// horizontal coordinate is (φ + 180°) / 360°; its top lies at the +Y end.
void Renderer::Impl::buildCylinder(const ShapeKey& k)
{
    const double rTop = k[1], rBottom = k[2], h = k[3];
    const int slices = int(k[4]), stacks = int(k[5]);
    const bool side = k[6] != 0, top = k[7] != 0, bottom = k[8] != 0;
    const double half = h / 2.0;
    if (side) {
        // Normal of a cone's side: tilted by the radius change along the axis.
        const double slope = (h != 0) ? (rBottom - rTop) / h : 0.0;
        for (int st = 0; st < stacks; ++st) {
            const double f0 = double(st) / stacks, f1 = double(st + 1) / stacks;  // from the top
            const double y0 = half - h * f0, y1 = half - h * f1;
            const double r0 = rTop + (rBottom - rTop) * f0, r1 = rTop + (rBottom - rTop) * f1;
            glBegin(GL_TRIANGLE_STRIP);
            for (int s = 0; s <= slices; ++s) {
                const double u = double(s) / slices;
                const double phi = (u * 360.0 - 180.0) * kPi / 180.0;
                const double sx = std::sin(phi), cz = std::cos(phi);
                glNormal3d(sx, slope, cz);
                glTexCoord2d(u, f0);
                glVertex3d(r0 * sx, y0, r0 * cz);
                glTexCoord2d(u, f1);
                glVertex3d(r1 * sx, y1, r1 * cz);
            }
            glEnd();
        }
    }
    auto cap = [&](double y, double r, bool up) {
        if (r <= 0)
            return;
        glNormal3d(0, up ? 1 : -1, 0);
        glBegin(GL_TRIANGLE_FAN);
        glTexCoord2d(0.5, 0.5);
        glVertex3d(0, y, 0);
        for (int s = 0; s <= slices; ++s) {
            // Counter-clockwise seen from outside the cap.
            const int idx = up ? s : slices - s;
            const double phi = (double(idx) / slices * 360.0 - 180.0) * kPi / 180.0;
            const double x = r * std::sin(phi), z = r * std::cos(phi);
            glTexCoord2d(0.5 + x / (2 * r), 0.5 + z / (2 * r));
            glVertex3d(x, y, z);
        }
        glEnd();
    };
    if (top)
        cap(half, rTop, true);
    if (bottom)
        cap(-half, rBottom, false);
}

GLuint Renderer::Impl::polygonList(const Polygon& p)
{
    PolyEntry& e = polygons[&p];
    e.lastFrame = frame;
    if (e.list && e.nodes == p.nodes)
        return e.list;
    if (!e.list)
        e.list = glGenLists(1);
    e.nodes = p.nodes;
    if (!tess) {
        tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(tessBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(tessVertex));
        gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(tessEnd));
        gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(tessError));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(tessEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(tessCombine));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0, 0, 1);
    }
    std::vector<std::array<GLdouble, 3>> coords;
    coords.reserve(p.nodes.size());
    for (const Vec3& v : p.nodes)
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            coords.push_back({v.x, v.y, v.z});
    glNewList(e.list, GL_COMPILE);
    if (coords.size() >= 3) {
        glNormal3f(0, 0, 1);
        g_tessStore = &tessCombined;
        gluTessBeginPolygon(tess, nullptr);
        gluTessBeginContour(tess);
        for (auto& c : coords)
            gluTessVertex(tess, c.data(), c.data());
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
        g_tessStore = nullptr;
    }
    glEndList();
    tessCombined.clear();
    return e.list;
}

const Renderer::Impl::FontEntry* Renderer::Impl::font(const BitmapFont* f)
{
    if (!f)
        return nullptr;
    FontEntry& e = fonts[f];
    if (e.atlas && e.name == f->name && e.pixelHeight == f->pixelHeight)
        return &e;
    e.name = f->name;
    e.pixelHeight = f->pixelHeight;
    e.atlas = glyphAtlas(f->name, f->pixelHeight);
    GLuint& tex = atlasTextures[e.atlas.get()];
    if (!tex) {
        glGenTextures(1, &tex);
        bindTexture(tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, e.atlas->width, e.atlas->height, 0, GL_ALPHA,
                     GL_UNSIGNED_BYTE, e.atlas->alpha.data());
    }
    e.texture = tex;
    return &e;
}

Renderer::Impl::TextEntry& Renderer::Impl::textLayout(const FlatText& t, const GlyphAtlas& atlas)
{
    TextEntry& e = texts[&t];
    e.lastFrame = frame;
    if (e.atlas == &atlas && e.text == t.text() && e.alignment == t.alignment && e.layout == t.layout)
        return e;
    e.atlas = &atlas;
    e.text = t.text();
    e.alignment = t.alignment;
    e.layout = t.layout;
    e.verts.clear();
    const int width = atlas.textWidth(e.text);
    const int cell = atlas.cellHeight();
    float x = 0, y = 0;  // pen, and the top of the cell
    switch (t.alignment) {
    case TextAlignment::Left: x = 0; break;
    case TextAlignment::Center: x = -width / 2.0f; break;
    case TextAlignment::Right: x = float(-width); break;
    }
    switch (t.layout) {
    case TextLayout::Top: y = 0; break;
    case TextLayout::Center: y = cell / 2.0f; break;
    case TextLayout::Bottom: y = float(cell); break;
    }
    for (std::size_t i = 0; i < e.text.size();) {
        const GlyphAtlas::Glyph& g = atlas.glyph(nextCodePoint(e.text, i));
        const float l = x + g.left, r = x + g.right, top = y + g.top, bot = y + g.bottom;
        const GLfloat quad[16] = {l, bot, g.s0, g.t1, r, bot, g.s1, g.t1,
                                  r, top, g.s1, g.t0, l, top, g.s0, g.t0};
        e.verts.insert(e.verts.end(), quad, quad + 16);
        x += g.advance;
    }
    return e;
}

void Renderer::Impl::prune()
{
    const std::uint64_t keep = 600;
    if (frame < keep)
        return;
    for (auto it = polygons.begin(); it != polygons.end();) {
        if (it->second.lastFrame + keep < frame) {
            if (it->second.list)
                glDeleteLists(it->second.list, 1);
            it = polygons.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts.begin(); it != texts.end();)
        it = (it->second.lastFrame + keep < frame) ? texts.erase(it) : std::next(it);
}

// ---------------------------------------------------------------- drawing

// Colours (lit or not) and texture of a filled object.
void Renderer::Impl::applySurface(const Object& o)
{
    const Material* mat = &o.material();
    const LibraryMaterial* lib = nullptr;
    if (!mat->libraryMaterial.empty()) {
        lib = findLibraryMaterial(*scene, mat->libraryMaterial);
        if (lib)
            mat = &lib->colors;
    }
    if (settings->lighting) {
        setLighting(true);
        if (!haveMaterial || !sameSurface(*mat, lastMaterial)) {
            haveMaterial = true;
            lastMaterial.ambient = mat->ambient;
            lastMaterial.diffuse = mat->diffuse;
            lastMaterial.specular = mat->specular;
            lastMaterial.emission = mat->emission;
            lastMaterial.shininess = mat->shininess;
            GLfloat c[4];
            setColor4(c, mat->ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
            setColor4(c, mat->diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
            setColor4(c, mat->specular);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
            setColor4(c, mat->emission);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(mat->shininess, 0.0f, 128.0f));
        }
    } else {
        setLighting(false);
        setColor(mat->diffuse);
    }
    setBlend(mat->diffuse.a < 1.0f);
    GLuint tex = lib ? libraryTexture(*lib) : 0;
    if (tex) {
        bindTexture(tex);
        setTexEnv(lib->textureMode == TextureMode::Decal ? GL_REPLACE : GL_MODULATE);
        setTexture(true);
    } else {
        setTexture(false);
    }
}

void Renderer::Impl::drawLines(const Lines& l, bool ownColor)
{
    if (l.nodes.size() < 2)
        return;
    setLighting(false);
    setTexture(false);
    if (ownColor) {
        setColor(l.lineColor);
        setLineSmooth(l.antiAliased);
        setBlend(l.antiAliased || l.lineColor.a < 1.0f);
    }
    float w = l.lineWidth;
    if (!(w > 0))
        w = 1;
    glLineWidth(std::min(w, 64.0f));
    setTexCoordArray(false);
    setVertexArray(true);
    glVertexPointer(3, GL_FLOAT, sizeof(Vec3), l.nodes.data());
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(l.nodes.size()));
}

void Renderer::Impl::drawText(const FlatText& t)
{
    if (t.text().empty())
        return;
    const FontEntry* f = font(t.font);
    if (!f || !f->texture)
        return;
    TextEntry& e = textLayout(t, *f->atlas);
    if (e.verts.empty())
        return;
    setLighting(false);
    setTexture(true);
    bindTexture(f->texture);
    setTexEnv(GL_MODULATE);
    setColor(t.modulateColor);
    setBlend(true);
    setAlphaTest(true);
    setLineSmooth(false);
    setVertexArray(true);
    setTexCoordArray(true);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), e.verts.data());
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), e.verts.data() + 2);
    glNormal3f(0, 0, 1);
    glDrawArrays(GL_QUADS, 0, GLsizei(e.verts.size() / 4));
    setAlphaTest(false);
}

// The shape of a disk, plane, polygon or cylinder with the current matrix.
void Renderer::Impl::drawGeometry(const Object& o)
{
    switch (o.kind()) {
    case Kind::Disk:
        glCallList(shapeList(diskKey(static_cast<const Disk&>(o))));
        break;
    case Kind::Plane: {
        const auto& p = static_cast<const Plane&>(o);
        glCallList(shapeList(planeKey(p.width, p.height)));
        break;
    }
    case Kind::Polygon:
        glCallList(polygonList(static_cast<const Polygon&>(o)));
        break;
    case Kind::Cylinder:
        glCallList(shapeList(cylinderKey(static_cast<const Cylinder&>(o))));
        break;
    default:
        break;
    }
}

void Renderer::Impl::drawObject(const Object& o, const double parentWorld[16], int depth)
{
    if (!o.visible() || depth > kMaxDepth)
        return;
    double local[16], world[16];
    o.localMatrix(local);
    multiply(parentWorld, local, world);

    switch (o.kind()) {
    case Kind::Disk:
    case Kind::Plane:
    case Kind::Cylinder:
        loadModelview(world);
        applySurface(o);
        setLineSmooth(false);
        setCull(settings->faceCulling);
        setTwoSide(false);
        drawGeometry(o);
        break;
    case Kind::Polygon:
        loadModelview(world);
        applySurface(o);
        setLineSmooth(false);
        setCull(false);  // both faces
        setTwoSide(true);
        drawGeometry(o);
        break;
    case Kind::Lines:
        loadModelview(world);
        drawLines(static_cast<const Lines&>(o), true);
        break;
    case Kind::FlatText:
        loadModelview(world);
        setCull(settings->faceCulling);
        drawText(static_cast<const FlatText&>(o));
        break;
    case Kind::ShadowPlane:
        // Its shadow comes after every other object (drawShadows).
        drawShadowPlaneSurface(static_cast<const ShadowPlane&>(o), world);
        shadowPlanesSeen = true;
        break;
    default:
        break;
    }
    for (const Object* c : o.children())
        drawObject(*c, world, depth + 1);
}

// The shadows of the visible shadow planes in tree order, after every other
// object: a shadow darkens whatever lies under its plane, whether that object
// comes before or after the plane in the tree.
void Renderer::Impl::drawShadows(const Object& o, const double parentWorld[16], int depth)
{
    if (!o.visible() || depth > kMaxDepth)
        return;
    double local[16], world[16];
    o.localMatrix(local);
    multiply(parentWorld, local, world);
    if (o.kind() == Kind::ShadowPlane)
        drawShadowPlane(static_cast<const ShadowPlane&>(o), world);
    for (const Object* c : o.children())
        drawShadows(*c, world, depth + 1);
}

// Draws the caster's shapes (with its visible children) through shadowWorld,
// which already holds the projection onto the plane.
void Renderer::Impl::drawShadowCaster(const Object& o, const double shadowWorld[16], int depth)
{
    if (!o.visible() || depth > kMaxDepth)
        return;
    double local[16], world[16];
    o.localMatrix(local);
    multiply(shadowWorld, local, world);
    switch (o.kind()) {
    case Kind::Disk:
    case Kind::Plane:
    case Kind::Polygon:
    case Kind::Cylinder:
        loadModelview(world);
        drawGeometry(o);
        break;
    case Kind::Lines:
        loadModelview(world);
        drawLines(static_cast<const Lines&>(o), false);
        break;
    default:
        break;
    }
    for (const Object* c : o.children())
        drawShadowCaster(*c, world, depth + 1);
}

// Whether the camera sees a shadow plane with this world transform from its
// +Z side (the only side it is seen from).
bool Renderer::Impl::seenFromFront(const double world[16]) const
{
    double inv[16], camInv[16];
    if (!invert(world, inv) || !invert(view, camInv))
        return false;
    const double origin[4] = {0, 0, 0, 1};
    double camPos[4], camLocal[4];
    transformPoint(camInv, origin, camPos);
    transformPoint(inv, camPos, camLocal);
    return camLocal[2] > 0;
}

// A shadow plane that is not transparent shows itself like a plane of its
// material, among the other objects.
void Renderer::Impl::drawShadowPlaneSurface(const ShadowPlane& sp, const double world[16])
{
    if (sp.transparent || !seenFromFront(world))
        return;
    loadModelview(world);
    applySurface(sp);
    setLineSmooth(false);
    setCull(settings->faceCulling);
    setTwoSide(false);
    glCallList(shapeList(planeKey(sp.width, sp.height, kRectTag)));
}

void Renderer::Impl::drawShadowPlane(const ShadowPlane& sp, const double world[16])
{
    double inv[16];
    if (!invert(world, inv) || !seenFromFront(world))
        return;

    const bool useStencil = sp.useStencil && stencilAvailable;
    const double hw = sp.width / 2.0, hh = sp.height / 2.0;

    // Scissor: the rectangle's projected bounds.
    bool scissored = false;
    if (sp.scissor) {
        double pv[16], pvw[16];
        multiply(proj, view, pv);
        multiply(pv, world, pvw);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        bool allInFront = true;
        for (int i = 0; i < 4; ++i) {
            const double corner[4] = {(i & 1) ? hw : -hw, (i & 2) ? hh : -hh, 0, 1};
            double clip[4];
            transformPoint(pvw, corner, clip);
            if (!(clip[3] > 1e-9)) {
                allInFront = false;
                break;
            }
            const double x = (clip[0] / clip[3] * 0.5 + 0.5) * width;
            const double y = (clip[1] / clip[3] * 0.5 + 0.5) * height;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (allInFront) {
            const int x0 = int(std::clamp(std::floor(minX), 0.0, double(width)));
            const int y0 = int(std::clamp(std::floor(minY), 0.0, double(height)));
            const int x1 = int(std::clamp(std::ceil(maxX), 0.0, double(width)));
            const int y1 = int(std::clamp(std::ceil(maxY), 0.0, double(height)));
            if (x1 <= x0 || y1 <= y0)
                return;  // entirely outside the view
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glEnable(GL_SCISSOR_TEST);
            scissored = true;
        }
    }

    const ShapeKey rectKey = planeKey(sp.width, sp.height, kRectTag);

    const Object* caster = sp.shadowingObject;
    const Light* light = sp.light;
    if (caster && light && caster->effectivelyVisible() && caster->scene() == scene &&
        light->scene() == scene) {
        if (useStencil) {
            // Mark where the rectangle is seen.
            glEnable(GL_STENCIL_TEST);
            glStencilMask(0xFF);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);  // inside the scissor box only
            glStencilFunc(GL_ALWAYS, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
            setTexture(false);
            setLighting(false);
            setCull(false);
            loadModelview(world);
            glCallList(shapeList(rectKey));
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            // Each marked pixel takes the shadow once.
            glStencilFunc(GL_EQUAL, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
        }

        // Projection from the light onto the plane z = 0 of the plane's frame.
        double lw[16];
        light->worldMatrix(lw);
        const double lightWorld[4] = {lw[12], lw[13], lw[14], 1};
        double L[4];
        transformPoint(inv, lightWorld, L);
        const double lz = L[2];
        if (std::fabs(lz) > 1e-9) {
            // M = (n·L) I − L nᵀ with n = (0, 0, 1, 0).
            double S[16] = {lz, 0, 0, 0,  0, lz, 0, 0,  -L[0], -L[1], 0, -L[3],  0, 0, 0, lz};
            double casterParent[16];
            if (const Object* parent = caster->parent())
                parent->worldMatrix(casterParent);
            else
                identity(casterParent);
            double t[16], shadowWorld[16];
            multiply(world, S, t);
            multiply(t, inv, shadowWorld);
            multiply(shadowWorld, casterParent, shadowWorld);

            setLighting(false);
            setTexture(false);
            setCull(false);
            setBlend(true);
            setLineSmooth(false);
            setColor(sp.shadowColor);
            setPolygonOffset(true);
            // Equal depths pass: without a stencil, overlapping parts of the
            // silhouette darken again.
            glDepthFunc(GL_LEQUAL);
            drawShadowCaster(*caster, shadowWorld, 0);
            glDepthFunc(GL_LESS);
            setPolygonOffset(false);
        }
        if (useStencil)
            glDisable(GL_STENCIL_TEST);
    }
    if (scissored)
        glDisable(GL_SCISSOR_TEST);
}

// ====================================================================== Renderer

Renderer::Renderer() : d_(std::make_unique<Impl>()) {}

Renderer::~Renderer()
{
    if (d_->tess)
        gluDeleteTess(d_->tess);
}

std::uint64_t Renderer::frameCount() const { return d_->frame; }

void Renderer::releaseGL()
{
    for (auto& [k, list] : d_->shapes)
        glDeleteLists(list, 1);
    d_->shapes.clear();
    for (auto& [k, e] : d_->polygons)
        if (e.list)
            glDeleteLists(e.list, 1);
    d_->polygons.clear();
    for (auto& [k, t] : d_->textures)
        if (t)
            glDeleteTextures(1, &t);
    d_->textures.clear();
    for (auto& [k, t] : d_->atlasTextures)
        if (t)
            glDeleteTextures(1, &t);
    d_->atlasTextures.clear();
    d_->fonts.clear();
    d_->texts.clear();
}

void Renderer::projectionMatrix(const Camera& camera, int width, int height, double m[16])
{
    const double W = std::max(1, width), H = std::max(1, height), M = std::max(W, H);
    double F = camera.focalLength();
    if (!(F > 0))
        F = 1;
    double S = camera.sceneScale;
    if (!(S > 0) || !std::isfinite(S))
        S = 1;
    double B = camera.nearPlaneBias;
    if (!(B > 0) || !std::isfinite(B))
        B = 1;
    const double n = F * 2.0 * 96.0 / (25.4 * M) * B;
    const double r = B * W / (2.0 * S * M), t = B * H / (2.0 * S * M);
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = n / r;  // 2n / (r − l) with l = −r
    m[5] = n / t;
    m[11] = -1;
    const double D = camera.depthOfView;
    if (camera.style == CameraStyle::InfinitePerspective || !(D > 0) || !std::isfinite(D)) {
        m[10] = -1;
        m[14] = -2 * n;
    } else {
        const double f = n + D;
        m[10] = -(f + n) / (f - n);
        m[14] = -2 * f * n / (f - n);
    }
}

void Renderer::viewMatrix(const Camera& camera, double m[16])
{
    double cw[16];
    camera.worldMatrix(cw);
    double eye[3] = {cw[12], cw[13], cw[14]};
    double up[3] = {cw[4], cw[5], cw[6]};
    double f[3];
    bool aimed = false;
    if (const Object* target = camera.targetObject; target && target->scene() == camera.scene()) {
        const Vec3 c = target->absolutePosition();
        f[0] = c.x - eye[0];
        f[1] = c.y - eye[1];
        f[2] = c.z - eye[2];
        aimed = (f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) > 1e-18;
    }
    if (!aimed) {
        f[0] = cw[8];
        f[1] = cw[9];
        f[2] = cw[10];
    }
    math::normalize(f);
    math::normalize(up);
    double s[3];
    math::cross(f, up, s);
    if (s[0] * s[0] + s[1] * s[1] + s[2] * s[2] < 1e-12) {
        // Up along the line of sight: any perpendicular will do.
        double alt[3] = {std::fabs(f[0]) < 0.9 ? 1.0 : 0.0, std::fabs(f[0]) < 0.9 ? 0.0 : 1.0, 0};
        math::cross(f, alt, s);
    }
    math::normalize(s);
    double u[3];
    math::cross(s, f, u);
    m[0] = s[0]; m[4] = s[1]; m[8] = s[2];
    m[1] = u[0]; m[5] = u[1]; m[9] = u[2];
    m[2] = -f[0]; m[6] = -f[1]; m[10] = -f[2];
    m[3] = 0; m[7] = 0; m[11] = 0;
    m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
    m[15] = 1;
}

void Renderer::render(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int width,
                      int height)
{
    Impl& d = *d_;
    ++d.frame;
    d.scene = &scene;
    d.settings = &settings;
    d.width = std::max(1, width);
    d.height = std::max(1, height);
    projectionMatrix(camera, d.width, d.height, d.proj);
    viewMatrix(camera, d.view);

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    d.stencilAvailable = settings.stencil && stencilBits > 0;

    glViewport(0, 0, d.width, d.height);
    d.resetState();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(settings.background.r, settings.background.g, settings.background.b, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glStencilMask(0xFF);
    // The bound framebuffer may be larger than the frame (a shared target):
    // clear the frame's rectangle only.
    glScissor(0, 0, d.width, d.height);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
    glDisable(GL_SCISSOR_TEST);
    // Blending leaves the destination alpha alone: the picture stays opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(d.proj);
    glMatrixMode(GL_MODELVIEW);

    if (settings.lighting)
        d.setupLights(scene.root());

    double rootWorld[16];
    identity(rootWorld);
    d.shadowPlanesSeen = false;
    for (const Object* c : scene.root().children())
        d.drawObject(*c, rootWorld, 0);
    if (d.shadowPlanesSeen)
        for (const Object* c : scene.root().children())
            d.drawShadows(*c, rootWorld, 0);

    d.setVertexArray(false);
    d.setTexCoordArray(false);
    d.setTexture(false);
    d.setBlend(false);
    d.setLighting(false);
    glLoadIdentity();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    if ((d.frame & 255) == 0)
        d.prune();
}

}  // namespace scene
