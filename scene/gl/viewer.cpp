#include "scene/gl/viewer.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace scene {

namespace {
QSurfaceFormat formatFor(const ViewerSettings& s)
{
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    fmt.setVersion(2, 1);
    fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    fmt.setDepthBufferSize(s.depthBits > 0 ? s.depthBits : 24);
    fmt.setStencilBufferSize(s.stencil ? 8 : 0);
    fmt.setSamples(s.samples > 0 ? s.samples : -1);
    // One thread draws every viewer: never wait for the display's refresh.
    fmt.setSwapInterval(0);
    return fmt;
}
}  // namespace

Viewer::Viewer(Scene& scene, Camera& camera, const ViewerSettings& settings, QWindow* parent)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate, parent), scene_(scene), camera_(camera),
      settings_(settings)
{
    setFormat(formatFor(settings_));
    scene_.addListener(this);
    // A painted frame is finished once it has been swapped to the window (a
    // software renderer draws its pixels at the swap).
    connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
        if (frameCallback_)
            frameCallback_();
    });
}

Viewer::~Viewer()
{
    scene_.removeListener(this);
    if (isValid() && handle()) {
        makeCurrent();
        if (QOpenGLContext::currentContext() == context())
            renderer_.releaseGL();
        doneCurrent();
    }
}

void Viewer::setSettings(const ViewerSettings& settings)
{
    settings_ = settings;
    if (!isValid())
        setFormat(formatFor(settings_));
    update();
}

void Viewer::sceneChanged()
{
    if (drawing_) {
        changedWhileDrawing_ = true;
        return;
    }
    update();  // coalesced into one paint at the next event processing
}

void Viewer::drawFrame()
{
    drawing_ = true;
    changedWhileDrawing_ = false;
    scene_.drawn(this);
    const qreal ratio = devicePixelRatio();
    renderer_.render(scene_, camera_, settings_, int(width() * ratio + 0.5), int(height() * ratio + 0.5));
    drawing_ = false;
    if (changedWhileDrawing_)
        scene_.drawn(this);  // keep later changes reaching this viewer
    ++drawCount_;
}

void Viewer::paintGL()
{
    drawFrame();
}

void Viewer::refresh()
{
    if (drawing_ || !isVisible() || !isExposed())
        return;
    if (!isValid()) {
        // No context yet: the first paint comes with the first expose.
        update();
        return;
    }
    makeCurrent();
    if (QOpenGLContext::currentContext() != context())
        return;
    drawFrame();
    context()->swapBuffers(this);
    if (frameCallback_)
        frameCallback_();
}

}  // namespace scene
