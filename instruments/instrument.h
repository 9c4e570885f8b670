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
    std::function<const scene::BitmapFont*(const std::string& fontName,
                                           const std::string& typeface, int pixelHeight)> font;
};

// One instrument: its scene with every object of its design, and its camera.
// Blocks of the render tick are member functions of the concrete instrument,
// called by the panel window with the viewer guard already checked.
// Adds a library material that is just a picture with the default colours.
inline void AddPictureMaterial(scene::MaterialLibrary& lib, const std::string& name,
                               const std::string& file, scene::TextureMode mode)
{
    scene::LibraryMaterial m;
    m.name = name;
    m.textureFile = file;
    m.textureMode = mode;
    lib.add(std::move(m));
}

// Adds a shadow plane of size × size at height z under parent: it receives the
// shadow of caster (with its children) cast from light, in black at the given
// opacity, confined to its rectangle (stencil, scissor, transparent).
inline scene::ShadowPlane* AddShadowPlane(scene::Object& parent, const std::string& name, float z,
                                          float size, scene::Object* caster, scene::Light* light,
                                          float opacity = 0.5f)
{
    auto* p = parent.add<scene::ShadowPlane>(name);
    p->setPosition(0, 0, z);
    p->width = size;
    p->height = size;
    p->shadowingObject = caster;
    p->light = light;
    p->shadowColor = scene::Color{0, 0, 0, opacity};
    p->useStencil = true;
    p->scissor = true;
    p->transparent = true;
    return p;
}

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
