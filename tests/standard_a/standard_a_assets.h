// Shared by the clock, airspeed and vertical speed tests: the instruments'
// assets and a way to read where a turned object points.
#pragma once

#include <cmath>
#include <string>

#include "instruments/instrument.h"
#include "scene/font_set.h"

struct StandardATestAssets {
    scene::MaterialLibrary materials{PANEL_SOURCE_ASSET_DIR};
    scene::FontSet fonts;
    InstrumentAssets assets{materials, fonts.source()};
};

// Dial angle (degrees clockwise from 12 o'clock as seen by a camera looking
// down −z, in 0 … 360) of the object's local vector v turned into the scene.
inline double dialAngleOf(const scene::Object& o, double vx, double vy)
{
    double m[16];
    o.worldMatrix(m);
    const double x = m[0] * vx + m[4] * vy;
    const double y = m[1] * vx + m[5] * vy;
    double a = std::atan2(x, y) * 180.0 / 3.14159265358979323846;
    if (a < 0)
        a += 360;
    return a;
}

// Smallest difference of two angles in degrees.
inline double angleGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}
