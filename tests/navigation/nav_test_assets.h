// Material library and font factory for building the navigation scenes in tests.
#pragma once

#include <string>

#include "instruments/instrument.h"
#include "scene/font_set.h"
#include "scene/model.h"
#include "tests/support/scene_points.h"

using test_support::toScene;

struct NavTestAssets {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
};
