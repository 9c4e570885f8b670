/*
 * Keeps a tree in which each parent owns its children, and reports changes to the scene's
 * listeners. Most setters compare first, store, then call changed(), which raises the counters and
 * passes the news through notifyChanged(). Orientation lives in the dir_ and up_ vectors; the
 * angles only record how far the object has been turned. Matrices are computed on request by
 * walking up the parents, so a moved parent needs no update of its children. Nothing here locks,
 * so one thread must do all the work.
 */
#include "scene/model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "scene/math.h"

namespace scene {

using math::cross;
using math::dot;
using math::multiply;
using math::normalize;
using math::rotate;

float reduceAngle(float degrees)
{
    // The angle less 360 times its truncated quotient by 360: fmod keeps the
    // remainder exact for every float, however large.
    if (!std::isfinite(degrees))
        return 0.0f;
    double r = std::fmod(double(degrees), 360.0);
    // Exactly 180 and -180 both stay as they are, while 190 becomes -170 and -190 becomes 170.
    if (r > 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    return float(r);
}

namespace {

std::uint64_t changes = 0;

}  // namespace

std::uint64_t changeCount() { return changes; }

// ---------------------------------------------------------------- Object

Object::Object(Kind k, std::string name) : kind_(k), name_(std::move(name)) {}

Object::~Object() = default;

void Object::changed()
{
    ++revision_;
    // Drawing from one shared counter makes stamps comparable between objects, even across scenes.
    // Objects outside a scene are stamped too.
    stamp_ = ++changes;
    if (scene_)
        scene_->notifyChanged();
}

void Object::adopt(std::unique_ptr<Object> child)
{
    // The scene pointer is set through the whole subtree, so later changes deep inside it reach
    // the right listeners. childPtrs_ must keep the same members and order as children_, since
    // children() exposes it.
    child->parent_ = this;
    child->setSceneRecursive(scene_);
    childPtrs_.push_back(child.get());
    children_.push_back(std::move(child));
    if (scene_)
        ++scene_->structureRevision_;
    changed();
}

// Hands ownership to the caller, or returns null if child is not a direct child. The released
// subtree keeps its old scene_, and nobody is notified; moveTo and destroy complete those steps.
std::unique_ptr<Object> Object::release(Object* child)
{
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Object>& p) { return p.get() == child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<Object> owned = std::move(*it);
    children_.erase(it);
    childPtrs_.erase(std::find(childPtrs_.begin(), childPtrs_.end(), child));
    owned->parent_ = nullptr;
    return owned;
}

void Object::setSceneRecursive(Scene* s)
{
    scene_ = s;
    for (auto& c : children_)
        c->setSceneRecursive(s);
}

void Object::setPosition(Vec3 p)
{
    if (p == position_)
        return;
    position_ = p;
    changed();
}

void Object::setPositionX(float v) { setPosition(Vec3{v, position_.y, position_.z}); }
void Object::setPositionY(float v) { setPosition(Vec3{position_.x, v, position_.z}); }
void Object::setPositionZ(float v) { setPosition(Vec3{position_.x, position_.y, v}); }

void Object::setScale(Vec3 s)
{
    if (s == scale_)
        return;
    scale_ = s;
    changed();
}

Vec3 Object::direction() const { return Vec3{float(dir_[0]), float(dir_[1]), float(dir_[2])}; }

Vec3 Object::up() const { return Vec3{float(up_[0]), float(up_[1]), float(up_[2])}; }

void Object::setDirection(Vec3 d)
{
    double nd[3] = {d.x, d.y, d.z};
    normalize(nd);
    if (dot(nd, nd) == 0)
        return;
    std::copy(nd, nd + 3, dir_);
    // Keep up perpendicular to the direction.
    double right[3];
    cross(up_, dir_, right);
    // The squared length is the squared sine of the angle between two unit vectors, so this
    // catches near-parallel ones. From the default frame, direction (0, 1, 0) gives alt (1, 0, 0),
    // right (0, 0, 1) and up (1, 0, 0).
    if (dot(right, right) < 1e-12) {
        // Up was parallel to the new direction: pick any perpendicular.
        double alt[3] = {std::fabs(dir_[0]) < 0.9 ? 1.0 : 0.0, std::fabs(dir_[0]) < 0.9 ? 0.0 : 1.0, 0};
        cross(alt, dir_, right);
    }
    normalize(right);
    cross(dir_, right, up_);
    normalize(up_);
    changed();
}

void Object::setUp(Vec3 u)
{
    double nu[3] = {u.x, u.y, u.z};
    normalize(nu);
    if (dot(nu, nu) == 0)
        return;
    // Keep the direction perpendicular to the new up.
    double right[3];
    cross(nu, dir_, right);
    if (dot(right, right) < 1e-12) {
        std::copy(nu, nu + 3, up_);
        changed();
        return;
    }
    normalize(right);
    std::copy(nu, nu + 3, up_);
    // Here up is kept exactly and direction gives way, the reverse of setDirection, so the vector
    // set last wins.
    cross(right, up_, dir_);
    normalize(dir_);
    changed();
}

// Turns the frame without calling changed(); the angle setters do that after storing the new
// angle.
void Object::rotateAbout(const double axisIn[3], double degrees)
{
    double axis[3] = {axisIn[0], axisIn[1], axisIn[2]};
    normalize(axis);
    rotate(dir_, axis, degrees);
    rotate(up_, axis, degrees);
    // Re-orthonormalise against drift.
    normalize(dir_);
    double right[3];
    cross(up_, dir_, right);
    normalize(right);
    cross(dir_, right, up_);
    normalize(up_);
}

void Object::setRollAngle(float a)
{
    if (a == roll_)
        return;
    double axis[3] = {dir_[0], dir_[1], dir_[2]};
    // Only the difference is applied, so the result depends on the order in which roll, turn and
    // pitch are set. From 170, setting 190 turns by 20 and stores -170; setting 190 again turns a
    // full 360 and still reports a change.
    rotateAbout(axis, double(a) - double(roll_));
    roll_ = reduceAngle(a);
    changed();
}

void Object::setTurnAngle(float a)
{
    if (a == turn_)
        return;
    double axis[3] = {up_[0], up_[1], up_[2]};
    rotateAbout(axis, double(a) - double(turn_));
    turn_ = reduceAngle(a);
    changed();
}

void Object::setPitchAngle(float a)
{
    if (a == pitch_)
        return;
    double axis[3];
    // This axis is the negative of local X, so a positive pitch swings the direction toward up: by
    // 90 degrees from the default frame, (0, 0, 1) becomes (0, 1, 0).
    cross(dir_, up_, axis);
    rotateAbout(axis, double(a) - double(pitch_));
    pitch_ = reduceAngle(a);
    changed();
}

void Object::setStoredAngles(float roll, float turn, float pitch)
{
    // No change is reported, as localMatrix does not read the angles.
    roll_ = reduceAngle(roll);
    turn_ = reduceAngle(turn);
    pitch_ = reduceAngle(pitch);
}

void Object::setVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    changed();
}

bool Object::effectivelyVisible() const
{
    for (const Object* o = this; o; o = o->parent_)
        if (!o->visible_)
            return false;
    return true;
}

void Object::moveTo(Object* newParent)
{
    if (!newParent || !parent_ || newParent == this)
        return;
    // Otherwise the subtree would own itself and be cut off from the root.
    for (const Object* p = newParent; p; p = p->parent_)
        if (p == this)
            return;  // cannot move under its own descendant
    // Read before adopt, which overwrites scene_.
    Scene* s = scene_;
    std::unique_ptr<Object> self = parent_->release(this);
    newParent->adopt(std::move(self));
    if (s && s != scene_)
        s->notifyChanged();
}

void Object::localMatrix(double m[16]) const
{
    double right[3];
    cross(up_, dir_, right);
    const double sx = scale_.x, sy = scale_.y, sz = scale_.z;
    // Scaling whole columns applies the scale along the object's own axes, before rotation and
    // translation.
    m[0] = right[0] * sx;
    m[1] = right[1] * sx;
    m[2] = right[2] * sx;
    m[3] = 0;
    m[4] = up_[0] * sy;
    m[5] = up_[1] * sy;
    m[6] = up_[2] * sy;
    m[7] = 0;
    m[8] = dir_[0] * sz;
    m[9] = dir_[1] * sz;
    m[10] = dir_[2] * sz;
    m[11] = 0;
    m[12] = position_.x;
    m[13] = position_.y;
    m[14] = position_.z;
    m[15] = 1;
}

void Object::worldMatrix(double m[16]) const
{
    localMatrix(m);
    for (const Object* p = parent_; p; p = p->parent_) {
        double pm[16];
        p->localMatrix(pm);
        // Each ancestor goes on the left, so the nearest parent acts first and the root last.
        multiply(pm, m, m);
    }
}

Vec3 Object::absolutePosition() const
{
    double m[16];
    worldMatrix(m);
    return Vec3{float(m[12]), float(m[13]), float(m[14])};
}

// ---------------------------------------------------------------- subclasses

void FlatText::setText(const std::string& t)
{
    if (t == text_)
        return;
    text_ = t;
    changed();
}

void Camera::setFocalLength(float f)
{
    if (f == focal_)
        return;
    focal_ = f;
    changed();
}

// ---------------------------------------------------------------- Scene

namespace {
// Exists because Object's constructor is protected, so the scene cannot create a bare Object.
class Root : public Object {
public:
    explicit Root(std::string n) : Object(Kind::Dummy, std::move(n)) {}
};
}  // namespace

Scene::Scene(std::string name) : name_(std::move(name)), root_(new Root("(root)")) { root_->setSceneRecursive(this); }

Scene::~Scene()
{
    // Objects die without notifying anybody.
    root_->setSceneRecursive(nullptr);
}

Object* Scene::find(const std::string& name) const
{
    Object* found = nullptr;
    std::function<bool(Object&)> walk = [&](Object& o) {
        // The root is skipped even if its name matches, so callers cannot obtain it by search.
        if (o.name() == name && &o != root_.get()) {
            found = &o;
            return true;
        }
        for (Object* c : o.children())
            if (walk(*c))
                return true;
        return false;
    };
    walk(*root_);
    return found;
}

void Scene::forgetReferences(Object* gone)
{
    forEach([gone](Object& o) {
        if (auto* sp = dynamic_cast<ShadowPlane*>(&o)) {
            if (sp->shadowingObject == gone)
                sp->shadowingObject = nullptr;
            if (sp->light == gone)
                sp->light = nullptr;
        } else if (auto* cam = dynamic_cast<Camera*>(&o)) {
            if (cam->targetObject == gone)
                cam->targetObject = nullptr;
        }
    });
}

void Scene::destroy(Object* obj)
{
    if (!obj || obj == root_.get() || obj->scene_ != this || !obj->parent_)
        return;
    // The order matters: once detached, the subtree is not visited by forgetReferences, which
    // clears pointers held by the survivors while the addresses are still valid. Listeners hear of
    // it only after the memory is freed and the tree is consistent.
    std::unique_ptr<Object> owned = obj->parent_->release(obj);
    // Anything inside the destroyed subtree is gone too.
    std::vector<Object*> gone;
    std::function<void(Object&)> collect = [&](Object& o) {
        gone.push_back(&o);
        for (Object* c : o.children())
            collect(*c);
    };
    collect(*owned);
    owned->setSceneRecursive(nullptr);
    ++structureRevision_;
    for (Object* g : gone)
        forgetReferences(g);
    owned.reset();
    notifyChanged();
}

void Scene::addListener(SceneListener* l)
{
    for (auto& e : listeners_)
        if (e.listener == l)
            return;
    // The scene does not own the listener, which must be removed before it dies.
    listeners_.push_back({l, false});
}

void Scene::removeListener(SceneListener* l)
{
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [l](const Entry& e) { return e.listener == l; }),
        listeners_.end());
}

void Scene::drawn(SceneListener* l)
{
    for (auto& e : listeners_)
        if (e.listener == l)
            e.pending = false;
}

void Scene::notifyChanged()
{
    ++revision_;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        // Three changes before drawn() raise revision_ by three but call the listener once.
        // pending is set before the call so that a change made inside sceneChanged() does not call
        // it again, and indexing survives a listener being added there.
        if (!listeners_[i].pending) {
            listeners_[i].pending = true;
            listeners_[i].listener->sceneChanged();
        }
    }
}

// The root itself is not passed to f. f must not add or remove objects, because the walk is
// iterating over the live child lists.
void Scene::forEach(const std::function<void(Object&)>& f) const
{
    std::function<void(Object&)> walk = [&](Object& o) {
        f(o);
        for (Object* c : o.children())
            walk(*c);
    };
    for (Object* c : root_->children())
        walk(*c);
}

}  // namespace scene
