#include "scene/gl/glx_window.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QOpenGLContext>
#include <QSysInfo>

// X11 and GLX headers last: they define macros that clash with Qt's names.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
        putImage_ = copySub_ && picturesAsBgra(dpy, config) && qgetenv("PANEL_PRESENT_COPY") != "1";
    }

    quintptr createDrawable(WId window) override
    {
        XWindowAttributes attrs;
        if (!window || !XGetWindowAttributes(dpy_, Window(window), &attrs) || !attrs.visual ||
            XVisualIDFromVisual(attrs.visual) != visual_)
            return 0;
        const GLXWindow drawable = glXCreateWindow(dpy_, config_, Window(window), nullptr);
        if (drawable && putImage_)
            targets_[quintptr(drawable)] =
                Target{Window(window), XCreateGC(dpy_, Window(window), 0, nullptr), attrs.height};
        if (drawable && swapExt_)
            swapExt_(dpy_, drawable, 0);
        else if (drawable && swapMesa_)
            intervalPending_.insert(quintptr(drawable));  // set once it is current
        return quintptr(drawable);
    }

    void destroyDrawable(quintptr drawable) override
    {
        intervalPending_.erase(drawable);
        if (auto it = targets_.find(drawable); it != targets_.end()) {
            XFreeGC(dpy_, it->second.gc);
            targets_.erase(it);
        }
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
        if (width <= 0 || height <= 0)
            return;
        if (putImage(drawable, x, y, width, height))
            return;
        if (copySub_)
            copySub_(dpy_, GLXDrawable(drawable), x, y, width, height);
    }

    bool sendsRectangles() const override { return putImage_; }

    bool isCurrent(quintptr drawable) const override
    {
        return drawable && glXGetCurrentContext() == ctx_ && glXGetCurrentDrawable() == GLXDrawable(drawable);
    }

private:
    // Where a drawable's pictures go when it is shown by XPutImage.
    struct Target {
        Window window = 0;
        GC gc = nullptr;
        int height = 0;  // of the window when the drawable was made
    };

    // Whether the configuration's window pixels are 32-bit words 0x??RRGGBB
    // in the byte order of this machine and of the X server, so that
    // glReadPixels as GL_BGRA gives them as they are.
    static bool picturesAsBgra(Display* dpy, GLXFBConfig config)
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || ImageByteOrder(dpy) != LSBFirst)
            return false;
        XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, config);
        if (!vi)
            return false;
        const bool bgrx = vi->c_class == TrueColor && vi->depth == 24 && vi->red_mask == 0xff0000 &&
                          vi->green_mask == 0xff00 && vi->blue_mask == 0xff;
        const int depth = vi->depth;
        XFree(vi);
        if (!bgrx)
            return false;
        int count = 0;
        bool words = false;
        if (XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count)) {
            for (int i = 0; i < count; ++i)
                if (formats[i].depth == depth)
                    words = formats[i].bits_per_pixel == 32;
            XFree(formats);
        }
        return words;
    }

    // Mesa's software GLX copies a rectangle into a shared image and then
    // waits for the X server (XSync) before it returns, for every rectangle.
    // Reading the rectangle back and sending it in the request instead waits
    // for nothing: the X server copies it when it reads it. A rectangle
    // larger than kMaxReadBackBytes goes in bands of whole rows, bottom first.
    bool putImage(quintptr drawable, int x, int y, int width, int height)
    {
        if (!putImage_ || !isCurrent(drawable))
            return false;
        const auto it = targets_.find(drawable);
        if (it == targets_.end() || y < 0 || x < 0 || y + height > it->second.height)
            return false;
        const Target& t = it->second;
        const std::size_t row = std::size_t(width) * 4;
        const int bandRows = int(std::clamp<std::size_t>(kMaxReadBackBytes / row, 1, std::size_t(height)));
        pixels_.resize(row * std::size_t(bandRows));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        for (int band = 0; band < height; band += bandRows) {
            const int rows = std::min(bandRows, height - band);
            if (!putBand(t, x, y + band, width, rows))
                return false;  // Mesa's copy sends the whole rectangle
        }
        XFlush(dpy_);
        return true;
    }

    // Reads rows bottom … bottom + rows − 1 of the back buffer (from x, width
    // wide) into pixels_ and sends them to the window.
    bool putBand(const Target& t, int x, int bottom, int width, int rows)
    {
        const std::size_t row = std::size_t(width) * 4;
        glReadPixels(x, bottom, width, rows, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
        // OpenGL's rows go up, X's go down.
        for (int top = 0, last = rows - 1; top < last; ++top, --last)
            std::swap_ranges(pixels_.begin() + std::ptrdiff_t(row * std::size_t(top)),
                             pixels_.begin() + std::ptrdiff_t(row * std::size_t(top + 1)),
                             pixels_.begin() + std::ptrdiff_t(row * std::size_t(last)));
        XImage image{};
        image.width = width;
        image.height = rows;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(pixels_.data());
        image.byte_order = LSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = LSBFirst;
        image.bitmap_pad = 32;
        image.depth = 24;
        image.bytes_per_line = int(row);
        image.bits_per_pixel = 32;
        image.red_mask = 0xff0000;
        image.green_mask = 0xff00;
        image.blue_mask = 0xff;
        if (!XInitImage(&image))
            return false;
        XPutImage(dpy_, t.window, t.gc, &image, 0, 0, x, t.height - bottom - rows, unsigned(width), unsigned(rows));
        return true;
    }

    Display* dpy_;
    GLXContext ctx_;
    GLXFBConfig config_;
    VisualID visual_;
    SwapIntervalExt swapExt_ = nullptr;
    SwapIntervalMesa swapMesa_ = nullptr;
    CopySubBuffer copySub_ = nullptr;
    std::unordered_set<quintptr> intervalPending_;
    bool putImage_ = false;  // windows shown by XPutImage (putImage)
    std::unordered_map<quintptr, Target> targets_;
    std::vector<unsigned char> pixels_;  // the band being sent, at most kMaxReadBackBytes (or one row)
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
