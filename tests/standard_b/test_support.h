// Shared set-up of the altimeter and TAS tests: a material library on the
// source asset folder and a font factory.
#pragma once

#include <cmath>
#include <string>

#include "instruments/instrument.h"
#include "scene/font_set.h"
#include "scene/model.h"

struct TestAssets {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
};

// Turn angle (about +x, right-handed, from the design's 0 where Direction is +z)
// at which a drum physically stands, read from its orientation, in 0 … 360.
inline double drumAngleFromOrientation(const scene::Object& drum)
{
    // Turning (0, 0, 1) about +x by T gives (0, −sin T, cos T).
    const scene::Vec3 d = drum.direction();
    double t = std::atan2(-double(d.y), double(d.z)) * 180.0 / 3.14159265358979323846;
    if (t < 0)
        t += 360;
    return t;
}

// The cell (0 … 9) that faces the viewer in the window: turn angle 162 − 36 × n
// shows cell n. Returns −1 when the drum stands between two cells.
inline int drumCell(const scene::Object& drum)
{
    double k = (162.0 - drumAngleFromOrientation(drum)) / 36.0;
    const double r = std::round(k);
    if (std::fabs(k - r) > 1e-3)
        return -1;
    int n = int(r) % 10;
    return n < 0 ? n + 10 : n;
}
