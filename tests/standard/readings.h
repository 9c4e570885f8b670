// Shared by the tests of the airspeed indicator, the vertical speed
// indicator, the clock, the altimeter and the TAS/TAT read-out: the test
// assets, and ways to read where a turned object points and which cell a drum
// shows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "scene/model.h"
#include "tests/support/instrument_assets.h"
#include "tests/support/scene_points.h"

using test_support::InstrumentTestAssets;
using test_support::toScene;

inline constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

inline std::vector<std::string> namesInDrawingOrder(const scene::Scene& s)
{
    std::vector<std::string> names;
    s.forEach([&](scene::Object& o) { names.push_back(o.name()); });
    return names;
}

inline std::vector<std::string> shadowPlaneNames(const scene::Scene& s)
{
    std::vector<std::string> names;
    s.forEach([&](scene::Object& o) {
        if (o.kind() == scene::Kind::ShadowPlane)
            names.push_back(o.name());
    });
    return names;
}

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

// Turn angle (about +x, right-handed, from the built 0 where Direction is +z)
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
