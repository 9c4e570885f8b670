#include "scene/gl/shared_context.h"

#include <cstdio>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QWindow>

#include "common/x_limits.h"
#include "scene/gl/glx_window.h"
#include "scene/gl/renderer.h"
#include "scene/gl/viewer.h"

namespace scene {

namespace {

// Whether the OpenGL renderer (GL_RENDERER) is one of Mesa's software
// rasterisers: llvmpipe, softpipe or swrast.
bool isSoftwareRasteriser(const char* renderer)
{
    const QByteArray r = QByteArray(renderer ? renderer : "").toLower();
    return r.contains("llvmpipe") || r.contains("softpipe") || r.contains("swrast") ||
           r.contains("software rasterizer");
}

// A software rasteriser has no cheap multisampling: Mesa's llvmpipe offers
// 4 samples only (for 2 asked) and doubles the panel's CPU time with them.
// There the viewers draw without samples, unless PANEL_MULTISAMPLE=1 asks for
// them anyway; PANEL_MULTISAMPLE=0 turns them off on any renderer. `why` says
// which of these decided.
bool multisamplingWanted(const char* renderer, std::string& why)
{
    const QByteArray choice = qgetenv("PANEL_MULTISAMPLE");
    if (choice == "1") {
        why = "PANEL_MULTISAMPLE=1";
        return true;
    }
    if (choice == "0") {
        why = "PANEL_MULTISAMPLE=0";
        return false;
    }
    const bool software = isSoftwareRasteriser(renderer);
    why = software ? "software renderer; PANEL_MULTISAMPLE=1 turns it on" : "hardware renderer";
    return !software;
}

// Viewers draw only what changed and show it with GLX_MESA_copy_sub_buffer
// where the window keeps its back buffer from frame to frame: a GLX drawable
// of its own on a software rasteriser, whose back buffer is the process's own
// memory. PANEL_PARTIAL_FRAMES=1 asks for it on any renderer with the
// extension, PANEL_PARTIAL_FRAMES=0 draws whole frames everywhere. `why` says
// which of these decided.
bool partialFramesWanted(const char* renderer, const glx::Binder* glx, std::string& why)
{
    const QByteArray choice = qgetenv("PANEL_PARTIAL_FRAMES");
    if (choice == "0") {
        why = "PANEL_PARTIAL_FRAMES=0";
        return false;
    }
    if (!glx) {
        why = "no GLX drawables";
        return false;
    }
    if (!glx->canCopySubBuffer()) {
        why = "no GLX_MESA_copy_sub_buffer";
        return false;
    }
    if (choice == "1") {
        why = "PANEL_PARTIAL_FRAMES=1";
        return true;
    }
    const bool software = isSoftwareRasteriser(renderer);
    why = software ? "software renderer; PANEL_PARTIAL_FRAMES=0 turns it off"
                   : "hardware renderer; PANEL_PARTIAL_FRAMES=1 turns it on";
    return software;
}

}  // namespace

Shared& shared()
{
    static Shared s;
    return s;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QOpenGLContext* sharedContext()
{
    Shared& s = shared();
    if (s.context || s.failed)
        return s.context.get();
    auto c = std::make_unique<QOpenGLContext>();
    c->setFormat(Viewer::windowFormat());
    auto spare = std::make_unique<QOffscreenSurface>();
    spare->setFormat(Viewer::windowFormat());
    spare->create();
    const bool made = c->create() && c->makeCurrent(spare.get());
    s.preload.reset();
    if (!made) {
        s.failed = true;
        std::fprintf(stderr, "panel: no OpenGL context; the viewers stay empty\n");
        return nullptr;
    }
    s.glx = glx::Binder::forContext(*c);
    const auto* renderer = reinterpret_cast<const char*>(c->functions()->glGetString(GL_RENDERER));
    s.renderer = renderer ? renderer : "";
    s.multisampling = multisamplingWanted(renderer, s.multisamplingWhy);
    s.context = std::move(c);
    s.spare = std::move(spare);
    s.partialFrames = partialFramesWanted(renderer, s.glx.get(), s.partialFramesWhy);
    s.surfaces = s.glx         ? "native child windows, each with a GLX drawable of its own"
                 : onWayland() ? "Wayland subsurfaces, drawn whenever the panel window is exposed"
                               : "native child windows through Qt's window surfaces";
    if (s.glx)
        s.surfaces += s.partialFrames ? ", redrawn and shown where they changed (" + s.partialFramesWhy + ")"
                                      : ", drawn whole (" + s.partialFramesWhy + ")";
    if (s.glx && s.partialFrames)
        s.surfaces +=
            s.glx->sendsRectangles() ? ", sent with XPutImage (PANEL_PRESENT_COPY=1: Mesa's copy)" : ", copied by Mesa";
    return s.context.get();
}

QOpenGLFramebufferObject* multisampleTarget(int w, int h, int samples)
{
    Shared& s = shared();
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() ||
        !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        return nullptr;
    QOpenGLFramebufferObject* f = s.multisample.get();
    if (!f || f->width() < w || f->height() < h || s.multisampleAsked != samples) {
        QSize size(w, h);
        if (f && s.multisampleAsked == samples)
            size = size.expandedTo(f->size());
        s.multisample.reset();
        QOpenGLFramebufferObjectFormat fmt;
        fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fmt.setSamples(samples);
        auto made = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
        if (!made->isValid())
            return nullptr;
        s.multisample = std::move(made);
        s.multisampleAsked = samples;
    }
    return s.multisample.get();
}

QSize Viewer::maxSize()
{
    Shared& s = shared();
    if (!s.maxSize.isEmpty())
        return s.maxSize;
    QSize limit(kXMaxSize, kXMaxSize);
    QOpenGLContext* ctx = sharedContext();
    if (!ctx)
        return limit;  // nothing is drawn: only X's limit holds
    if (QOpenGLContext::currentContext() != ctx && !ctx->makeCurrent(s.spare.get()))
        return limit;
    QOpenGLFunctions* f = ctx->functions();
    GLint viewport[2] = {0, 0};
    f->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    if (viewport[0] > 0 && viewport[1] > 0)
        limit = limit.boundedTo(QSize(viewport[0], viewport[1]));
    if (QOpenGLFramebufferObject::hasOpenGLFramebufferObjects()) {
        // Viewers that ask for samples draw into a framebuffer of their size.
        GLint renderbuffer = 0;
        f->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        if (renderbuffer > 0)
            limit = limit.boundedTo(QSize(renderbuffer, renderbuffer));
    }
    s.maxSize = limit;
    return limit;
}

bool Viewer::rasteriseOnDrawingThread(const QString& platform, const QByteArray& xcbGlIntegration,
                                      const QByteArray& partialFramesChoice)
{
    return platform.startsWith(QLatin1String("xcb")) && xcbGlIntegration != "xcb_egl" && partialFramesChoice != "0";
}

void Viewer::prepareDriverEnvironment()
{
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS") &&
        rasteriseOnDrawingThread(QGuiApplication::platformName(), qgetenv("QT_XCB_GL_INTEGRATION"),
                                 qgetenv("PANEL_PARTIAL_FRAMES")))
        qputenv("LP_NUM_THREADS", "0");
    // The driver reads the environment when it loads: only now may it.
    Shared& s = shared();
    if (!s.context && !s.failed && !s.preload)
        s.preload = glx::DriverPreload::forApplication();
}

QSurfaceFormat Viewer::windowFormat()
{
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    fmt.setVersion(2, 1);
    fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    fmt.setRedBufferSize(8);
    fmt.setGreenBufferSize(8);
    fmt.setBlueBufferSize(8);
    fmt.setDepthBufferSize(24);
    fmt.setStencilBufferSize(8);
    // One thread draws every viewer: never wait for the display's refresh.
    fmt.setSwapInterval(0);
    return fmt;
}

DrawingPath Viewer::drawingPath()
{
    DrawingPath path;
    if (!sharedContext()) {
        path.multisamplingWhy = "no OpenGL context";
        return path;
    }
    Shared& s = shared();
    if (QOpenGLContext::currentContext() != s.context.get() && !s.context->makeCurrent(s.spare.get())) {
        path.multisamplingWhy = "no OpenGL context";
        return path;
    }
    path.context = true;
    path.glxDrawables = s.glx != nullptr;
    path.renderer = s.renderer;
    path.surfaces = s.surfaces;
    path.multisampling = s.multisampling;
    path.multisamplingWhy = s.multisamplingWhy;
    path.partialFrames = s.partialFrames;
    path.partialFramesWhy = s.partialFramesWhy;
    if (s.multisampling && (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() ||
                            !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())) {
        path.multisampling = false;
        path.multisamplingWhy = "the context cannot resolve a multisampled framebuffer";
    }
    return path;
}

bool WindowBinding::bind()
{
    Shared& s = shared();
    QOpenGLContext* ctx = s.context.get();
    if (s.glx) {
        if (drawable_ && drawableFor_ != window_.winId())
            release();
        if (!drawable_) {
            drawable_ = s.glx->createDrawable(window_.winId());
            drawableFor_ = window_.winId();
            ++generation_;
        }
        if (drawable_) {
            // Qt keeps the context current on its resting surface; the
            // context itself is bound to this window's drawable.
            if (QOpenGLContext::currentContext() != ctx && !ctx->makeCurrent(s.spare.get()))
                return false;
            return s.glx->makeCurrent(drawable_);
        }
    }
    return ctx->makeCurrent(&window_);
}

void WindowBinding::swap()
{
    Shared& s = shared();
    if (drawable_ && s.glx)
        s.glx->swapBuffers(drawable_);
    else
        s.context->swapBuffers(&window_);
}

bool WindowBinding::canPresentParts() const
{
    const Shared& s = shared();
    return drawable_ && s.glx && s.partialFrames;
}

void WindowBinding::present(const std::vector<PixelRect>& rects)
{
    Shared& s = shared();
    if (!canPresentParts())
        return;
    for (const PixelRect& r : rects)
        s.glx->copySubBuffer(drawable_, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

void WindowBinding::release()
{
    Shared& s = shared();
    if (!drawable_ || !s.glx)
        return;
    if (s.glx->isCurrent(drawable_))
        s.context->makeCurrent(s.spare.get());
    s.glx->destroyDrawable(drawable_);
    drawable_ = 0;
    drawableFor_ = 0;
}

void joinSharedContext() { ++shared().viewers; }

void leaveSharedContext(Renderer& renderer, bool usedGL, WindowBinding& binding)
{
    Shared& s = shared();
    const bool last = --s.viewers == 0;
    if (!s.context)
        return;
    // GL objects go while the shared context is current on its resting surface.
    const bool current = s.context->makeCurrent(s.spare.get());
    if (current && usedGL)
        renderer.releaseGL();
    binding.release();
    if (!last)
        return;
    if (current) {
        s.multisample.reset();
        s.context->doneCurrent();
    } else {
        (void)s.multisample.release();  // its context is unusable: leave it to the process
    }
    s.glx.reset();
    s.context.reset();
    s.spare.reset();
    s.multisampleAsked = 0;
}

}  // namespace scene
