#include "scene/gl/glx_window.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QOpenGLContext>

// X11 and GLX headers last: they define macros that clash with Qt's names.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unordered_set>

namespace scene::glx {

namespace {

using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned int);
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

class GlxBinder final : public Binder {
public:
    GlxBinder(Display* dpy, int screen, GLXContext ctx, GLXFBConfig config, VisualID visual)
        : dpy_(dpy), ctx_(ctx), config_(config), visual_(visual)
    {
        // Every viewer swaps without waiting for the display's refresh (one
        // thread draws them all), as Qt does for its own window surfaces.
        const QList<QByteArray> extensions = QByteArray(glXQueryExtensionsString(dpy, screen)).split(' ');
        auto has = [&extensions](const char* name) { return extensions.contains(QByteArray(name)); };
        if (has("GLX_EXT_swap_control"))
            swapExt_ = reinterpret_cast<SwapIntervalExt>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        else if (has("GLX_MESA_swap_control"))
            swapMesa_ = reinterpret_cast<SwapIntervalMesa>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (has("GLX_MESA_copy_sub_buffer"))
            copySub_ = reinterpret_cast<CopySubBuffer>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }

    quintptr createDrawable(WId window) override
    {
        XWindowAttributes attrs;
        if (!window || !XGetWindowAttributes(dpy_, Window(window), &attrs) || !attrs.visual ||
            XVisualIDFromVisual(attrs.visual) != visual_)
            return 0;
        const GLXWindow drawable = glXCreateWindow(dpy_, config_, Window(window), nullptr);
        if (drawable && swapExt_)
            swapExt_(dpy_, drawable, 0);
        else if (drawable && swapMesa_)
            intervalPending_.insert(quintptr(drawable));  // set once it is current
        return quintptr(drawable);
    }

    void destroyDrawable(quintptr drawable) override
    {
        intervalPending_.erase(drawable);
        if (drawable)
            glXDestroyWindow(dpy_, GLXWindow(drawable));
    }

    bool makeCurrent(quintptr drawable) override
    {
        if (isCurrent(drawable))
            return true;
        if (!glXMakeContextCurrent(dpy_, GLXDrawable(drawable), GLXDrawable(drawable), ctx_))
            return false;
        if (intervalPending_.erase(drawable))
            swapMesa_(0);
        return true;
    }

    void swapBuffers(quintptr drawable) override { glXSwapBuffers(dpy_, GLXDrawable(drawable)); }

    bool canCopySubBuffer() const override { return copySub_ != nullptr; }

    void copySubBuffer(quintptr drawable, int x, int y, int width, int height) override
    {
        if (copySub_ && width > 0 && height > 0)
            copySub_(dpy_, GLXDrawable(drawable), x, y, width, height);
    }

    bool isCurrent(quintptr drawable) const override
    {
        return drawable && glXGetCurrentContext() == ctx_ && glXGetCurrentDrawable() == GLXDrawable(drawable);
    }

private:
    Display* dpy_;
    GLXContext ctx_;
    GLXFBConfig config_;
    VisualID visual_;
    SwapIntervalExt swapExt_ = nullptr;
    SwapIntervalMesa swapMesa_ = nullptr;
    CopySubBuffer copySub_ = nullptr;
    std::unordered_set<quintptr> intervalPending_;
};

}  // namespace

std::unique_ptr<Binder> Binder::forContext(QOpenGLContext& context)
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* native = context.nativeInterface<QNativeInterface::QGLXContext>();
    if (!app || !native || !app->display() || !native->nativeContext())
        return nullptr;
    Display* dpy = app->display();
    GLXContext ctx = native->nativeContext();
    int id = 0, screen = 0;
    if (glXQueryContext(dpy, ctx, GLX_FBCONFIG_ID, &id) != Success ||
        glXQueryContext(dpy, ctx, GLX_SCREEN, &screen) != Success)
        return nullptr;
    const int wanted[] = {GLX_FBCONFIG_ID, id, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, wanted, &count);
    if (!configs || count < 1) {
        if (configs)
            XFree(configs);
        return nullptr;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, config);
    if (!vi)
        return nullptr;
    const VisualID visual = vi->visualid;
    XFree(vi);
    return std::make_unique<GlxBinder>(dpy, screen, ctx, config, visual);
}

std::unique_ptr<DriverPreload> DriverPreload::forApplication()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->display())
        return nullptr;
    return std::make_unique<DriverPreload>(QByteArray(DisplayString(app->display())));
}

DriverPreload::DriverPreload(const QByteArray& displayName)
    : thread_([this, name = displayName] {
          Display* dpy = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
          if (!dpy)
              return;
          // Any question about configurations loads the driver for the screen.
          int count = 0;
          const int wanted[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
          if (GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), wanted, &count))
              XFree(configs);
          display_ = dpy;
      })
{}

DriverPreload::~DriverPreload()
{
    thread_.join();
    // Closing the connection lets go of the driver's screen for it; the
    // application's own screen keeps the libraries loaded.
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace scene::glx
