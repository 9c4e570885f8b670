// What every instrument unit offers: its scene and camera, its step of the
// render tick, and the parts that the steps shared by several instruments move.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "scene/model.h"

struct PanelState;

// Shared at construction: the one material library and the fonts.
struct InstrumentAssets {
    scene::MaterialLibrary& materials;
    // Returns the panel's bitmap font of that name ("TASFont", "FontsRMI",
    // "EHSIFont", "FontsEADI"), creating it with the given typeface and height
    // on first use. A name in use with another typeface or height throws
    // std::invalid_argument (scene::FontSet::font): a new instrument's font
    // needs a name of its own, or the very face of the font it shares.
    std::function<const scene::BitmapFont*(const std::string& fontName, const std::string& typeface, int pixelHeight)>
        font;
};

// The pointers that the localizer and glideslope deviation step slides: the
// localizer's along X, the glideslope's along Y, both in their own frames.
struct DeviationPointers {
    scene::Object* localizer = nullptr;
    scene::Object* glideslope = nullptr;
};

// One instrument: its scene with every object it is built with, and its camera.
class Instrument {
public:
    virtual ~Instrument() = default;
    scene::Scene& scene() { return scene_; }
    scene::Camera& camera() { return *camera_; }

    // Its step of the render tick: compares the received values with the ones
    // it last applied to its scene (its own, kept by the instrument) and moves
    // what changed enough. Runs only while the instrument is shown.
    virtual void tick(const PanelState& s) = 0;

    // Sets its last-applied values to what the scene shows as built, before
    // the first tick. Zero, as they start, fits most instruments.
    virtual void initLastApplied() {}

    // Destroys the shadow planes that SHADOWS=0 removes (nothing for
    // instruments without such a key).
    virtual void removeShadows() {}

    // The card that the heading card step turns by the heading (null: none).
    virtual scene::Object* headingCard() const { return nullptr; }
    // The pointers that the deviation step slides (null: none).
    virtual DeviationPointers deviationPointers() const { return {}; }

    // How the instrument has its main viewer draw the scene at once, before
    // the call returns, where a tick shows intermediate positions (the
    // altimeter's drum steps). Without it nothing is drawn at once.
    void setDrawNow(std::function<void()> drawNow) { drawNow_ = std::move(drawNow); }

protected:
    explicit Instrument(std::string sceneName) : scene_(std::move(sceneName)) {}
    void drawNow() const
    {
        if (drawNow_)
            drawNow_();
    }
    scene::Scene scene_;
    scene::Camera* camera_ = nullptr;

private:
    std::function<void()> drawNow_;
};
