// Display lists of the renderer's shapes: disks, planes, cylinders and
// tessellated polygons.
#include "scene/gl/renderer_private.h"

#include <cmath>

namespace scene {

namespace {
using math::kPi;
}  // namespace

// ---------------------------------------------------------------- tessellator callbacks

namespace {
// Storage for vertices the tessellator makes at crossings, while tessellating.
std::deque<std::array<GLdouble, 3>>* tessellatorStore = nullptr;

void CALLBACK tessBegin(GLenum type) { glBegin(type); }
void CALLBACK tessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void CALLBACK tessEnd() { glEnd(); }
void CALLBACK tessError(GLenum) {}
void CALLBACK tessEdgeFlag(GLboolean) {}  // forces plain triangles
void CALLBACK tessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out);
}  // namespace

namespace {
void CALLBACK tessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out)
{
    tessellatorStore->push_back({coords[0], coords[1], coords[2]});
    *out = tessellatorStore->back().data();
}
}  // namespace

GLuint Renderer::Impl::shapeList(const ShapeKey& key)
{
    auto it = shapes.find(key);
    if (it != shapes.end())
        return it->second;
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    switch (int(key[0])) {
    case kDiskTag:
        buildDisk(key);
        break;
    case kPlaneTag:
    case kRectTag:
        buildPlane(key);
        break;
    case kCylinderTag:
        buildCylinder(key);
        break;
    }
    glEndList();
    shapes.emplace(key, list);
    return list;
}

// Disk in the X–Y plane facing +Z; angles clockwise from +Y. Texture: the
// picture's centre on the centre, its edges at the outer radius, top at +Y.
void Renderer::Impl::buildDisk(const ShapeKey& k)
{
    const double inner = std::max(0.0f, k[1]), outer = std::max(0.0f, k[2]);
    const int slices = int(k[3]), loops = int(k[4]);
    double start = k[5], sweep = k[6];
    if (!(std::isfinite(start) && std::isfinite(sweep)))
        return;
    sweep = std::clamp(sweep, -360.0, 360.0);
    if (sweep < 0) {  // same surface, swept the other way
        start += sweep;
        sweep = -sweep;
    }
    if (outer <= 0 || sweep == 0)
        return;
    const double texR = outer > 0 ? outer : 1;
    glNormal3f(0, 0, 1);
    auto vertex = [&](double r, double a) {
        const double x = r * std::sin(a), y = r * std::cos(a);
        glTexCoord2d(0.5 + x / (2 * texR), 0.5 - y / (2 * texR));
        glVertex3d(x, y, 0);
    };
    for (int l = 0; l < loops; ++l) {
        const double r0 = inner + (outer - inner) * l / loops;
        const double r1 = inner + (outer - inner) * (l + 1) / loops;
        // Outer then inner point, clockwise in angle: counter-clockwise faces
        // seen from +Z.
        glBegin(GL_TRIANGLE_STRIP);
        for (int s = 0; s <= slices; ++s) {
            const double a = (start + sweep * s / slices) * kPi / 180.0;
            vertex(r1, a);
            vertex(r0, a);
        }
        glEnd();
    }
}

// Rectangle centred on the origin facing +Z; texture top at +Y.
void Renderer::Impl::buildPlane(const ShapeKey& k)
{
    const double hw = k[1] / 2.0, hh = k[2] / 2.0;
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 1);
    glVertex3d(-hw, -hh, 0);
    glTexCoord2d(1, 1);
    glVertex3d(hw, -hh, 0);
    glTexCoord2d(1, 0);
    glVertex3d(hw, hh, 0);
    glTexCoord2d(0, 0);
    glVertex3d(-hw, hh, 0);
    glEnd();
}

// Cylinder along local Y centred on the origin. The side's texture goes once
// around: with φ the angle about +Y from +Z toward +X, the picture's
// horizontal coordinate is (φ + 180°) / 360°; its top lies at the +Y end.
void Renderer::Impl::buildCylinder(const ShapeKey& k)
{
    const double rTop = k[1], rBottom = k[2], h = k[3];
    const int slices = int(k[4]), stacks = int(k[5]);
    const bool side = k[6] != 0, top = k[7] != 0, bottom = k[8] != 0;
    const double half = h / 2.0;
    if (side) {
        // Normal of a cone's side: tilted by the radius change along the axis.
        const double slope = (h != 0) ? (rBottom - rTop) / h : 0.0;
        for (int st = 0; st < stacks; ++st) {
            const double f0 = double(st) / stacks, f1 = double(st + 1) / stacks;  // from the top
            const double y0 = half - h * f0, y1 = half - h * f1;
            const double r0 = rTop + (rBottom - rTop) * f0, r1 = rTop + (rBottom - rTop) * f1;
            glBegin(GL_TRIANGLE_STRIP);
            for (int s = 0; s <= slices; ++s) {
                const double u = double(s) / slices;
                const double phi = (u * 360.0 - 180.0) * kPi / 180.0;
                const double sx = std::sin(phi), cz = std::cos(phi);
                glNormal3d(sx, slope, cz);
                glTexCoord2d(u, f0);
                glVertex3d(r0 * sx, y0, r0 * cz);
                glTexCoord2d(u, f1);
                glVertex3d(r1 * sx, y1, r1 * cz);
            }
            glEnd();
        }
    }
    auto cap = [&](double y, double r, bool up) {
        if (r <= 0)
            return;
        glNormal3d(0, up ? 1 : -1, 0);
        glBegin(GL_TRIANGLE_FAN);
        glTexCoord2d(0.5, 0.5);
        glVertex3d(0, y, 0);
        for (int s = 0; s <= slices; ++s) {
            // Counter-clockwise seen from outside the cap.
            const int idx = up ? s : slices - s;
            const double phi = (double(idx) / slices * 360.0 - 180.0) * kPi / 180.0;
            const double x = r * std::sin(phi), z = r * std::cos(phi);
            glTexCoord2d(0.5 + x / (2 * r), 0.5 + z / (2 * r));
            glVertex3d(x, y, z);
        }
        glEnd();
    };
    if (top)
        cap(half, rTop, true);
    if (bottom)
        cap(-half, rBottom, false);
}

GLuint Renderer::Impl::polygonList(const Polygon& p)
{
    PolyEntry& e = polygons[&p];
    e.lastFrame = frame;
    if (e.list && e.nodes == p.nodes)
        return e.list;
    if (!e.list)
        e.list = glGenLists(1);
    e.nodes = p.nodes;
    if (!tess) {
        tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(tessBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(tessVertex));
        gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(tessEnd));
        gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(tessError));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(tessEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(tessCombine));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0, 0, 1);
    }
    std::vector<std::array<GLdouble, 3>> coords;
    coords.reserve(p.nodes.size());
    for (const Vec3& v : p.nodes)
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            coords.push_back({v.x, v.y, v.z});
    glNewList(e.list, GL_COMPILE);
    if (coords.size() >= 3) {
        glNormal3f(0, 0, 1);
        tessellatorStore = &tessCombined;
        gluTessBeginPolygon(tess, nullptr);
        gluTessBeginContour(tess);
        for (auto& c : coords)
            gluTessVertex(tess, c.data(), c.data());
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
        tessellatorStore = nullptr;
    }
    glEndList();
    tessCombined.clear();
    return e.list;
}

}  // namespace scene
