// Shared set-up of the attitude tests: an EADI built on the source asset
// folder with a plain font list, and helpers to read back where objects stand.
#pragma once

#include <memory>
#include <string>

#include "instruments/attitude/eadi.h"
#include "iocp/panel_state.h"
#include "scene/font_set.h"
#include "scene/model.h"
#include "tests/support/scene_points.h"

using test_support::toScene;

struct EadiFixture {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
    std::unique_ptr<EadiInstrument> eadi = std::make_unique<EadiInstrument>(assets);
    PanelState s;

    scene::Object* obj(const std::string& name) const { return eadi->scene().find(name); }
};
