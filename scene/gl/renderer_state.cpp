// The renderer's mirror of the GL state, reset every frame, and the lights.
#include "scene/gl/renderer_private.h"

namespace scene {

namespace {
// OpenGL guarantees at least eight fixed-function lights, so GL_LIGHT0 to GL_LIGHT0 + 7 exist on
// every implementation.
constexpr int kMaxLights = 8;
}  // namespace

void Renderer::Impl::resetState()
{
    // Force every mirrored cap to a known value.
    lighting = true;
    // Each mirror is first set to the opposite of the wanted value, so the setter sees a change
    // and cannot take the state for already set.
    setLighting(false);
    texture = true;
    setTexture(false);
    blend = true;
    setBlend(false);
    cull = true;
    setCull(false);
    lineSmooth = true;
    setLineSmooth(false);
    alphaTest = true;
    setAlphaTest(false);
    polygonOffset = true;
    setPolygonOffset(false);
    twoSide = true;
    setTwoSide(false);
    vertexArray = true;
    setVertexArray(false);
    texCoordArray = true;
    setTexCoordArray(false);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Neither ~0u here nor -1 for the environment below equals the value requested next.
    boundTexture = ~0u;
    bindTexture(0);
    texEnv = -1;
    setTexEnv(GL_MODULATE);
    haveMaterial = false;
    haveColor = false;

    glDisable(GL_FOG);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Normals are rescaled to unit length after the modelview transform; otherwise scaled objects
    // would be lit too bright or too dark.
    glEnable(GL_NORMALIZE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glShadeModel(settings->flatShading ? GL_FLAT : GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.0f);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // Glyph atlases have one byte per pixel and no row padding. At GL's default alignment of 4, a
    // 10-pixel row would be read as 12 bytes and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    GLfloat amb[4];
    setColor4(amb, settings->ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    glPolygonOffset(-1.0f, -1.0f);
    glLineWidth(1.0f);
}

// Walks the tree depth first, so when more than kMaxLights shine, the first ones in child order
// win. The root itself is not tested.
void Renderer::Impl::collectLights(const Object& o, const Light** found, int& count, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const Object* c : o.children()) {
        if (c->kind() == Kind::Light) {
            const auto* l = static_cast<const Light*>(c);
            if (l->shining && count < kMaxLights)
                found[count++] = l;
        }
        // Not an else branch: children of a light, even one switched off, are searched too.
        if (!c->children().empty())
            collectLights(*c, found, count, depth + 1);
    }
}

void Renderer::Impl::setupLights(const Object& root)
{
    const Light* found[kMaxLights];
    int count = 0;
    collectLights(root, found, count, 0);
    // GL transforms a light's position and spot direction by the modelview matrix current at the
    // call, so the view must be loaded before world coordinates are passed.
    glLoadMatrixd(view);
    for (int i = 0; i < kMaxLights; ++i) {
        const GLenum id = GL_LIGHT0 + i;
        if (i >= count) {
            // Otherwise a light lit in an earlier frame would keep shining.
            glDisable(id);
            continue;
        }
        const Light& l = *found[i];
        double w[16];
        l.worldMatrix(w);
        GLfloat c[4];
        setColor4(c, l.ambient);
        glLightfv(id, GL_AMBIENT, c);
        setColor4(c, l.diffuse);
        glLightfv(id, GL_DIFFUSE, c);
        setColor4(c, l.specular);
        glLightfv(id, GL_SPECULAR, c);
        const GLfloat pos[4] = {GLfloat(w[12]), GLfloat(w[13]), GLfloat(w[14]), 1.0f};
        glLightfv(id, GL_POSITION, pos);
        glLightf(id, GL_CONSTANT_ATTENUATION, l.constAttenuation);
        glLightf(id, GL_LINEAR_ATTENUATION, l.linearAttenuation);
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadraticAttenuation);
        float cutoff = l.spotCutOff;
        // Written as a negation so that NaN also ends up at 180; 120 or -5 does the same.
        if (!(cutoff >= 0 && cutoff <= 90))
            cutoff = 180;  // anything else shines in every direction
        glLightf(id, GL_SPOT_CUTOFF, cutoff);
        if (cutoff != 180) {
            // The third column of the world matrix: the spot shines along the light's own +z axis.
            double dir[3] = {w[8], w[9], w[10]};
            math::normalize(dir);
            const GLfloat d[3] = {GLfloat(dir[0]), GLfloat(dir[1]), GLfloat(dir[2])};
            glLightfv(id, GL_SPOT_DIRECTION, d);
        }
        glEnable(id);
    }
}

}  // namespace scene
