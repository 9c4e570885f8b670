// The one OpenGL context every viewer of the process draws with, and how a
// viewer's window is bound to it: how to draw into which surface, where
// viewer.cpp decides when to draw.
//
// The context is made at the first frame (or the first question about the
// drawing path) and rests on a spare offscreen surface between viewers; it
// goes with the last viewer. On X11 a window is bound through a GLX drawable
// of its own (glx_window.h), elsewhere through Qt's window surface. A viewer
// that asks for samples draws into one multisampled framebuffer that all such
// viewers share. The list of viewers waiting for their frame is kept here too,
// as it belongs to no one viewer.
//
// Only the viewer's own files include this header; the rest of the program
// goes through Viewer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QSize>
#include <qwindowdefs.h>

#include "scene/damage.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QWindow;

namespace scene {

class Renderer;
class Viewer;

namespace glx {
class Binder;
class DriverPreload;
}  // namespace glx

// What all viewers of the process share: the context, the multisampled
// framebuffer and the list of viewers waiting for their frame.
struct Shared {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> spare;     // where the context rests between viewers
    std::unique_ptr<glx::Binder> glx;             // null: bind through Qt
    std::unique_ptr<glx::DriverPreload> preload;  // until the context is made
    bool failed = false;
    bool multisampling = true;  // whether viewers that ask for samples get them
    std::string multisamplingWhy;
    bool partialFrames = false;  // whether viewers draw and show only what changed
    std::string partialFramesWhy;
    std::string renderer;
    std::string surfaces;
    int viewers = 0;  // viewers alive
    std::unique_ptr<QOpenGLFramebufferObject> multisample;
    int multisampleAsked = 0;
    std::vector<Viewer*> waiting;
    bool flushPosted = false;
    QSize maxSize;  // what the context can draw; empty until asked
};

Shared& shared();

// The shared context, made on first use and current on its spare surface
// then; null when none can be made (said once on standard error).
QOpenGLContext* sharedContext();

// The multisampled framebuffer, at least w × h; grows to the largest viewer
// that draws with samples and is then reused by every one of them. Null when
// the context cannot multisample a framebuffer or blit from it.
QOpenGLFramebufferObject* multisampleTarget(int w, int h, int samples);

// Whether the platform is Qt's Wayland client, where child windows are
// subsurfaces.
bool onWayland();

// One viewer window's binding to the shared context.
class WindowBinding {
public:
    explicit WindowBinding(QWindow& window) : window_(window) {}
    WindowBinding(const WindowBinding&) = delete;
    WindowBinding& operator=(const WindowBinding&) = delete;

    // Makes the shared context (which must exist) draw into the window;
    // false when it cannot.
    bool bind();
    // Shows what was drawn since bind().
    void swap();
    // Whether the window can show parts of what was drawn while its back
    // buffer keeps the rest from frame to frame (a GLX drawable of its own
    // with GLX_MESA_copy_sub_buffer, and the viewers drawing in parts).
    bool canPresentParts() const;
    // Shows these rectangles of what was drawn since bind() (device pixels,
    // x, y from the bottom-left corner); the back buffer keeps what it holds.
    void present(const std::vector<PixelRect>& rects);
    // Changes whenever the window gets a new drawable, which holds no
    // earlier frame.
    unsigned generation() const { return generation_; }
    // Lets go of the window's own GLX drawable, if it has one; needed before
    // its native window goes.
    void release();

private:
    QWindow& window_;
    quintptr drawable_ = 0;  // the window's own GLX drawable, when there is one
    WId drawableFor_ = 0;
    unsigned generation_ = 0;
};

// A viewer counts itself in when it is made and out when it goes. Going, it
// frees its renderer's GL objects (if it drew) and its window binding while
// the shared context is current on its spare surface; the last viewer takes
// the context, the multisampled framebuffer and the GLX binder with it.
void joinSharedContext();
void leaveSharedContext(Renderer& renderer, bool usedGL, WindowBinding& binding);

}  // namespace scene
