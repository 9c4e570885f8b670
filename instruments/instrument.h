// What every instrument unit offers the panel window.
#pragma once

#include <functional>
#include <string>

#include "scene/model.h"

struct PanelState;

// Shared at construction: the one material library and the fonts.
struct InstrumentAssets {
    scene::MaterialLibrary& materials;
    // Returns the panel's bitmap font of that name ("TASFont", "FontsRMI",
    // "EHSIFont", "FontsEADI"), creating it with the given typeface and height
    // on first use.
    std::function<const scene::BitmapFont*(const std::string& fontName, const std::string& typeface, int pixelHeight)>
        font;
};

// One instrument: its scene with every object of its design, and its camera.
// Blocks of the render tick are member functions of the concrete instrument,
// called by the panel window with the viewer guard already checked.
class Instrument {
public:
    virtual ~Instrument() = default;
    scene::Scene& scene() { return scene_; }
    scene::Camera& camera() { return *camera_; }
    // Destroys the shadow planes that SHADOWS=0 removes (nothing for
    // instruments without such a key).
    virtual void removeShadows() {}

protected:
    explicit Instrument(std::string sceneName) : scene_(std::move(sceneName)) {}
    scene::Scene scene_;
    scene::Camera* camera_ = nullptr;
};
