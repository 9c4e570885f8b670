// When a viewer can draw, and where its input goes, on Qt 6.4's Wayland client.
//
// Qt 6.4's Wayland client never reports a child window as exposed: its
// subsurface shows what is drawn into it as soon as the top-level window is on
// screen, but isExposed() stays false and its expose events say "not exposed".
// There a viewer inside another window draws whenever its top-level window is
// exposed, and draws again when the top-level is exposed anew. Elsewhere a
// viewer draws while it is shown and exposed.
//
// The same client gives a viewer the pointer although it is marked transparent
// for input; the viewer passes such events on to its top-level window.
#include "scene/gl/viewer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "scene/gl/shared_context.h"

namespace scene {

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

}  // namespace scene
