// Where a point of an object's own frame lies in its scene: the checks of the
// instrument tests measure positions there.
#pragma once

#include "scene/model.h"

namespace test_support {

// The object's local point p turned and moved into the scene's frame.
inline scene::Vec3 toScene(const scene::Object& o, scene::Vec3 p)
{
    double m[16];
    o.worldMatrix(m);
    return scene::Vec3{float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                       float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                       float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14])};
}

}  // namespace test_support
