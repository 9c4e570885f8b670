/*
 * Works out which device pixels differ from the last recorded frame. wholeFrame() records the
 * screen rectangle of each drawn object and shadow; changes() compares change stamps with the
 * recorded count, projects again what changed and returns old and new rectangles, merged. Both go
 * through walk(), which runs a Walk over the scene tree and then replaces the tracker's maps,
 * stamp and view. changes() answers false, with no rectangles, when the record does not fit the
 * view or when the camera or a light changed; in the latter case it stays false until wholeFrame()
 * has run.
 */
#include "scene/damage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/math.h"
#include "scene/shadow_projection.h"

namespace scene {

using math::identity;
using math::invert;
using math::multiply;
using math::transformPoint;

namespace {

// The renderer draws no deeper than this below the root's children.
constexpr int kMaxDepth = 64;

// Device pixels around a shape's projected corners that its pixels may reach
// (edge rules, smoothing).
constexpr int kEdgePixels = 2;

// A box in an object's own frame: minimum and maximum corner.
struct Box {
    // Flat shapes have equal corners on one axis; text sets only x and y and relies on these zeros
    // for z.
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
};

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// An empty operand is ignored instead of stretching the result to its coordinates, so a union can
// be accumulated from a default rectangle, as casterBounds() does.
PixelRect PixelRect::united(const PixelRect& o) const
{
    if (empty())
        return o;
    if (o.empty())
        return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

// Rectangles that do not overlap give crossed corners here; returning the default one instead
// makes such results compare equal in the old-against-new tests.
PixelRect PixelRect::intersected(const PixelRect& o) const
{
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.empty() ? PixelRect{} : r;
}

// Joins two rectangles when their bounding rectangle covers at most slack pixels more than their
// areas added up. With slack 0, 10 by 10 squares at x 0 and x 10 join (200 against 100 + 100); at
// x 0 and x 30 they stay apart (400 against 200).
void mergeRects(std::vector<PixelRect>& rects, long long slack, std::size_t maxRects)
{
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const PixelRect& r) { return r.empty(); }), rects.end());
    bool merged = true;
    while (merged) {
        merged = false;
        // A merge grows one element and erases another, so both loops stop and the search starts
        // over: the grown rectangle may now join one that was passed before. Each round removes a
        // rectangle, which bounds the number of rounds.
        for (std::size_t i = 0; i < rects.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < rects.size() && !merged; ++j) {
                const PixelRect u = rects[i].united(rects[j]);
                if (u.area() <= rects[i].area() + rects[j].area() + slack) {
                    rects[i] = u;
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
    }
    // Over the limit, the list collapses to one bounding rectangle, not to maxRects of them.
    if (rects.size() > maxRects) {
        PixelRect all;
        for (const PixelRect& r : rects)
            all = all.united(r);
        rects.assign(1, all);
    }
}

// One pass over the scene's tree with the frame's matrices.
struct DamageTracker::Walk {
    const FrameView& view;
    const TextExtent& textExtent;
    bool all;             // every object counts as changed
    std::uint64_t since;  // change count at the last frame
    const std::unordered_map<const Object*, PixelRect>& oldObjects;
    const std::unordered_map<const Object*, PixelRect>& oldShadows;
    // Filled afresh beside the old maps, so that walk() can tell what has vanished by comparing
    // the two.
    std::unordered_map<const Object*, PixelRect> objects;
    std::unordered_map<const Object*, PixelRect> shadows;
    // Null while a whole frame is only being recorded; add() then drops everything.
    std::vector<PixelRect>* damage = nullptr;
    double projectionView[16];
    PixelRect frame;

    Walk(const FrameView& v, const TextExtent& text, bool everything, std::uint64_t changedAfter,
         const std::unordered_map<const Object*, PixelRect>& oldObj,
         const std::unordered_map<const Object*, PixelRect>& oldSh)
        : view(v), textExtent(text), all(everything), since(changedAfter), oldObjects(oldObj), oldShadows(oldSh)
    {
        multiply(view.projection, view.view, projectionView);
        frame = {0, 0, view.width, view.height};
    }

    void add(const PixelRect& r)
    {
        if (damage && !r.empty())
            damage->push_back(r);
    }

    // The device pixels that the box seen through model (object to scene)
    // can reach; the whole frame when a corner lies behind the eye or is not
    // finite.
    PixelRect project(const double model[16], const Box& b, double pad) const
    {
        double m[16];
        multiply(projectionView, model, m);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (int i = 0; i < 8; ++i) {
            const double p[4] = {(i & 1) ? b.hi[0] : b.lo[0], (i & 2) ? b.hi[1] : b.lo[1], (i & 4) ? b.hi[2] : b.lo[2],
                                 1};
            double c[4];
            transformPoint(m, p, c);
            // Dividing by a w of zero or less would put the corner in a meaningless place, so no
            // smaller bound can be given. The negated comparison catches a NaN w as well.
            if (!(c[3] > 1e-9) || !finite(c[0]) || !finite(c[1]))
                return frame;
            // Maps -1..1 to 0..width: a quotient of 0.5 in a frame 800 wide gives 600. The y axis
            // is not flipped, so rows count up with clip space y.
            const double x = (c[0] / c[3] * 0.5 + 0.5) * view.width;
            const double y = (c[1] / c[3] * 0.5 + 0.5) * view.height;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // The clamp has to come before the cast, since converting a double outside the range of
        // int is undefined. Rounding goes outward so that partly covered pixels count.
        const double lim = 1e6;  // far outside any frame, within int
        const PixelRect r{
            int(std::clamp(std::floor(minX - pad), -lim, lim)), int(std::clamp(std::floor(minY - pad), -lim, lim)),
            int(std::clamp(std::ceil(maxX + pad), -lim, lim)), int(std::clamp(std::ceil(maxY + pad), -lim, lim))};
        return r.intersected(frame);
    }

    // The box an object draws in its own frame, and the pixels its edges may
    // reach beyond it; false when it draws nothing of its own. Shadows
    // (forShadow) draw the shapes and lines only.
    bool shape(const Object& o, Box& b, double& pad, bool forShadow) const
    {
        pad = kEdgePixels * std::max(1.0, view.pixelScale);
        auto square = [&b](double hw, double hh, double hz) {
            b.lo[0] = -hw;
            b.hi[0] = hw;
            b.lo[1] = -hh;
            b.hi[1] = hh;
            b.lo[2] = -hz;
            b.hi[2] = hz;
        };
        // Bounds the finite nodes and skips the others; the shape counts as drawn only when at
        // least `least` finite ones remain.
        auto nodes = [&b](const std::vector<Vec3>& list, std::size_t least) {
            std::size_t n = 0;
            for (const Vec3& v : list) {
                if (!finite(v.x) || !finite(v.y) || !finite(v.z))
                    continue;
                const double p[3] = {v.x, v.y, v.z};
                for (int k = 0; k < 3; ++k) {
                    b.lo[k] = n ? std::min(b.lo[k], p[k]) : p[k];
                    b.hi[k] = n ? std::max(b.hi[k], p[k]) : p[k];
                }
                ++n;
            }
            return n >= least;
        };
        switch (o.kind()) {
        case Kind::Disk: {
            const auto& d = static_cast<const Disk&>(o);
            // The box takes the full circle whatever the sweep, which may be larger than needed
            // but never too small. The negated test also rejects a NaN radius.
            const double r = std::fabs(double(d.outerRadius));
            if (!(r > 0) || d.sweepAngle == 0)
                return false;
            square(r, r, 0);
            return true;
        }
        case Kind::Plane: {
            const auto& p = static_cast<const Plane&>(o);
            square(std::fabs(p.width) / 2.0, std::fabs(p.height) / 2.0, 0);
            return true;
        }
        case Kind::ShadowPlane: {
            const auto& p = static_cast<const ShadowPlane&>(o);
            // A transparent plane has no pixels of its own, yet visit() still tracks the shadow
            // that falls on it.
            if (p.transparent || forShadow)
                return false;
            square(std::fabs(p.width) / 2.0, std::fabs(p.height) / 2.0, 0);
            return true;
        }
        case Kind::Polygon:
            return nodes(static_cast<const Polygon&>(o).nodes, 3);
        case Kind::Lines: {
            const auto& l = static_cast<const Lines&>(o);
            double w = l.lineWidth;
            if (!(w > 0))
                w = 1;
            // Half the line width lies on each side of the projected nodes. Width 3 at scale 1
            // gives 2 + 1.5 + 1 = 4.5 pixels; widths above 64 count as 64.
            pad += std::min(w, 64.0) * std::max(1.0, view.pixelScale) / 2.0 + 1;
            return nodes(l.nodes, 2);
        }
        case Kind::Cylinder: {
            const auto& c = static_cast<const Cylinder&>(o);
            // The larger radius bounds both ends; the axis runs along y.
            const double r = std::max(std::fabs(double(c.topRadius)), std::fabs(double(c.bottomRadius)));
            square(r, std::fabs(double(c.height)) / 2.0, r);
            return true;
        }
        case Kind::FlatText: {
            if (forShadow)
                return false;
            const auto& t = static_cast<const FlatText&>(o);
            float box[4];
            if (t.text().empty() || !textExtent || !textExtent(t, box))
                return false;
            // The two corners may come in either order, so they are sorted here.
            b.lo[0] = std::min(box[0], box[2]);
            b.hi[0] = std::max(box[0], box[2]);
            b.lo[1] = std::min(box[1], box[3]);
            b.hi[1] = std::max(box[1], box[3]);
            return true;
        }
        default:
            return false;
        }
    }

    // Latest stamp of the object and everything above it, because moving a parent moves the object
    // too. Null gives 0, which never counts as newer.
    static std::uint64_t ancestorsStamp(const Object* o)
    {
        std::uint64_t s = 0;
        for (; o; o = o->parent())
            s = std::max(s, o->changeStamp());
        return s;
    }

    // Latest stamp of the object and its descendants. Hidden ones count too, which can cost a
    // needless redraw but misses none.
    static std::uint64_t subtreeStamp(const Object& o, int depth)
    {
        std::uint64_t s = o.changeStamp();
        if (depth <= kMaxDepth)
            for (const Object* c : o.children())
                s = std::max(s, subtreeStamp(*c, depth + 1));
        return s;
    }

    // Passes the world matrix and the latest stamp down the tree, so a change to a parent marks
    // its whole subtree as changed. A hidden object ends the descent and leaves no entry in the
    // new maps; walk() takes that as vanished and damages the old rectangles.
    void visit(const Object& o, const double parentWorld[16], std::uint64_t parentStamp, int depth)
    {
        if (!o.visible() || depth > kMaxDepth)
            return;
        double local[16], world[16];
        o.localMatrix(local);
        multiply(parentWorld, local, world);
        const std::uint64_t stamp = std::max(o.changeStamp(), parentStamp);
        const bool changed = all || stamp > since;
        Box b;
        double pad = 0;
        if (shape(o, b, pad, false)) {
            auto old = oldObjects.find(&o);
            if (changed || old == oldObjects.end()) {
                const PixelRect r = project(world, b, pad);
                objects[&o] = r;
                // The old place needs repainting only if it differs from the new one, which is
                // added in any case: a change such as a colour leaves the rectangle as it was.
                if (old != oldObjects.end() && !(old->second == r))
                    add(old->second);
                add(r);
            } else {
                // Carried over without projecting, which holds because changes() has already
                // checked that matrices and frame size are the same. Without this entry the object
                // would look vanished.
                objects[&o] = old->second;
            }
        }
        if (o.kind() == Kind::ShadowPlane)
            shadow(static_cast<const ShadowPlane&>(o), world, stamp);
        for (const Object* c : o.children())
            visit(*c, world, stamp, depth + 1);
    }

    // Whether a light (shown or not: every shining light lights the scene)
    // moved or changed since the last frame: then every lit pixel may differ.
    bool lightChanged(const Object& o, std::uint64_t parentStamp, int depth) const
    {
        const std::uint64_t stamp = std::max(o.changeStamp(), parentStamp);
        if (o.kind() == Kind::Light && stamp > since)
            return true;
        if (depth <= kMaxDepth)
            for (const Object* c : o.children())
                if (lightChanged(*c, stamp, depth + 1))
                    return true;
        return false;
    }

    // A shadow depends on the plane, the caster with its parents and descendants, and the light
    // with its parents, so the newest stamp of them all decides whether the old rectangle can be
    // kept.
    void shadow(const ShadowPlane& sp, const double world[16], std::uint64_t planeStamp)
    {
        std::uint64_t stamp = planeStamp;
        if (sp.shadowingObject)
            stamp = std::max({stamp, ancestorsStamp(sp.shadowingObject), subtreeStamp(*sp.shadowingObject, 0)});
        if (sp.light)
            stamp = std::max(stamp, ancestorsStamp(sp.light));
        auto old = oldShadows.find(&sp);
        if (!all && stamp <= since && old != oldShadows.end()) {
            shadows[&sp] = old->second;
            return;
        }
        const PixelRect r = shadowBounds(sp, world);
        shadows[&sp] = r;
        if (old != oldShadows.end() && !(old->second == r))
            add(old->second);
        add(r);
    }

    // The pixels the caster's shadow can darken on the plane: its shapes
    // projected from the light onto the plane, within the plane's bounds on
    // the screen when the plane confines its shadow to them.
    PixelRect shadowBounds(const ShadowPlane& sp, const double world[16]) const
    {
        const Object* caster = sp.shadowingObject;
        const Light* light = sp.light;
        double inv[16];
        // Without a visible caster and a light, both in this scene, and an invertible plane matrix
        // there is no shadow. The empty result still lets shadow() damage the place where one was
        // before.
        if (!caster || !light || !caster->effectivelyVisible() || caster->scene() != view.scene ||
            light->scene() != view.scene || !invert(world, inv))
            return {};
        double shadowWorld[16];
        if (!casterOntoPlane(sp, world, inv, shadowWorld))
            return {};
        PixelRect r;
        // casterBounds() applies the caster's own local matrix first, so shadowWorld takes the
        // place of its parent's matrix.
        casterBounds(*caster, shadowWorld, 0, r);
        if (sp.scissor) {
            Box plane;
            plane.lo[0] = -std::fabs(sp.width) / 2.0;
            plane.hi[0] = std::fabs(sp.width) / 2.0;
            plane.lo[1] = -std::fabs(sp.height) / 2.0;
            plane.hi[1] = std::fabs(sp.height) / 2.0;
            const PixelRect bounds = project(world, plane, 1);
            // If the plane really fills the frame, skipping the cut changes nothing, since r
            // already lies within the frame.
            if (!(bounds == frame))  // a corner behind the eye: the renderer does not confine it
                r = r.intersected(bounds);
        }
        return r;
    }

    void casterBounds(const Object& o, const double parentM[16], int depth, PixelRect& r) const
    {
        // project() never reaches beyond the frame, so once r equals it nothing can grow and the
        // rest of the subtree is skipped.
        if (!o.visible() || depth > kMaxDepth || r == frame)
            return;
        double local[16], m[16];
        o.localMatrix(local);
        multiply(parentM, local, m);
        Box b;
        double pad = 0;
        if (shape(o, b, pad, true))
            r = r.united(project(m, b, pad));
        for (const Object* c : o.children())
            casterBounds(*c, m, depth + 1, r);
    }
};

DamageTracker::DamageTracker(TextExtent textExtent) : textExtent_(std::move(textExtent)) {}

// stamp_ keeps its old value, which does no harm while valid_ is false: changes() refuses, and
// wholeFrame() treats every object as changed.
void DamageTracker::forget()
{
    valid_ = false;
    objects_.clear();
    shadows_.clear();
}

// Returns false before touching the record when the camera or a light changed; otherwise it stores
// this frame as the one to compare with next. The damage pointer is null when the caller wants
// only the record.
bool DamageTracker::walk(const FrameView& view, bool all, std::vector<PixelRect>* damage)
{
    Walk w(view, textExtent_, all, stamp_, objects_, shadows_);
    w.damage = damage;
    double root[16];
    identity(root);
    const Object& top = view.scene->root();
    if (!all && (w.ancestorsStamp(view.camera) > stamp_ || w.lightChanged(top, 0, 0)))
        return false;  // the view or the lighting of everything changed
    const std::uint64_t rootStamp = top.changeStamp();
    for (const Object* c : top.children())
        w.visit(*c, root, rootStamp, 0);
    // This catches objects hidden since the last frame, with their subtrees. The stored pointers
    // serve as keys only and are not dereferenced here.
    if (damage) {
        // What was drawn last time and is not drawn now.
        for (const auto& [o, r] : objects_)
            if (!w.objects.count(o))
                damage->push_back(r);
        for (const auto& [o, r] : shadows_)
            if (!w.shadows.count(o))
                damage->push_back(r);
    }
    objects_ = std::move(w.objects);
    shadows_ = std::move(w.shadows);
    // Later walks look for stamps above this count, so everything up to now passes as drawn.
    stamp_ = changeCount();
    structure_ = view.scene->structureRevision();
    scene_ = view.scene;
    camera_ = view.camera;
    std::copy(view.projection, view.projection + 16, projection_);
    std::copy(view.view, view.view + 16, view_);
    width_ = view.width;
    height_ = view.height;
    pixelScale_ = view.pixelScale;
    valid_ = true;
    return true;
}

// Call it when everything is drawn: it starts a new record and is the only way to make the tracker
// valid again after forget().
void DamageTracker::wholeFrame(const FrameView& view)
{
    forget();
    walk(view, true, nullptr);
}

// True with an empty list means nothing has to be redrawn. A true result also records the new
// state, so the caller has to repaint the returned rectangles: the next call does not report them
// again.
bool DamageTracker::changes(const FrameView& view, std::vector<PixelRect>& out)
{
    out.clear();
    // The kept rectangles were computed from exactly these matrices and sizes; if one differs,
    // even unchanged objects may lie elsewhere on the screen.
    if (!valid_ || view.scene != scene_ || view.camera != camera_ || view.scene->structureRevision() != structure_ ||
        view.width != width_ || view.height != height_ || view.pixelScale != pixelScale_ ||
        !std::equal(projection_, projection_ + 16, view.projection) || !std::equal(view_, view_ + 16, view.view))
        return false;
    std::vector<PixelRect> damage;
    if (!walk(view, false, &damage)) {
        // The failed walk stored nothing, so the record is dropped rather than compared with a
        // later frame.
        forget();
        return false;
    }
    mergeRects(damage, kMergeSlack, kMaxRects);
    out = std::move(damage);
    return true;
}

}  // namespace scene
