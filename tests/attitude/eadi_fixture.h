// Shared set-up of the attitude tests: an EADI built on the source asset
// folder with a plain font list, and helpers to read back where objects stand.
#pragma once

#include <memory>
#include <string>

#include "instruments/attitude/eadi.h"
#include "iocp/panel_state.h"
#include "scene/font_set.h"
#include "scene/model.h"

struct EadiFixture {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
    std::unique_ptr<EadiInstrument> eadi = std::make_unique<EadiInstrument>(assets);
    PanelState s;

    scene::Object* obj(const std::string& name) const { return eadi->scene().find(name); }
};

// A point of an object's own frame in the scene's frame.
inline scene::Vec3 toScene(const scene::Object& o, scene::Vec3 p)
{
    double m[16];
    o.worldMatrix(m);
    return scene::Vec3{float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                       float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                       float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14])};
}
