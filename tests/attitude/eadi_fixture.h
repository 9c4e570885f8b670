// Shared set-up of the attitude tests: an EADI built with the test assets, and
// a way to find its objects by name.
#pragma once

#include <memory>
#include <string>

#include "instruments/attitude/eadi.h"
#include "iocp/panel_state.h"
#include "scene/model.h"
#include "tests/support/instrument_assets.h"
#include "tests/support/scene_points.h"

using test_support::toScene;

struct EadiFixture : test_support::InstrumentTestAssets {
    std::unique_ptr<EadiInstrument> eadi = std::make_unique<EadiInstrument>(assets);
    PanelState s;

    scene::Object* obj(const std::string& name) const { return eadi->scene().find(name); }
};
