// Shadow planes: their own surface, and the shadow their caster throws onto
// them from their light, drawn after every other object.
#include "scene/gl/renderer_private.h"

#include <cmath>

#include "scene/shadow_projection.h"

namespace scene {

// The shadows of the visible shadow planes in tree order, after every other
// object: a shadow darkens whatever lies under its plane, whether that object
// comes before or after the plane in the tree.
void Renderer::Impl::drawShadows(const Object& o, const double parentWorld[16], int depth)
{
    if (!o.visible() || depth > kMaxDepth)
        return;
    double local[16], world[16];
    o.localMatrix(local);
    multiply(parentWorld, local, world);
    if (o.kind() == Kind::ShadowPlane)
        drawShadowPlane(static_cast<const ShadowPlane&>(o), world);
    for (const Object* c : o.children())
        drawShadows(*c, world, depth + 1);
}

// Draws the caster's shapes (with its visible children) through shadowWorld,
// which already holds the projection onto the plane.
void Renderer::Impl::drawShadowCaster(const Object& o, const double shadowWorld[16], int depth)
{
    if (!o.visible() || depth > kMaxDepth)
        return;
    double local[16], world[16];
    o.localMatrix(local);
    multiply(shadowWorld, local, world);
    switch (o.kind()) {
    case Kind::Disk:
    case Kind::Plane:
    case Kind::Polygon:
    case Kind::Cylinder:
        loadModelview(world);
        drawGeometry(o);
        break;
    case Kind::Lines:
        loadModelview(world);
        drawLines(static_cast<const Lines&>(o), false);
        break;
    default:
        break;
    }
    for (const Object* c : o.children())
        drawShadowCaster(*c, world, depth + 1);
}

// Whether the camera sees a shadow plane with this world transform from its
// +Z side (the only side it is seen from).
bool Renderer::Impl::seenFromFront(const double world[16]) const
{
    double inv[16], camInv[16];
    if (!invert(world, inv) || !invert(view, camInv))
        return false;
    const double origin[4] = {0, 0, 0, 1};
    double camPos[4], camLocal[4];
    transformPoint(camInv, origin, camPos);
    transformPoint(inv, camPos, camLocal);
    return camLocal[2] > 0;
}

// A shadow plane that is not transparent shows itself like a plane of its
// material, among the other objects.
void Renderer::Impl::drawShadowPlaneSurface(const ShadowPlane& sp, const double world[16])
{
    if (sp.transparent || !seenFromFront(world))
        return;
    loadModelview(world);
    applySurface(sp);
    setLineSmooth(false);
    setCull(settings->faceCulling);
    setTwoSide(false);
    glCallList(shapeList(planeKey(sp.width, sp.height, kRectTag)));
}

void Renderer::Impl::drawShadowPlane(const ShadowPlane& sp, const double world[16])
{
    double inv[16];
    if (!invert(world, inv) || !seenFromFront(world))
        return;

    const bool useStencil = sp.useStencil && stencilAvailable;
    const double hw = sp.width / 2.0, hh = sp.height / 2.0;

    // Scissor: the rectangle's projected bounds.
    bool scissored = false;
    if (sp.scissor) {
        double pv[16], pvw[16];
        multiply(proj, view, pv);
        multiply(pv, world, pvw);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        bool allInFront = true;
        for (int i = 0; i < 4; ++i) {
            const double corner[4] = {(i & 1) ? hw : -hw, (i & 2) ? hh : -hh, 0, 1};
            double clip[4];
            transformPoint(pvw, corner, clip);
            if (!(clip[3] > 1e-9)) {
                allInFront = false;
                break;
            }
            const double x = (clip[0] / clip[3] * 0.5 + 0.5) * width;
            const double y = (clip[1] / clip[3] * 0.5 + 0.5) * height;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (allInFront) {
            const int x0 = int(std::clamp(std::floor(minX), 0.0, double(width)));
            const int y0 = int(std::clamp(std::floor(minY), 0.0, double(height)));
            const int x1 = int(std::clamp(std::ceil(maxX), 0.0, double(width)));
            const int y1 = int(std::clamp(std::ceil(maxY), 0.0, double(height)));
            if (x1 <= x0 || y1 <= y0)
                return;  // entirely outside the view
            scissor(x0, y0, x1 - x0, y1 - y0);
            scissored = true;
        }
    }

    const ShapeKey rectKey = planeKey(sp.width, sp.height, kRectTag);

    const Object* caster = sp.shadowingObject;
    const Light* light = sp.light;
    if (caster && light && caster->effectivelyVisible() && caster->scene() == scene && light->scene() == scene) {
        if (useStencil) {
            // Mark where the rectangle is seen.
            glEnable(GL_STENCIL_TEST);
            glStencilMask(0xFF);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);  // inside the scissor box only
            glStencilFunc(GL_ALWAYS, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
            setTexture(false);
            setLighting(false);
            setCull(false);
            loadModelview(world);
            glCallList(shapeList(rectKey));
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            // Each marked pixel takes the shadow once.
            glStencilFunc(GL_EQUAL, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
        }

        // Projection from the light onto the plane z = 0 of the plane's frame.
        double shadowWorld[16];
        if (casterOntoPlane(sp, world, inv, shadowWorld)) {
            setLighting(false);
            setTexture(false);
            setCull(false);
            setBlend(true);
            setLineSmooth(false);
            setColor(sp.shadowColor);
            setPolygonOffset(true);
            // Equal depths pass: without a stencil, overlapping parts of the
            // silhouette darken again.
            glDepthFunc(GL_LEQUAL);
            drawShadowCaster(*caster, shadowWorld, 0);
            glDepthFunc(GL_LESS);
            setPolygonOffset(false);
        }
        if (useStencil)
            glDisable(GL_STENCIL_TEST);
    }
    if (scissored)
        endScissor();
}

}  // namespace scene
