// Small scene-building helpers shared by the instruments: node lists, lines,
// texts, dots, lights, cameras, shadow planes, picture materials, plain
// materials, and the change test of the render tick's steps.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "scene/model.h"

namespace instruments {

// Nodes in a plane parallel to the dial, all at height z.
inline std::vector<scene::Vec3> nodesAt(std::initializer_list<std::pair<float, float>> points, float z = 0)
{
    std::vector<scene::Vec3> nodes;
    nodes.reserve(points.size());
    for (auto [x, y] : points)
        nodes.push_back(scene::Vec3{x, y, z});
    return nodes;
}

// A material with the given ambient and diffuse colours, the rest default.
inline scene::Material colours(scene::Color ambient, scene::Color diffuse)
{
    scene::Material m;
    m.ambient = ambient;
    m.diffuse = diffuse;
    return m;
}

// Adds a line strip through the nodes.
inline scene::Lines* addLines(scene::Object& parent, const std::string& name, std::vector<scene::Vec3> nodes,
                              scene::Color colour, float width, bool antiAliased, scene::Vec3 position = {})
{
    auto* l = parent.add<scene::Lines>(name);
    l->nodes = std::move(nodes);
    l->lineColor = colour;
    l->lineWidth = width;
    l->antiAliased = antiAliased;
    l->setPosition(position);
    return l;
}

// Adds a flat text.
inline scene::FlatText* addText(scene::Object& parent, const std::string& name, const scene::BitmapFont* font,
                                scene::Vec3 position, scene::Vec3 scale, const std::string& text,
                                scene::TextAlignment alignment, scene::TextLayout layout, scene::Color colour)
{
    auto* t = parent.add<scene::FlatText>(name);
    t->font = font;
    t->setPosition(position);
    t->setScale(scale);
    t->setText(text);
    t->alignment = alignment;
    t->layout = layout;
    t->modulateColor = colour;
    return t;
}

// Adds the two red strokes of the cross that takes a scale pointer's place
// while its signal is invalid.
inline void addFailureCross(scene::Object& cross, const std::string& firstStroke, const std::string& secondStroke)
{
    const scene::Color red{1, 0, 0, 1};
    addLines(cross, firstStroke, nodesAt({{2.4f, -1}, {2.1f, 1}}), red, 2, false);
    addLines(cross, secondStroke, nodesAt({{2.4f, 1}, {2.1f, -1}}), red, 2, false);
}

// Adds a small ring of a deviation or glideslope scale (radius 0.04 … 0.06)
// in the default material.
inline scene::Disk* addDot(scene::Object& parent, const std::string& name, scene::Vec3 position)
{
    auto* d = parent.add<scene::Disk>(name);
    d->setPosition(position);
    d->innerRadius = 0.04f;
    d->outerRadius = 0.06f;
    return d;
}

// Adds a white lamp at the given height above the dial centre, without
// specular light, shining all round.
inline scene::Light* addLight(scene::Object& parent, const std::string& name, float height, scene::Color ambient)
{
    auto* l = parent.add<scene::Light>(name);
    l->setPosition(0, 0, height);
    l->ambient = ambient;
    l->diffuse = scene::Color{1, 1, 1, 1};
    l->specular = scene::Color{0, 0, 0, 1};
    return l;
}

// How an instrument's camera is set up.
struct CameraSetup {
    float distance;                   // on the +Z axis above the dial centre
    scene::Object* target = nullptr;  // aimed at when set
    scene::CameraStyle style = scene::CameraStyle::Perspective;
    float focalLength = 50;
    bool looksDown = true;  // sets the view axes: −Z ahead, +Y up
};

// Adds the instrument's camera; depth of view 100.
inline scene::Camera* addCamera(scene::Object& parent, const std::string& name, const CameraSetup& setup)
{
    auto* c = parent.add<scene::Camera>(name);
    c->setPosition(0, 0, setup.distance);
    if (setup.looksDown) {
        c->setDirection({0, 0, -1});
        c->setUp({0, 1, 0});
    }
    c->targetObject = setup.target;
    c->depthOfView = 100;
    c->style = setup.style;
    c->setFocalLength(setup.focalLength);
    return c;
}

// Adds a library material that is just a picture with the default colours.
inline void addPictureMaterial(scene::MaterialLibrary& lib, const std::string& name, const std::string& file,
                               scene::TextureMode mode)
{
    scene::LibraryMaterial m;
    m.name = name;
    m.textureFile = file;
    m.textureMode = mode;
    lib.add(std::move(m));
}

// Adds a shadow plane of size × size at height z under parent: it receives the
// shadow of caster (with its children) cast from light, in black at the given
// opacity, confined to its rectangle (stencil, scissor, transparent).
inline scene::ShadowPlane* addShadowPlane(scene::Object& parent, const std::string& name, float z, float size,
                                          scene::Object* caster, scene::Light* light, float opacity = 0.5f)
{
    auto* p = parent.add<scene::ShadowPlane>(name);
    p->setPosition(0, 0, z);
    p->width = size;
    p->height = size;
    p->shadowingObject = caster;
    p->light = light;
    p->shadowColor = scene::Color{0, 0, 0, opacity};
    p->useStencil = true;
    p->scissor = true;
    p->transparent = true;
    return p;
}

// The change test of the render tick's steps: true when the received value
// has moved at least threshold away from the last applied one. The difference
// is taken in 64 bits, so any two 32-bit values compare without overflow.
inline bool movedBy(std::int64_t received, std::int64_t lastApplied, std::int64_t threshold)
{
    const std::int64_t diff = received > lastApplied ? received - lastApplied : lastApplied - received;
    return diff >= threshold;
}

}  // namespace instruments
