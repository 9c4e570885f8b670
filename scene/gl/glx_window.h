// Explicit GLX window drawables for the viewers' shared context (X11 only).
//
// Mesa's GLX keeps the buffers of a plain X window only while a context is
// bound to it: when the one shared context moves on to the next viewer, the
// previous window's back buffer is freed, and allocated again at its next
// frame (a fresh shared-memory image every frame on the software renderer).
// An explicit GLX window drawable keeps its buffers until it is destroyed.
#pragma once

#include <cstddef>
#include <memory>
#include <thread>

#include <QByteArray>
#include <qwindowdefs.h>

class QOpenGLContext;

namespace scene::glx {

// The most bytes of a rectangle that copySubBuffer reads back at a time: a
// larger one is read back and sent in bands of whole rows, so that its buffer
// stays this small whatever the viewer's size (a whole frame of the largest
// viewer, 16384 × 16384, would need 1 GiB). Larger than a whole frame of any
// of the panel's viewers at their default sizes, even at twice the scale.
inline constexpr std::size_t kMaxReadBackBytes = std::size_t(4) << 20;

class Binder {
public:
    // Null unless the context is a GLX context on an X11 display.
    static std::unique_ptr<Binder> forContext(QOpenGLContext& context);
    virtual ~Binder() = default;

    // A GLX drawable for the native window, 0 when it cannot be made (a
    // window whose visual does not match the context's configuration).
    virtual quintptr createDrawable(WId window) = 0;
    virtual void destroyDrawable(quintptr drawable) = 0;
    // Binds the context to the drawable (draw and read); the caller keeps
    // Qt's notion of the current context on the same context.
    virtual bool makeCurrent(quintptr drawable) = 0;
    virtual void swapBuffers(quintptr drawable) = 0;
    // Whether the display copies parts of a back buffer to the window
    // (GLX_MESA_copy_sub_buffer).
    virtual bool canCopySubBuffer() const = 0;
    // Copies a rectangle of the drawable's back buffer (x, y from its
    // bottom-left corner) to the window after finishing what was drawn; the
    // back buffer keeps its contents.
    // Where the window's pixels are 32-bit words 0x00RRGGBB, the rectangle
    // is read back and sent to the X server in the request (XPutImage), in
    // bands of at most kMaxReadBackBytes, not left to Mesa's copy, which waits
    // for the X server after each one; PANEL_PRESENT_COPY=1 always leaves it
    // to Mesa.
    virtual void copySubBuffer(quintptr drawable, int x, int y, int width, int height) = 0;
    // Whether copySubBuffer sends the rectangles itself.
    virtual bool sendsRectangles() const = 0;
    // Whether the context is bound to this drawable right now.
    virtual bool isCurrent(quintptr drawable) const = 0;
};

// Loads the OpenGL driver ahead, on a thread of its own: the thread asks GLX
// for the display's configurations on an X connection of its own, which loads
// the driver's libraries (on Mesa's software renderer about a tenth of a
// second, most of it relocating LLVM) while the main thread goes on building
// the scenes. A context made later on the main thread finds the libraries
// loaded, or waits on the dynamic loader's lock until they are: nothing else
// is shared between the two.
class DriverPreload {
public:
    // A preload for the application's X display; null on any other window
    // system.
    static std::unique_ptr<DriverPreload> forApplication();
    // displayName: the X display the application uses.
    explicit DriverPreload(const QByteArray& displayName);
    // Waits for the thread, then closes its connection.
    ~DriverPreload();
    DriverPreload(const DriverPreload&) = delete;
    DriverPreload& operator=(const DriverPreload&) = delete;

private:
    void* display_ = nullptr;  // the thread's connection, closed once the thread has ended
    std::thread thread_;
};

}  // namespace scene::glx
