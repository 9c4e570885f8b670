/*
 * Draws scenes into a framebuffer object on a hidden context and reads the pixels back as an
 * image. A frame goes through prepare, which makes the context current and fits the framebuffer to
 * the frame, then the renderer, and then, for render alone, a read-back. The framebuffers and the
 * renderer's cached textures and display lists last from frame to frame and belong to this one
 * context, so it has to be current whenever they are used or freed.
 */
#include "scene/gl/offscreen.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include "scene/gl/renderer.h"

namespace scene {

struct OffscreenRenderer::Impl {
    // Held by pointer so that the destructor can let go of the surface and context without running
    // their destructors.
    std::unique_ptr<QOffscreenSurface> surfaceOwner = std::make_unique<QOffscreenSurface>();
    std::unique_ptr<QOpenGLContext> contextOwner = std::make_unique<QOpenGLContext>();
    QOffscreenSurface& surface = *surfaceOwner;
    QOpenGLContext& context = *contextOwner;
    bool valid = false;
    std::unique_ptr<QOpenGLFramebufferObject> target;    // what the frame is drawn into
    std::unique_ptr<QOpenGLFramebufferObject> resolved;  // single-sampled copy of a multisampled target
    // The count asked for, not the one the driver granted: comparing with a granted count that
    // differs would rebuild the framebuffers at every frame.
    int samples = -1;
    Renderer renderer;

    bool prepare(const ViewerSettings& settings, int w, int h)
    {
        if (!valid || !context.makeCurrent(&surface))
            return false;
        const int wantSamples = std::max(0, settings.samples);
        const QSize size(std::max(1, w), std::max(1, h));
        if (!target || target->size() != size || samples != wantSamples) {
            target.reset();
            resolved.reset();
            QOpenGLFramebufferObjectFormat fmt;
            fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            fmt.setSamples(wantSamples);
            target = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
            if (wantSamples > 0) {
                QOpenGLFramebufferObjectFormat plain;
                plain.setAttachment(QOpenGLFramebufferObject::NoAttachment);
                resolved = std::make_unique<QOpenGLFramebufferObject>(size, plain);
            }
            samples = wantSamples;
        }
        // Leaves the target bound, since the renderer draws into whatever framebuffer is bound.
        return target->isValid() && target->bind();
    }
};

OffscreenRenderer::OffscreenRenderer() : d_(std::make_unique<Impl>())
{
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    // The renderer relies on display lists and the fixed-function matrix stack, which a core
    // profile lacks.
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    fmt.setVersion(2, 1);
    fmt.setDepthBufferSize(24);
    fmt.setStencilBufferSize(8);
    d_->context.setFormat(fmt);
    d_->surface.setFormat(fmt);
    d_->surface.create();
    d_->valid = d_->surface.isValid() && d_->context.create();
}

OffscreenRenderer::~OffscreenRenderer()
{
    if (!QGuiApplication::instance()) {
        // Destroyed after the application object (a static at exit): the
        // platform's GL objects are gone already; leave ours to the process.
        (void)d_->target.release();
        (void)d_->resolved.release();
        (void)d_->surfaceOwner.release();
        (void)d_->contextOwner.release();
        return;
    }
    if (d_->valid && d_->context.makeCurrent(&d_->surface)) {
        // Deleting lists, textures and framebuffers needs their context current, so this comes
        // before doneCurrent.
        d_->renderer.releaseGL();
        d_->target.reset();
        d_->resolved.reset();
        d_->context.doneCurrent();
    }
}

bool OffscreenRenderer::isValid() const { return d_->valid; }

bool OffscreenRenderer::draw(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int w, int h,
                             double pixelRatio)
{
    // Written as a negation so that NaN also falls back to 1.
    if (!(pixelRatio > 0) || !std::isfinite(pixelRatio))
        pixelRatio = 1;
    // Device pixels as a window has them: the logical size times the ratio,
    // rounded.
    const auto device = [&](int logical) { return int(std::clamp(std::lround(logical * pixelRatio), 1L, 32767L)); };
    if (!d_->prepare(settings, device(w), device(h)))
        return false;
    d_->renderer.render(scene, camera, settings, d_->target->width(), d_->target->height(), pixelRatio);
    return true;
}

void OffscreenRenderer::finish()
{
    // Another context may have become current since draw.
    if (d_->valid && d_->context.makeCurrent(&d_->surface))
        d_->context.functions()->glFinish();
}

QImage OffscreenRenderer::render(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int w, int h,
                                 double pixelRatio)
{
    if (!draw(scene, camera, settings, w, h, pixelRatio))
        return {};
    QImage img;
    // Samples have to be merged into single pixels before they can be read; such a blit needs
    // source and destination rectangles of equal size.
    if (d_->resolved) {
        const QRect r(QPoint(0, 0), d_->target->size());
        QOpenGLFramebufferObject::blitFramebuffer(d_->resolved.get(), r, d_->target.get(), r, GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
        // True flips the rows, as OpenGL's start at the bottom.
        img = d_->resolved->toImage(true);
    } else {
        img = d_->target->toImage(true);
    }
    d_->target->bindDefault();
    return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace scene
