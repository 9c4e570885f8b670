/*
 * Builds a projection from the light's position in the plane's frame, then wraps it in the
 * transforms into and out of that frame.
 */
#include "scene/shadow_projection.h"

#include <cmath>

#include "scene/math.h"
#include "scene/model.h"

namespace scene {

using math::identity;
using math::multiply;
using math::transformPoint;

bool casterOntoPlane(const ShadowPlane& plane, const double planeWorld[16], const double planeInverse[16],
                     double out[16])
{
    double lw[16];
    plane.light->worldMatrix(lw);
    const double lightWorld[4] = {lw[12], lw[13], lw[14], 1};
    double L[4];
    transformPoint(planeInverse, lightWorld, L);
    const double lz = L[2];
    if (!(std::fabs(lz) > 1e-9))
        return false;
    // M = (n·L) I − L nᵀ with n = (0, 0, 1, 0).
    const double S[16] = {lz, 0, 0, 0, 0, lz, 0, 0, -L[0], -L[1], 0, -L[3], 0, 0, 0, lz};
    double casterParent[16];
    if (const Object* parent = plane.shadowingObject->parent())
        parent->worldMatrix(casterParent);
    else
        identity(casterParent);
    double t[16];
    // Read right to left: parent to world, into the plane's frame, flatten, back to world. With L
    // = (2, 0, 10, 1), S takes (1, 0, 5, 1) to (0, 0, 0, 5).
    multiply(planeWorld, S, t);
    multiply(t, planeInverse, out);
    multiply(out, casterParent, out);
    return true;
}

}  // namespace scene
