// When a viewer draws, and the drawing of one frame.
//
// A change of the scene, of the settings or of the window's size puts the
// viewer on the list of viewers waiting for their frame; the first such
// change in a pass of the event loop posts one call that draws every viewer
// on the list in the next pass. An expose draws at once, as does refresh().
// A frame binds the window to the shared context (shared_context.h), draws
// into the window or the shared multisampled framebuffer, resolves that into
// the window and shows it: the whole frame, or where the window keeps its
// back buffer, only the rectangles that changed since the last frame, drawn
// each with the renderer confined to it. Whether the window can draw at all
// is decided in viewer_wayland.cpp.
#include "scene/gl/viewer.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QOpenGLFramebufferObject>
#include <QPlatformSurfaceEvent>
#include <QScreen>

#include "scene/gl/bitmap_font.h"
#include "scene/gl/shared_context.h"

namespace scene {

namespace {

// The rectangle of its plane that a flat text covers, laid out as the
// renderer lays it out (alignment and layout about its position, one unit per
// font pixel), with a margin of a quarter of its cell for the edges of
// smoothed glyphs.
bool flatTextExtent(const FlatText& t, float box[4])
{
    if (!t.font || t.text().empty())
        return false;
    const std::shared_ptr<const GlyphAtlas> atlas = glyphAtlas(t.font->name, t.font->pixelHeight);
    if (!atlas)
        return false;
    const int width = atlas->textWidth(t.text());
    const int cell = atlas->cellHeight();
    float x = 0, y = 0;
    if (t.alignment == TextAlignment::Center)
        x = -width / 2.0f;
    else if (t.alignment == TextAlignment::Right)
        x = float(-width);
    if (t.layout == TextLayout::Center)
        y = cell / 2.0f;
    else if (t.layout == TextLayout::Bottom)
        y = float(cell);
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::size_t i = 0; i < t.text().size();) {
        const GlyphAtlas::Glyph& g = atlas->glyph(nextCodePoint(t.text(), i));
        const float l = x + g.left, r = x + g.right, top = y + g.top, bot = y + g.bottom;
        x0 = any ? std::min(x0, std::min(l, r)) : std::min(l, r);
        x1 = any ? std::max(x1, std::max(l, r)) : std::max(l, r);
        y0 = any ? std::min(y0, std::min(top, bot)) : std::min(top, bot);
        y1 = any ? std::max(y1, std::max(top, bot)) : std::max(top, bot);
        any = true;
        x += g.advance;
    }
    if (!any)
        return false;
    const float margin = std::max(1.0f, cell / 4.0f);
    box[0] = x0 - margin;
    box[1] = y0 - margin;
    box[2] = x1 + margin;
    box[3] = y1 + margin;
    return true;
}

// Past this share of the window, a whole frame costs no more than the
// changed rectangles.
constexpr double kWholeFrameShare = 0.6;

}  // namespace

Viewer::Viewer(Scene& scene, Camera& camera, const ViewerSettings& settings, QWindow* parent)
    : QWindow(parent), scene_(scene), camera_(camera), settings_(settings),
      binding_(std::make_unique<WindowBinding>(*this)), damage_(flatTextExtent)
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
    wholeFrameDue_ = true;
    schedule();
}

void Viewer::setBrightness(float level)
{
    const float before = renderer_.brightness();
    renderer_.setBrightness(level);
    if (renderer_.brightness() == before)
        return;
    // What the window shows outside any changed rectangle is at the old level.
    wholeFrameDue_ = true;
    schedule();
}

void Viewer::setWholeFrames(bool whole)
{
    wholeFrames_ = whole;
    wholeFrameDue_ = true;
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
    wholeFrameDue_ = true;
    if (canDraw())
        drawNow();
}

bool Viewer::event(QEvent* e)
{
    if (e->type() == QEvent::Resize) {
        wholeFrameDue_ = true;
        schedule();
    }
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

void Viewer::refreshStep()
{
    const QScreen* sc = screen();
    const double hz = sc && sc->refreshRate() >= 1 ? std::clamp(double(sc->refreshRate()), 24.0, 480.0) : 60.0;
    const qint64 halfRefreshNs = qint64(0.5e9 / hz);
    if (scheduled_ && sinceLastFrame_.isValid() && sinceLastFrame_.nsecsElapsed() < halfRefreshNs)
        return;
    drawNow();
}

FrameView Viewer::frameView(int w, int h, const double view[16]) const
{
    FrameView f;
    f.scene = &scene_;
    f.camera = &camera_;
    f.projection = projection_;
    f.view = view;
    f.width = w;
    f.height = h;
    f.pixelScale = devicePixelRatio();
    return f;
}

bool Viewer::changedRects(int w, int h, std::vector<PixelRect>& rects)
{
    if (wholeFrames_ || wholeFrameDue_ || !binding_->canPresentParts() || binding_->generation() != drawnGeneration_)
        return false;
    double view[16];
    Renderer::viewMatrix(camera_, view);
    if (!damage_.changes(frameView(w, h, view), rects))
        return false;
    long long area = 0;
    for (const PixelRect& r : rects)
        area += r.area();
    return area <= kWholeFrameShare * double(w) * double(h);
}

void Viewer::recordWholeFrame(int w, int h)
{
    wholeFrameDue_ = false;
    drawnGeneration_ = binding_->generation();
    if (!binding_->canPresentParts()) {
        damage_.forget();
        return;
    }
    // The renderer leaves its projection loaded: the next frames compare
    // their bounds through it.
    glGetDoublev(GL_PROJECTION_MATRIX, projection_);
    Renderer::viewMatrix(camera_, view_);
    damage_.wholeFrame(frameView(w, h, view_));
}

void Viewer::drawNow()
{
    if (drawing_ || !canDraw())
        return;
    const qreal ratio = devicePixelRatio();
    const int w = std::max(1, int(width() * ratio + 0.5));
    const int h = std::max(1, int(height() * ratio + 0.5));
    // Mesa's software drawables learn their window's new size only on a
    // swap; copying parts never tells them, and a copy larger than the old
    // buffers shows nothing. A frame of another size (a resize, another
    // device-pixel ratio) gets a new drawable, which has the window's size.
    if (binding_->canPresentParts() && (w != drawableWidth_ || h != drawableHeight_))
        binding_->release();
    QOpenGLContext* ctx = sharedContext();
    if (!ctx || !binding_->bind())
        return;
    drawableWidth_ = w;
    drawableHeight_ = h;
    usedGL_ = true;
    unschedule();  // this frame shows every change so far: no second frame for them
    drawing_ = true;
    changedWhileDrawing_ = false;
    scene_.drawn(this);

    QOpenGLFramebufferObject* target =
        settings_.samples > 0 && shared().multisampling ? multisampleTarget(w, h, settings_.samples) : nullptr;
    effectiveSamples_ = target ? target->format().samples() : 0;
    if (target)
        target->bind();
    else
        QOpenGLFramebufferObject::bindDefault();

    // A viewer that draws with samples resolves the shared framebuffer,
    // which holds no earlier frame of its own: its frames are whole.
    std::vector<PixelRect> rects;
    bool whole = target || !changedRects(w, h, rects);
    if (!whole) {
        for (const PixelRect& r : rects) {
            renderer_.setClip(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            renderer_.render(scene_, camera_, settings_, w, h, ratio);
        }
        renderer_.clearClip();
        if (!rects.empty()) {
            // The bounds were found through the last frame's projection: if
            // the renderer drew with another one, they may be wrong.
            double drawnWith[16];
            glGetDoublev(GL_PROJECTION_MATRIX, drawnWith);
            whole = !std::equal(drawnWith, drawnWith + 16, projection_);
        }
    }
    if (whole) {
        renderer_.render(scene_, camera_, settings_, w, h, ratio);
        rects.assign(1, PixelRect{0, 0, w, h});
        recordWholeFrame(w, h);
    }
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
    lastFrameWhole_ = whole;
    lastFrameRects_.clear();
    if (!whole)
        for (const PixelRect& r : rects)
            lastFrameRects_.push_back(QRect(r.x0, h - r.y1, r.x1 - r.x0, r.y1 - r.y0));
    // Where the window keeps its back buffer, a whole frame is shown as a
    // rectangle too, so that the buffer keeps it for the next frames.
    if (binding_->canPresentParts())
        binding_->present(rects);
    else
        binding_->swap();
    sinceLastFrame_.start();
    if (frameCallback_)
        frameCallback_();
}

}  // namespace scene
