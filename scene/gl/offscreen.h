// Renders a scene into a picture without a window (tests, benchmarks, tools).
#pragma once

#include <memory>

#include <QImage>

#include "scene/viewer_settings.h"
#include "scene/model.h"

namespace scene {

class Renderer;

// Owns a hidden OpenGL context (compatibility profile 2.1) and a framebuffer
// with depth and stencil, multisampled when the settings ask for samples.
// Needs a QGuiApplication on a platform with OpenGL (an X server).
class OffscreenRenderer {
public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // Draws one frame and returns it (Format_RGB32, top row first). A null
    // picture when no OpenGL context can be had. w × h are logical pixels;
    // pixelRatio device pixels make one, as on a scaled desktop: the picture
    // is w × ratio by h × ratio (rounded) and shows what w × h shows at ratio
    // 1, only sharper.
    QImage render(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int w, int h,
                  double pixelRatio = 1);

    // Draws one frame without reading it back (for benchmarks); false when no
    // context can be had. finish() waits until the drawing is done.
    bool draw(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int w, int h,
              double pixelRatio = 1);
    void finish();

    bool isValid() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace scene
