// A native OpenGL child window that shows one scene through one camera.
#pragma once

#include <cstdint>
#include <functional>

#include <QOpenGLWindow>

#include "scene/gl/renderer.h"
#include "scene/gl/viewer_settings.h"
#include "scene/model.h"

namespace scene {

// Draws its scene only when the scene changed (a coalesced paint request at
// the next event processing), when the window system asks for it (expose), or
// at once through refresh(). Draws nothing while hidden. The scene and camera
// must outlive the viewer. The panel embeds it with
// QWidget::createWindowContainer.
class Viewer : public QOpenGLWindow, public SceneListener {
    Q_OBJECT
public:
    // The buffer settings (depth bits, stencil, samples) shape the window's
    // OpenGL format: compatibility profile 2.1, double buffered.
    Viewer(Scene& scene, Camera& camera, const ViewerSettings& settings, QWindow* parent = nullptr);
    ~Viewer() override;

    Scene& scene() const { return scene_; }
    Camera& camera() const { return camera_; }
    const ViewerSettings& settings() const { return settings_; }
    // Background, lighting, shading and culling apply from the next frame;
    // depth, stencil and samples only before the window is first shown.
    void setSettings(const ViewerSettings& settings);

    // Repaints at once (before returning) when the window is shown; a viewer
    // that is hidden or not yet exposed draws nothing.
    void refresh();

    // SceneListener: asks for a repaint at the next event processing;
    // ignored while this viewer is drawing.
    void sceneChanged() override;

    // Frames drawn so far, and a function called after each finished frame
    // (for tests and benchmarks).
    std::uint64_t drawCount() const { return drawCount_; }
    void setFrameCallback(std::function<void()> callback) { frameCallback_ = std::move(callback); }

protected:
    void paintGL() override;

private:
    void drawFrame();

    Scene& scene_;
    Camera& camera_;
    ViewerSettings settings_;
    Renderer renderer_;
    bool drawing_ = false;
    bool changedWhileDrawing_ = false;
    std::uint64_t drawCount_ = 0;
    std::function<void()> frameCallback_;
};

}  // namespace scene
