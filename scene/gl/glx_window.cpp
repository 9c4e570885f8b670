#include "scene/gl/glx_window.h"

#include <QGuiApplication>
#include <QOpenGLContext>

// X11 and GLX headers last: they define macros that clash with Qt's names.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace scene::glx {

namespace {

class GlxBinder final : public Binder {
public:
    GlxBinder(Display* dpy, GLXContext ctx, GLXFBConfig config, VisualID visual)
        : dpy_(dpy), ctx_(ctx), config_(config), visual_(visual)
    {
    }

    quintptr createDrawable(WId window) override
    {
        XWindowAttributes attrs;
        if (!window || !XGetWindowAttributes(dpy_, Window(window), &attrs) || !attrs.visual ||
            XVisualIDFromVisual(attrs.visual) != visual_)
            return 0;
        return quintptr(glXCreateWindow(dpy_, config_, Window(window), nullptr));
    }

    void destroyDrawable(quintptr drawable) override
    {
        if (drawable)
            glXDestroyWindow(dpy_, GLXWindow(drawable));
    }

    bool makeCurrent(quintptr drawable) override
    {
        if (isCurrent(drawable))
            return true;
        return glXMakeContextCurrent(dpy_, GLXDrawable(drawable), GLXDrawable(drawable), ctx_);
    }

    void swapBuffers(quintptr drawable) override { glXSwapBuffers(dpy_, GLXDrawable(drawable)); }

    bool isCurrent(quintptr drawable) const override
    {
        return drawable && glXGetCurrentContext() == ctx_ && glXGetCurrentDrawable() == GLXDrawable(drawable);
    }

private:
    Display* dpy_;
    GLXContext ctx_;
    GLXFBConfig config_;
    VisualID visual_;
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
    return std::make_unique<GlxBinder>(dpy, ctx, config, visual);
}

}  // namespace scene::glx
