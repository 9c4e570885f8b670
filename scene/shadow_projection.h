// The flattening of a shadow plane's caster onto the plane, shared by the
// renderer (which draws the shadow) and the damage tracker (which bounds it),
// so both see the same shadow.
#pragma once

namespace scene {

class ShadowPlane;

// The matrix that takes the caster's parent's coordinates to world
// coordinates flattened onto the plane z = 0 of the plane's frame, as seen
// from the light's place: planeWorld is the plane's world matrix and
// planeInverse its inverse. False (out untouched) when the light lies in the
// plane's own z = 0, where no shadow falls. The caster and the light must be
// set.
bool casterOntoPlane(const ShadowPlane& plane, const double planeWorld[16], const double planeInverse[16],
                     double out[16]);

}  // namespace scene
