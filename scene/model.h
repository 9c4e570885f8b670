// Scene model: a tree of scene objects with the properties the instruments move.
// Free of OpenGL and Qt so the instruments and their tests need neither.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/font.h"
#include "scene/material.h"
#include "scene/types.h"

namespace scene {

// Reduces an angle into -180 … 180 the way an object does when it is given one:
// the angle less 360 times its truncated quotient by 360, then less 360 if above
// 180 or plus 360 if below -180. Single precision, as objects keep their angles.
float reduceAngle(float degrees);

class Scene;

enum class Kind { Dummy, Disk, Plane, Polygon, Lines, Cylinder, FlatText, Light, Camera, ShadowPlane };

// Base of every object. Position, scale and orientation are in the parent's frame.
// The local frame: X = up × direction, Y = up, Z = direction; the local matrix
// is translate(position) · rotate([X Y Z]) · scale(scale).
class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    Scene* scene() const { return scene_; }
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return childPtrs_; }

    // Creates a child of type T (constructed with its name), appended last.
    template <class T>
    T* add(const std::string& name)
    {
        auto p = std::unique_ptr<T>(new T(name));
        T* raw = p.get();
        adopt(std::move(p));
        return raw;
    }

    Vec3 position() const { return position_; }
    void setPosition(Vec3 p);
    void setPosition(float x, float y, float z) { setPosition(Vec3{x, y, z}); }
    void setPositionX(float v);
    void setPositionY(float v);
    void setPositionZ(float v);

    Vec3 scale() const { return scale_; }
    void setScale(Vec3 s);
    void setScale(float x, float y, float z) { setScale(Vec3{x, y, z}); }

    Vec3 direction() const;
    Vec3 up() const;
    // Sets the orientation vectors as stored (both are normalised; up is made
    // perpendicular to direction). Angles are left as they are.
    void setDirection(Vec3 d);
    void setUp(Vec3 u);

    // Angles turn the object from its current orientation by (new − current):
    // roll about its direction, turn about its up, pitch about direction × up,
    // all right-handed. The angle is kept reduced into −180 … 180.
    float rollAngle() const { return roll_; }
    float turnAngle() const { return turn_; }
    float pitchAngle() const { return pitch_; }
    void setRollAngle(float a);
    void setTurnAngle(float a);
    void setPitchAngle(float a);
    // The angles as stored beside a direction and up that already include
    // them: sets the kept values without turning the object.
    void setStoredAngles(float roll, float turn, float pitch);

    bool visible() const { return visible_; }
    void setVisible(bool v);
    // Visible and every ancestor visible.
    bool effectivelyVisible() const;

    Material& material() { return material_; }
    const Material& material() const { return material_; }
    // Use after changing material() while the scene is shown.
    void materialChanged() { changed(); }

    // Moves this object to be the last child of newParent (in the same scene),
    // keeping its local position, scale and angles.
    void moveTo(Object* newParent);

    // Local transform, column-major 4×4 (OpenGL order), and the transform to the
    // scene's frame.
    void localMatrix(double m[16]) const;
    void worldMatrix(double m[16]) const;
    Vec3 absolutePosition() const;

    // Bumped on every change of this object; used by caches.
    std::uint64_t revision() const { return revision_; }
    // The process-wide change count (changeCount()) at this object's last
    // change: the object changed after a moment when the count stood at n
    // exactly when its stamp is above n. Its children's stamps tell nothing
    // about it, nor its stamp about its parent's changes.
    std::uint64_t changeStamp() const { return stamp_; }

protected:
    Object(Kind k, std::string name);
    void changed();

private:
    friend class Scene;
    void adopt(std::unique_ptr<Object> child);
    std::unique_ptr<Object> release(Object* child);
    void setSceneRecursive(Scene* s);
    void rotateAbout(const double axis[3], double degrees);

    Kind kind_;
    std::string name_;
    Scene* scene_ = nullptr;
    Object* parent_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<Object*> childPtrs_;
    Vec3 position_{};
    Vec3 scale_{1, 1, 1};
    double dir_[3] = {0, 0, 1};
    double up_[3] = {0, 1, 0};
    float roll_ = 0, turn_ = 0, pitch_ = 0;
    bool visible_ = true;
    Material material_{};
    std::uint64_t revision_ = 0;
    std::uint64_t stamp_ = 0;
};

// How many object changes this process has made so far (one thread, like
// everything in the scene model).
std::uint64_t changeCount();

class Dummy : public Object {
public:
    explicit Dummy(std::string name) : Object(Kind::Dummy, std::move(name)) {}
};

// Disk in its X–Y plane facing +Z; angles clockwise from +Y in degrees.
class Disk : public Object {
public:
    explicit Disk(std::string name) : Object(Kind::Disk, std::move(name)) {}
    float innerRadius = 0;
    float outerRadius = 0.5f;
    int slices = 16;
    int loops = 2;
    float startAngle = 0;
    float sweepAngle = 360;
};

// Rectangle centred on its position in its X–Y plane, facing +Z. Texture: top
// of the picture toward +Y.
class Plane : public Object {
public:
    explicit Plane(std::string name) : Object(Kind::Plane, std::move(name)) {}
    float width = 1;
    float height = 1;
};

// Filled outline in its own frame (concave allowed), both faces drawn.
class Polygon : public Object {
public:
    explicit Polygon(std::string name) : Object(Kind::Polygon, std::move(name)) {}
    std::vector<Vec3> nodes;
};

// Open polyline through its nodes; width in pixels; unlit.
class Lines : public Object {
public:
    explicit Lines(std::string name) : Object(Kind::Lines, std::move(name)) {}
    std::vector<Vec3> nodes;
    float lineWidth = 1;
    Color lineColor{1, 1, 1, 1};
    bool antiAliased = false;
};

// Cylinder along its up (local Y), centred on its position. A library texture is
// wrapped once around the side: the picture's horizontal axis around the axis,
// its vertical axis along it (see the renderer for the exact mapping).
class Cylinder : public Object {
public:
    explicit Cylinder(std::string name) : Object(Kind::Cylinder, std::move(name)) {}
    float topRadius = 0.5f;
    float bottomRadius = 0.5f;
    float height = 1;
    int slices = 16;
    int stacks = 1;
    bool side = true, top = true, bottom = true;
};

// Bitmap-font text in its X–Y plane; one font pixel per unit before its scale;
// unlit; glyph coverage as alpha, tinted by modulateColor.
class FlatText : public Object {
public:
    explicit FlatText(std::string name) : Object(Kind::FlatText, std::move(name)) {}
    const BitmapFont* font = nullptr;
    TextAlignment alignment = TextAlignment::Left;
    TextLayout layout = TextLayout::Top;
    Color modulateColor{1, 1, 1, 1};
    const std::string& text() const { return text_; }
    // Changing the text marks the scene changed; setting the same text does not.
    void setText(const std::string& t);

private:
    std::string text_;
};

class Light : public Object {
public:
    explicit Light(std::string name) : Object(Kind::Light, std::move(name)) {}
    Color ambient{0, 0, 0, 1};
    Color diffuse{1, 1, 1, 1};
    Color specular{1, 1, 1, 1};
    float constAttenuation = 1, linearAttenuation = 0, quadraticAttenuation = 0;
    float spotCutOff = 180;
    bool shining = true;
};

enum class CameraStyle { Perspective, InfinitePerspective };

class Camera : public Object {
public:
    explicit Camera(std::string name) : Object(Kind::Camera, std::move(name)) {}
    // Looks at targetObject's absolute position when set, else along its direction.
    Object* targetObject = nullptr;
    CameraStyle style = CameraStyle::Perspective;
    float depthOfView = 100;
    float sceneScale = 1;
    float nearPlaneBias = 1;
    float focalLength() const { return focal_; }
    void setFocalLength(float f);

private:
    float focal_ = 50;
};

// Invisible rectangle (width × height centred on its position, normal +Z) that
// receives the shadow of shadowingObject (with its children) cast from light.
class ShadowPlane : public Object {
public:
    explicit ShadowPlane(std::string name) : Object(Kind::ShadowPlane, std::move(name)) {}
    float width = 1;
    float height = 1;
    Object* shadowingObject = nullptr;
    Light* light = nullptr;
    Color shadowColor{0, 0, 0, 0.5f};
    bool useStencil = true, scissor = true, transparent = true;
};

// Receives change notifications of a scene (a viewer).
class SceneListener {
public:
    virtual ~SceneListener() = default;
    // Called at most once between two calls of Scene::drawn(listener).
    virtual void sceneChanged() = 0;
};

class Scene {
public:
    explicit Scene(std::string name = {});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Object& root() { return *root_; }
    const Object& root() const { return *root_; }

    template <class T>
    T* add(const std::string& name)
    {
        return root_->add<T>(name);
    }

    // First object with that name, depth first in drawing order; nullptr if none.
    Object* find(const std::string& name) const;
    template <class T>
    T* findAs(const std::string& name) const
    {
        return dynamic_cast<T*>(find(name));
    }

    // Destroys an object with its children; it is gone from drawing. Shadow planes
    // and cameras that referred to it forget it.
    void destroy(Object* obj);

    void addListener(SceneListener* l);
    void removeListener(SceneListener* l);
    // A listener calls this when it starts drawing: the next change notifies it again.
    void drawn(SceneListener* l);

    // Bumped on every change in the scene.
    std::uint64_t revision() const { return revision_; }
    // Bumped whenever an object joins the tree, leaves it or moves to another
    // parent (the changes that an object's own stamp does not tell).
    std::uint64_t structureRevision() const { return structureRevision_; }

    // The library whose entries the objects' libraryMaterial names refer to;
    // nullptr (the default): any existing library, newest first.
    void setMaterialLibrary(const MaterialLibrary* lib) { library_ = lib; }
    const MaterialLibrary* materialLibrary() const { return library_; }

    // Calls f on every object in drawing order (depth first, parents first).
    void forEach(const std::function<void(Object&)>& f) const;

private:
    friend class Object;
    void notifyChanged();
    void forgetReferences(Object* gone);

    std::string name_;
    std::unique_ptr<Object> root_;
    struct Entry {
        SceneListener* listener;
        bool pending;
    };
    std::vector<Entry> listeners_;
    std::uint64_t revision_ = 0;
    std::uint64_t structureRevision_ = 0;
    const MaterialLibrary* library_ = nullptr;
};

}  // namespace scene
