// What the instrument tests and benchmarks build instruments with: the
// material library on the source asset folder and the panel's fonts, as the
// window hands them to every instrument. Needs panel_source_assets.
#pragma once

#include "instruments/instrument.h"
#include "scene/font_set.h"
#include "scene/model.h"

namespace test_support {

struct InstrumentTestAssets {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
};

}  // namespace test_support
