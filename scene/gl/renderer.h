// Draws a scene through a camera into the current OpenGL context
// (compatibility profile, fixed-function pipeline).
#pragma once

#include <cstdint>
#include <memory>

#include "scene/viewer_settings.h"
#include "scene/model.h"

namespace scene {

// One renderer per OpenGL context: it keeps that context's textures, glyph
// atlases and cached geometry. Destroy it (or call releaseGL) while its
// context is current, else the GL objects are simply left to the context.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the whole frame (clears, sets the viewport to width × height and
    // draws every visible object in tree order, then the shadows of the
    // shadow planes in tree order, so that a shadow darkens whatever lies
    // under its plane) into the bound framebuffer.
    //
    // width × height are device pixels; pixelRatio is how many device pixels
    // make one of the desktop's logical pixels (2 on a desktop scaled to
    // 200 %). The projection is taken at the logical size (width / pixelRatio
    // × height / pixelRatio), so a scene unit covers ratio times as many
    // device pixels, and line widths are ratio times as many device pixels;
    // a text keeps the size and place its font gives it at ratio 1, its
    // glyphs drawn from the font rasterised at ratio × its character height.
    // The picture is the one of ratio 1, only sharper. A ratio that is not a
    // positive number is taken as 1.
    void render(const Scene& scene, const Camera& camera, const ViewerSettings& settings, int width, int height,
                double pixelRatio = 1);

    // Confines the frames that follow to a rectangle of the frame (x, y from
    // its bottom-left corner, in pixels): only its pixels are cleared and
    // drawn, and they come out exactly as in the whole frame. clearClip()
    // gives the whole frame back.
    void setClip(int x, int y, int width, int height);
    void clearClip();

    // Scales every colour channel of the frames that follow by level (0 … 1,
    // anything else taken as the nearest end, not a number as 1): once the
    // scene is drawn, the frame's rectangle (or the clip rectangle) is
    // multiplied by (level, level, level), so black stays black, hues stay,
    // and a clipped frame's pixels are those of the whole frame. At 1 (the
    // default) nothing more is drawn.
    void setBrightness(float level);
    float brightness() const;

    // Deletes every GL object this renderer made; needs its context current.
    void releaseGL();

    // Frames drawn so far.
    std::uint64_t frameCount() const;

    // The camera's projection at width × height logical pixels (column-major,
    // OpenGL order): near n = F·2·96/(25.4·M)·B with M = max(width, height),
    // far n + depth of view (none for the infinite style), frustum
    // ±B·W/(2·S·M) by ±B·H/(2·S·M). A size that is not a positive number is
    // taken as 1.
    static void projectionMatrix(const Camera& camera, double width, double height, double m[16]);
    // The scene-to-eye transform of the camera.
    static void viewMatrix(const Camera& camera, double m[16]);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace scene
