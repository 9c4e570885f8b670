// When a viewer draws, and the drawing of one frame.
//
// A change of the scene, of the settings or of the window's size puts the
// viewer on the list of viewers waiting for their frame; the first such
// change in a pass of the event loop posts one call that draws every viewer
// on the list in the next pass. An expose draws at once, as does refresh().
// A frame binds the window to the shared context (shared_context.h), draws
// into the window or the shared multisampled framebuffer, resolves that into
// the window and swaps. Whether the window can draw at all is decided in
// viewer_wayland.cpp.
#include "scene/gl/viewer.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QOpenGLFramebufferObject>
#include <QPlatformSurfaceEvent>

#include "scene/gl/shared_context.h"

namespace scene {

Viewer::Viewer(Scene& scene, Camera& camera, const ViewerSettings& settings, QWindow* parent)
    : QWindow(parent), scene_(scene), camera_(camera), settings_(settings),
      binding_(std::make_unique<WindowBinding>(*this))
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(windowFormat());
    joinSharedContext();
    scene_.addListener(this);
}

Viewer::~Viewer()
{
    if (watchedTopLevel_)
        watchedTopLevel_->removeEventFilter(this);
    scene_.removeListener(this);
    unschedule();
    leaveSharedContext(renderer_, usedGL_, *binding_);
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
        binding_->release();  // before its native window goes
    return QWindow::event(e);
}

void Viewer::refresh() { drawNow(); }

void Viewer::drawNow()
{
    if (drawing_ || !canDraw())
        return;
    QOpenGLContext* ctx = sharedContext();
    if (!ctx || !binding_->bind())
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
    renderer_.render(scene_, camera_, settings_, w, h, ratio);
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
    binding_->swap();
    if (frameCallback_)
        frameCallback_();
}

}  // namespace scene
