#include "scene/gl/renderer.h"

#include "scene/gl/renderer_private.h"

#include <cmath>

namespace scene {

namespace {

GLint glFilter(TextureFilter f)
{
    switch (f) {
    case TextureFilter::Nearest:
        return GL_NEAREST;
    case TextureFilter::Linear:
        return GL_LINEAR;
    case TextureFilter::NearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case TextureFilter::LinearMipmapNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case TextureFilter::NearestMipmapLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case TextureFilter::LinearMipmapLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

bool sameSurface(const Material& a, const Material& b)
{
    return a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular && a.emission == b.emission &&
           a.shininess == b.shininess;
}

}  // namespace

// ---------------------------------------------------------------- resources

GLuint Renderer::Impl::libraryTexture(const LibraryMaterial& lib)
{
    auto it = textures.find(lib.serial);
    if (it != textures.end())
        return it->second;
    GLuint id = 0;
    const std::shared_ptr<const Image> picture = lib.picture();
    const Image* img = picture.get();
    if (img && img->valid()) {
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
        // A grey picture is a luminance texture: a quarter of the memory of an
        // RGB one (4 bytes a texel), and the same colours in both texture
        // modes (replace and modulate take L as R, G and B).
        const bool grey = img->channels == 1;
        const GLenum format = grey ? GL_LUMINANCE : GL_RGB;
        const GLint internalFormat = grey ? GL_LUMINANCE8 : GL_RGB8;
        // Row 0 of the picture (its top) is texture row t = 0.
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, img->width, img->height, 0, format, GL_UNSIGNED_BYTE,
                     img->pixels.data());
        // The smaller levels are made by the library with the picture rather
        // than by the driver, which on a software rasteriser draws each level
        // and compiles shaders for it: about a tenth of a second at start-up.
        if (const std::shared_ptr<const std::vector<Image>> levels = lib.mipmapLevels(*img)) {
            GLint n = 1;
            for (const Image& level : *levels)
                glTexImage2D(GL_TEXTURE_2D, n++, internalFormat, level.width, level.height, 0, format, GL_UNSIGNED_BYTE,
                             level.pixels.data());
        }
        // The texture holds the pixels now: another renderer, or this one
        // after its context was lost, decodes the file again.
        lib.releasePicture();
    }
    textures.emplace(lib.serial, id);
    return id;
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
    // Widths are in logical pixels: ratio times as many device pixels.
    float w = l.lineWidth;
    if (!(w > 0))
        w = 1;
    glLineWidth(float(std::min(w, 64.0f) * pixelRatio));
    setTexCoordArray(false);
    setVertexArray(true);
    glVertexPointer(3, GL_FLOAT, sizeof(Vec3), l.nodes.data());
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(l.nodes.size()));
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

// Multiplies what the frame drew, within its rectangle or the clip
// rectangle, by the brightness: one quad of colour (b, b, b) over the whole
// viewport, blended as destination × source colour, with no depth or
// stencil test. The colour mask keeps the destination alpha. The projection
// is put back, since the viewers compare it after the frame.
void Renderer::Impl::dim()
{
    setVertexArray(false);
    setTexCoordArray(false);
    setTexture(false);
    setLighting(false);
    setAlphaTest(false);
    setCull(false);
    setPolygonOffset(false);
    setBlend(true);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    scissor(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    setColor(Color{brightness, brightness, brightness, 1});
    glRectf(-1, -1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    endScissor();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
}

// ====================================================================== Renderer

Renderer::Renderer() : d_(std::make_unique<Impl>()) {}

Renderer::~Renderer()
{
    if (d_->tess)
        gluDeleteTess(d_->tess);
}

std::uint64_t Renderer::frameCount() const { return d_->frame; }

void Renderer::setClip(int x, int y, int width, int height)
{
    d_->clipped = true;
    d_->clip[0] = x;
    d_->clip[1] = y;
    d_->clip[2] = std::max(0, width);
    d_->clip[3] = std::max(0, height);
}

void Renderer::clearClip() { d_->clipped = false; }

void Renderer::setBrightness(float level) { d_->brightness = std::isnan(level) ? 1.0f : std::clamp(level, 0.0f, 1.0f); }

float Renderer::brightness() const { return d_->brightness; }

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

void Renderer::projectionMatrix(const Camera& camera, double width, double height, double m[16])
{
    const auto positive = [](double v) { return v > 0 && std::isfinite(v) ? v : 1.0; };
    const double W = positive(width), H = positive(height), M = std::max(W, H);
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
    m[0] = s[0];
    m[4] = s[1];
    m[8] = s[2];
    m[1] = u[0];
    m[5] = u[1];
    m[9] = u[2];
    m[2] = -f[0];
    m[6] = -f[1];
    m[10] = -f[2];
    m[3] = 0;
    m[7] = 0;
    m[11] = 0;
    m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
    m[15] = 1;
}

void Renderer::render(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int width, int height,
                      double pixelRatio)
{
    Impl& d = *d_;
    ++d.frame;
    d.scene = &scene;
    d.settings = &settings;
    d.width = std::max(1, width);
    d.height = std::max(1, height);
    d.pixelRatio = pixelRatio > 0 && std::isfinite(pixelRatio) ? pixelRatio : 1.0;
    // A scene unit covers as many logical pixels at every ratio, so ratio
    // times as many device pixels: the projection of the logical size.
    projectionMatrix(camera, d.width / d.pixelRatio, d.height / d.pixelRatio, d.proj);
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
    // A clip rectangle stays the scissor box for the whole frame.
    d.scissor(0, 0, d.width, d.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
    d.endScissor();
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
    if (d.brightness < 1)
        d.dim();

    d.setVertexArray(false);
    d.setTexCoordArray(false);
    d.setTexture(false);
    d.setBlend(false);
    d.setLighting(false);
    glLoadIdentity();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    if ((d.frame & 255) == 0)
        d.prune();
}

}  // namespace scene
