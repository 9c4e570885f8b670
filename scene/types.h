// The small values that objects, materials and the renderer share: a point or
// direction, and a colour. Free of OpenGL and Qt.
#pragma once

namespace scene {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

}  // namespace scene
