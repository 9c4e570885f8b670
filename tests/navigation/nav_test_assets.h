// Material library and font factory for building the navigation scenes in tests.
#pragma once

#include <string>

#include "instruments/instrument.h"
#include "scene/font_set.h"
#include "scene/model.h"

struct NavTestAssets {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
};

// Point p of o's frame in the scene's frame.
inline scene::Vec3 toWorld(const scene::Object& o, scene::Vec3 p)
{
    double m[16];
    o.worldMatrix(m);
    return scene::Vec3{float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                       float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                       float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14])};
}
