#include "scene/gl/viewer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPlatformSurfaceEvent>
#include <QSurfaceFormat>

#include "scene/gl/glx_window.h"

namespace scene {

namespace {

// What all viewers of the process share: the context, the multisampled
// framebuffer and the list of viewers waiting for their frame.
struct Shared {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> spare;  // where the context rests between viewers
    std::unique_ptr<glx::Binder> glx;          // null: bind through Qt
    bool failed = false;
    bool multisampling = true;  // whether viewers that ask for samples get them
    std::string multisamplingWhy;
    std::string renderer;
    std::string surfaces;
    int viewers = 0;  // viewers alive
    std::unique_ptr<QOpenGLFramebufferObject> multisample;
    int multisampleAsked = 0;
    std::vector<Viewer*> waiting;
    bool flushPosted = false;
    QSize maxSize;  // what the context can draw; empty until asked
};

// X's window sizes are 16-bit.
constexpr int kXMaxSize = 32767;

Shared& shared()
{
    static Shared s;
    return s;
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
    const QByteArray r = QByteArray(renderer ? renderer : "").toLower();
    const bool software =
        r.contains("llvmpipe") || r.contains("softpipe") || r.contains("swrast") || r.contains("software rasterizer");
    why = software ? "software renderer; PANEL_MULTISAMPLE=1 turns it on" : "hardware renderer";
    return !software;
}

// Whether the platform is Qt's Wayland client, where child windows are
// subsurfaces.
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
    if (!c->create() || !c->makeCurrent(spare.get())) {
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
    s.surfaces = s.glx         ? "native child windows, each with a GLX drawable of its own"
                 : onWayland() ? "Wayland subsurfaces, drawn whenever the panel window is exposed"
                               : "native child windows through Qt's window surfaces";
    return s.context.get();
}

// The multisampled framebuffer, at least w × h; grows to the largest viewer
// that draws with samples and is then reused by every one of them. Null when
// the context cannot multisample a framebuffer or blit from it.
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

}  // namespace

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
    if (s.multisampling && (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() ||
                            !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())) {
        path.multisampling = false;
        path.multisamplingWhy = "the context cannot resolve a multisampled framebuffer";
    }
    return path;
}

Viewer::Viewer(Scene& scene, Camera& camera, const ViewerSettings& settings, QWindow* parent)
    : QWindow(parent), scene_(scene), camera_(camera), settings_(settings)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(windowFormat());
    ++shared().viewers;
    scene_.addListener(this);
}

Viewer::~Viewer()
{
    if (watchedTopLevel_)
        watchedTopLevel_->removeEventFilter(this);
    scene_.removeListener(this);
    unschedule();
    Shared& s = shared();
    const bool last = --s.viewers == 0;
    if (!s.context)
        return;
    // GL objects go while the shared context is current on its resting surface.
    const bool current = s.context->makeCurrent(s.spare.get());
    if (current && usedGL_)
        renderer_.releaseGL();
    releaseDrawable();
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

void Viewer::setSettings(const ViewerSettings& settings)
{
    settings_ = settings;
    schedule();
}

void Viewer::sceneChanged()
{
    if (drawing_) {
        changedWhileDrawing_ = true;
        return;
    }
    schedule();
}

void Viewer::schedule()
{
    if (scheduled_)
        return;
    Shared& s = shared();
    scheduled_ = true;
    s.waiting.push_back(this);
    if (!s.flushPosted && QCoreApplication::instance()) {
        s.flushPosted = true;
        // Every viewer that changed in this pass of the event loop draws in
        // the next one, one after another, without waiting for a frame timer.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &Viewer::drawScheduled, Qt::QueuedConnection);
    }
}

void Viewer::unschedule()
{
    if (!scheduled_)
        return;
    Shared& s = shared();
    s.waiting.erase(std::remove(s.waiting.begin(), s.waiting.end(), this), s.waiting.end());
    scheduled_ = false;
}

void Viewer::drawScheduled()
{
    Shared& s = shared();
    s.flushPosted = false;
    std::vector<Viewer*> batch;
    batch.swap(s.waiting);
    for (Viewer* v : batch) {
        v->scheduled_ = false;
        v->drawNow();
    }
}

void Viewer::exposeEvent(QExposeEvent*)
{
    if (canDraw())
        drawNow();
}

// Qt 6.4's Wayland client never reports a child window as exposed: its
// subsurface shows what is drawn into it as soon as the top-level window is on
// screen, but isExposed() stays false and its expose events say "not exposed".
// There a viewer inside another window draws whenever its top-level window is
// exposed, and draws again when the top-level is exposed anew.
bool Viewer::canDraw()
{
    if (!isVisible())
        return false;
    if (isExposed())
        return true;
    return watchedTopLevel_ && watchedTopLevel_->isExposed();
}

void Viewer::watchTopLevel()
{
    if (!parent() || !onWayland())
        return;
    QWindow* top = parent();
    while (top->parent())
        top = top->parent();
    if (watchedTopLevel_ == top)
        return;
    if (watchedTopLevel_)
        watchedTopLevel_->removeEventFilter(this);
    watchedTopLevel_ = top;
    top->installEventFilter(this);
    connect(top, &QObject::destroyed, this, [this, top] {
        if (watchedTopLevel_ == top)
            watchedTopLevel_ = nullptr;
    });
}

// A viewer marked transparent for input lets the mouse through to the window
// below; X11 does so itself, but Qt 6.4's Wayland client gives the subsurface
// the pointer anyway. Such events go on to the top-level window at the same
// place, so a right click on a viewer opens the panel's menu everywhere.
bool Viewer::forwardInput(QEvent* e)
{
    if (!(flags() & Qt::WindowTransparentForInput) || !parent())
        return false;
    QWindow* top = this;
    QPoint offset;
    while (top->parent()) {
        offset += top->position();
        top = top->parent();
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        QMouseEvent moved(m->type(), m->position() + offset, m->scenePosition() + offset, m->globalPosition(),
                          m->button(), m->buttons(), m->modifiers(), m->pointingDevice());
        QCoreApplication::sendEvent(top, &moved);
        return true;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        QWheelEvent moved(w->position() + offset, w->globalPosition(), w->pixelDelta(), w->angleDelta(), w->buttons(),
                          w->modifiers(), w->phase(), w->inverted(), w->source(), w->pointingDevice());
        QCoreApplication::sendEvent(top, &moved);
        return true;
    }
    default:
        return false;
    }
}

bool Viewer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == watchedTopLevel_ && e->type() == QEvent::Expose && watchedTopLevel_->isExposed())
        schedule();  // after the top-level has handled its own expose
    return QWindow::eventFilter(watched, e);
}

bool Viewer::event(QEvent* e)
{
    if (e->type() == QEvent::Resize)
        schedule();
    if (e->type() == QEvent::Show)
        watchTopLevel();
    if (forwardInput(e))
        return true;
    if (e->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        releaseDrawable();  // before its native window goes
    return QWindow::event(e);
}

bool Viewer::bindWindow()
{
    Shared& s = shared();
    QOpenGLContext* ctx = s.context.get();
    if (s.glx) {
        if (drawable_ && drawableFor_ != winId())
            releaseDrawable();
        if (!drawable_) {
            drawable_ = s.glx->createDrawable(winId());
            drawableFor_ = winId();
        }
        if (drawable_) {
            // Qt keeps the context current on its resting surface; the
            // context itself is bound to this window's drawable.
            if (QOpenGLContext::currentContext() != ctx && !ctx->makeCurrent(s.spare.get()))
                return false;
            return s.glx->makeCurrent(drawable_);
        }
    }
    return ctx->makeCurrent(this);
}

void Viewer::swapWindow()
{
    Shared& s = shared();
    if (drawable_ && s.glx)
        s.glx->swapBuffers(drawable_);
    else
        s.context->swapBuffers(this);
}

void Viewer::releaseDrawable()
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

void Viewer::refresh() { drawNow(); }

void Viewer::drawNow()
{
    if (drawing_ || !canDraw())
        return;
    QOpenGLContext* ctx = sharedContext();
    if (!ctx || !bindWindow())
        return;
    usedGL_ = true;
    unschedule();  // this frame shows every change so far: no second frame for them
    drawing_ = true;
    changedWhileDrawing_ = false;
    scene_.drawn(this);

    const qreal ratio = devicePixelRatio();
    const int w = std::max(1, int(width() * ratio + 0.5));
    const int h = std::max(1, int(height() * ratio + 0.5));
    QOpenGLFramebufferObject* target =
        settings_.samples > 0 && shared().multisampling ? multisampleTarget(w, h, settings_.samples) : nullptr;
    effectiveSamples_ = target ? target->format().samples() : 0;
    if (target)
        target->bind();
    else
        QOpenGLFramebufferObject::bindDefault();
    renderer_.render(scene_, camera_, settings_, w, h);
    if (target) {
        // Resolve the samples into the window.
        const QRect r(0, 0, w, h);
        QOpenGLFramebufferObject::blitFramebuffer(nullptr, r, target, r, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        QOpenGLFramebufferObject::bindDefault();
    }
    drawing_ = false;
    if (changedWhileDrawing_)
        scene_.drawn(this);  // keep later changes reaching this viewer
    ++drawCount_;
    swapWindow();
    if (frameCallback_)
        frameCallback_();
}

}  // namespace scene
