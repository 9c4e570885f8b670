// A native OpenGL child window that shows one scene through one camera.
// viewer.cpp decides when it draws and draws a frame; shared_context.h holds
// the one context of all viewers and binds a window to it; viewer_wayland.cpp
// holds what Qt's Wayland client needs (when a window can draw, its input).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QRect>
#include <QWindow>

#include "scene/damage.h"
#include "scene/gl/renderer.h"
#include "scene/viewer_settings.h"
#include "scene/model.h"

namespace scene {

class WindowBinding;

// How the viewers of this process draw, for the start-up message.
struct DrawingPath {
    bool context = false;        // an OpenGL context could be made
    bool glxDrawables = false;   // each window has its own GLX drawable; false: Qt binds the windows
    bool multisampling = false;  // viewers that ask for samples get them
    std::string renderer;        // the OpenGL renderer's name
    std::string surfaces;        // what the viewers draw into (GLX drawables, Qt's surfaces, Wayland subsurfaces)
    std::string multisamplingWhy;
    bool partialFrames = false;  // viewers draw and show only the rectangles that changed
    std::string partialFramesWhy;
};

// Draws its scene only when the scene changed (one coalesced frame as soon as
// the event loop runs again), when the window system asks for it (expose), or
// at once through refresh(). Draws nothing while hidden or not exposed. The
// scene and camera must outlive the viewer. The panel embeds it with
// QWidget::createWindowContainer.
//
// Where the window keeps its back buffer from frame to frame (drawingPath():
// partialFrames), a frame after a change draws and shows only the rectangles
// where the picture changed: the old and new screen bounds of every object
// that moved, appeared, changed or went, shadows included (damage.h). Inside
// them the pixels are those of a whole frame. A frame is whole after an
// expose, a resize, new settings or a new brightness, when the camera or a
// light moved, when an object joined or left the scene, when the changed
// rectangles cover most of the window, for a viewer that draws with samples,
// and where the driver cannot show a part of a frame (Qt's window surfaces,
// Wayland, EGL).
//
// Every viewer of the process draws with one OpenGL context (compatibility
// profile 2.1): one set of compiled shaders and one rasteriser for all of
// them. All viewer windows share one format (double buffered, depth 24,
// stencil 8, single sample); a viewer that asks for samples draws into one
// multisampled framebuffer shared by all viewers and resolves it into its
// window. On a software rasteriser viewers draw without samples unless the
// environment variable PANEL_MULTISAMPLE=1 asks for them (=0: never). On X11
// each window gets its own GLX drawable, so that its buffers survive while
// the context draws the other viewers. On Wayland a viewer inside another
// window is a subsurface that Qt 6.4 never reports as exposed, though what is
// drawn into it shows: there it draws whenever its top-level window is
// exposed. drawingPath() tells which of these ways the viewers take.
class Viewer : public QWindow, public SceneListener {
    Q_OBJECT
public:
    Viewer(Scene& scene, Camera& camera, const ViewerSettings& settings, QWindow* parent = nullptr);
    ~Viewer() override;

    Scene& scene() const { return scene_; }
    Camera& camera() const { return camera_; }
    const ViewerSettings& settings() const { return settings_; }
    // Every setting applies from the next frame.
    void setSettings(const ViewerSettings& settings);

    // The brightness of its frames (0 … 1, Renderer::setBrightness): a change
    // asks for one whole frame; the same level again asks for nothing.
    void setBrightness(float level);
    float brightness() const { return renderer_.brightness(); }

    // Draws at once (before returning) when the window is shown and exposed;
    // otherwise draws nothing.
    void refresh();

    // One step of an animation drawn at once (the altimeter's drums): as
    // refresh(), except when a frame for a change is already asked for and
    // this viewer finished its last frame less than half a display refresh
    // ago. That frame and this one would then reach the screen within one
    // refresh, where the eye cannot tell them apart: the step is left to the
    // frame asked for, which shows where the animation ends. Where frames
    // wait for the display (vertical sync), steps are never that close and
    // every one is drawn.
    void refreshStep();

    // SceneListener: asks for one frame as soon as the event loop runs again;
    // a change made while this viewer draws asks for the frame after it.
    void sceneChanged() override;

    // Frames drawn so far, and a function called after each finished frame
    // (for tests and benchmarks).
    std::uint64_t drawCount() const { return drawCount_; }
    void setFrameCallback(std::function<void()> callback) { frameCallback_ = std::move(callback); }

    // The samples the last frame really had (0: drawn without samples).
    int effectiveSamples() const { return effectiveSamples_; }

    // Draws every frame whole, even where the changed parts alone could be
    // drawn (for comparisons).
    void setWholeFrames(bool whole);
    // What the last frame drew: the whole window, or these rectangles of
    // device pixels (x, y from the window's top-left corner); none when
    // nothing that shows had changed.
    bool lastFrameWhole() const { return lastFrameWhole_; }
    const std::vector<QRect>& lastFrameRects() const { return lastFrameRects_; }

    // The format of every viewer window and of the shared context.
    static QSurfaceFormat windowFormat();

    // Settings the OpenGL driver reads from the environment when it loads:
    // call once the application object is made (the window system is known)
    // and before any window or context. Where the viewers draw in parts (X11
    // through GLX), Mesa's software renderer rasterises on the drawing thread
    // itself (LP_NUM_THREADS=0) unless the environment says otherwise: it
    // would wake a thread per core for each frame, and those frames are
    // mostly small rectangles, which the wake-ups cost more than the threads
    // save (a third of the panel's CPU in the demo flight). Whole frames
    // (Wayland, Qt's EGL path, PANEL_PARTIAL_FRAMES=0) keep its threads:
    // there one thread took more CPU, not less.
    // On X11 it then starts loading the driver on a thread of its own
    // (glx::DriverPreload), which the shared context waits for.
    static void prepareDriverEnvironment();
    // The choice above, from Qt's platform name and the environment's
    // QT_XCB_GL_INTEGRATION and PANEL_PARTIAL_FRAMES.
    static bool rasteriseOnDrawingThread(const QString& platform, const QByteArray& xcbGlIntegration,
                                         const QByteArray& partialFramesChoice);

    // How the viewers draw; makes the shared context if no viewer has drawn
    // yet (needs the application object).
    static DrawingPath drawingPath();

    // The largest viewer the display can draw: the OpenGL driver's maximum
    // viewport and renderbuffer size, and X's 32767 × 32767. Makes the shared
    // context if there is none yet; without one, X's limit alone.
    static QSize maxSize();

protected:
    void exposeEvent(QExposeEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // When to draw, and one frame (viewer.cpp).
    void schedule();
    void unschedule();
    void drawNow();
    static void drawScheduled();
    // The rectangles of a frame of w × h device pixels that differ from the
    // window's last frame; false when the frame must be whole.
    bool changedRects(int w, int h, std::vector<PixelRect>& rects);
    void recordWholeFrame(int w, int h);
    FrameView frameView(int w, int h, const double view[16]) const;
    // Whether the window can draw, and input on Qt's Wayland client
    // (viewer_wayland.cpp).
    bool canDraw();
    void watchTopLevel();
    bool forwardInput(QEvent* e);

    Scene& scene_;
    Camera& camera_;
    ViewerSettings settings_;
    Renderer renderer_;
    std::unique_ptr<WindowBinding> binding_;  // how the window is bound to the shared context
    bool drawing_ = false;
    bool changedWhileDrawing_ = false;
    bool scheduled_ = false;
    bool usedGL_ = false;
    int effectiveSamples_ = 0;
    DamageTracker damage_;
    double projection_[16] = {};  // what the last frame was drawn with
    double view_[16] = {};
    bool wholeFrameDue_ = true;     // expose, resize, new settings: the next frame is whole
    bool wholeFrames_ = false;      // setWholeFrames
    unsigned drawnGeneration_ = 0;  // the window drawable the last frame went to
    int drawableWidth_ = 0;         // device pixels of the last frame's drawable
    int drawableHeight_ = 0;
    bool lastFrameWhole_ = true;
    std::vector<QRect> lastFrameRects_;
    std::uint64_t drawCount_ = 0;
    QElapsedTimer sinceLastFrame_;  // restarted as a frame is shown
    std::function<void()> frameCallback_;
    QWindow* watchedTopLevel_ = nullptr;  // Wayland: the top-level whose exposure lets this viewer draw
};

}  // namespace scene
