/*
 * Sets a window's background through Xlib requests on Qt's own display connection.
 */
#include "app/native_background.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib's macros (None, Bool, Status...) clash with Qt's names: last.
#include <X11/Xlib.h>

void setNativeBackgroundBlack(QWidget& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const ::Window id = ::Window(window.winId());
    XSetWindowBackground(display, id, BlackPixel(display, DefaultScreen(display)));
    // Setting the background does not repaint what is already on screen; clearing does.
    XClearWindow(display, id);
    // Xlib buffers requests, so without this they could wait unsent.
    XFlush(display);
}
