/*
 * Checks the scene's object tree and the services around it: angles, world matrices, visibility,
 * listeners, destruction and material lookup. Most tests build a small Scene on the stack, change
 * objects through their setters and read back either the stored value or a point carried through
 * the world matrix. Listeners follow a cycle the tests depend on: a change notifies once, and a
 * listener hears of the next change only after drawn has been called for it. Material libraries
 * are found by scenes without being handed to them, so their lifetimes within a test matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/model.h"

using namespace scene;

TEST(SceneModel, AngleReduction)
{
    // Results lie in −180 to 180 with both ends kept: 540 gives 180 but −540 gives −180, so the
    // sign of the input survives at the half turn. For 1e8 the remainder by 360 is 280, which
    // becomes −80.
    struct Case {
        float in, out;
    } cases[] = {
        {0, 0},
        {180, 180},
        {-180, -180},
        {181, -179},
        {-181, 179},
        {486, 126},
        {-435, -75},
        {360, 0},
        {540, 180},
        {-540, -180},
        {378, 18},
        {342, -18},
        {359.64f, -0.36f},
        {720.5f, 0.5f},
        // Far out of range the remainder stays exact and inside the range.
        {1e8f, -80},
        {-1.2884902e10f, -48},
        {1e30f, 120},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(reduceAngle(c.in), c.out, 1e-3) << c.in;

    // The setters reduce too, so the getters return −435 + 360 = −75 and 486 − 360 = 126, not the
    // values passed in.
    Dummy d("d");
    d.setRollAngle(-435);
    EXPECT_FLOAT_EQ(d.rollAngle(), -75);
    d.setTurnAngle(486);
    EXPECT_FLOAT_EQ(d.turnAngle(), 126);
}

namespace {
// Carries a point from the object's own space to world space. The matrix is column-major, so
// elements 12 to 14 are the translation; the point counts as having w = 1.
Vec3 transform(const Object& o, Vec3 p)
{
    double m[16];
    o.worldMatrix(m);
    return Vec3{float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14])};
}
}  // namespace

TEST(SceneModel, RollTurnsCounterClockwiseAndTurnIsRightHandedAboutUp)
{
    Scene s;
    auto* needle = s.add<Dummy>("needle");
    needle->setRollAngle(-90);  // 90° clockwise: +Y goes to +X
    Vec3 tip = transform(*needle, {0, 1, 0});
    EXPECT_NEAR(tip.x, 1, 1e-5);
    EXPECT_NEAR(tip.y, 0, 1e-5);

    auto* drum = s.add<Cylinder>("drum");
    // With up along +X, the turn axis is +X, and a right-handed quarter turn about it takes +Z to
    // −Y.
    drum->setUp({1, 0, 0});
    drum->setDirection({0, 0, 1});
    drum->setTurnAngle(90);  // front surface (+Z) moves down to −Y
    Vec3 front = transform(*drum, {0, 0, 1});
    EXPECT_NEAR(front.y, -1, 1e-5);
    EXPECT_NEAR(front.z, 0, 1e-5);
}

TEST(SceneModel, TurnByFullCircleDoesNotMoveAndKeepsNoDrift)
{
    Dummy d("d");
    d.setUp({1, 0, 0});
    // This is +Z turned by 162° about +X, that is (0, −sin 162°, cos 162°), so the stored turn
    // angle below agrees with the vectors.
    d.setDirection({0, -0.309017f, -0.951057f});
    d.setStoredAngles(0, 162, 0);
    Vec3 dir0 = d.direction();
    // The angles run from 162 to 504 in steps of 18, and 504 is the same as 144, so going back to
    // 162 is one more step of 18. With the final call after the loop that makes 500 full circles,
    // enough for rounding errors to add up if each turn built on the last.
    for (int i = 0; i < 10000; ++i)
        d.setTurnAngle(float(162 + 18 * (i % 20)));
    d.setTurnAngle(162);
    EXPECT_NEAR(d.direction().y, dir0.y, 1e-5);
    EXPECT_NEAR(d.direction().z, dir0.z, 1e-5);
    d.setTurnAngle(162 + 360);
    EXPECT_NEAR(d.direction().y, dir0.y, 1e-5);
}

TEST(SceneModel, HiddenParentHidesChildren)
{
    Scene s;
    auto* g = s.add<Dummy>("g");
    auto* c = g->add<Plane>("c");
    EXPECT_TRUE(c->effectivelyVisible());
    g->setVisible(false);
    // The child's own flag is untouched; only the effective state takes the parents into account,
    // so showing the parent again needs no repair of its children.
    EXPECT_TRUE(c->visible());
    EXPECT_FALSE(c->effectivelyVisible());
}

TEST(SceneModel, ReparentingKeepsLocalValuesAndGoesLast)
{
    Scene s;
    auto* a = s.add<Dummy>("a");
    auto* b = s.add<Dummy>("b");
    b->add<Dummy>("first");
    auto* n = a->add<Polygon>("n");
    n->setPosition(1, 2, 3);
    n->setRollAngle(30);
    b->setRollAngle(90);
    n->moveTo(b);
    EXPECT_EQ(n->parent(), b);
    EXPECT_EQ(b->children().back(), n);
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(n->position(), (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(n->rollAngle(), 30);
    // Its world place now follows the new parent.
    Vec3 p = transform(*n, {0, 0, 0});
    // The new parent's roll of 90° takes (x, y) to (−y, x), so the kept local position (1, 2)
    // lands at (−2, 1). The object's own roll does not move its origin.
    EXPECT_NEAR(p.x, -2, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
}

namespace {
struct Counter : SceneListener {
    int calls = 0;
    void sceneChanged() override { ++calls; }
};
}  // namespace

TEST(SceneModel, NotificationsCoalescedPerListenerUntilDrawn)
{
    Scene s;
    auto* d = s.add<Dummy>("d");
    Counter v1, v2;
    s.addListener(&v1);
    s.addListener(&v2);
    d->setRollAngle(10);
    d->setPosition(1, 0, 0);
    d->setVisible(false);
    EXPECT_EQ(v1.calls, 1);
    EXPECT_EQ(v2.calls, 1);
    // Only v1 is armed again; v2 still has its first notification pending, so the next change
    // reaches v1 alone.
    s.drawn(&v1);
    d->setVisible(true);
    EXPECT_EQ(v1.calls, 2);
    EXPECT_EQ(v2.calls, 1);
    // Setting an unchanged value notifies nobody.
    s.drawn(&v1);
    // Both listeners are armed here, so unchanged counts below prove that nothing was sent, not
    // that calls were merged.
    s.drawn(&v2);
    d->setVisible(true);
    d->setRollAngle(10);
    EXPECT_EQ(v1.calls, 2);
    EXPECT_EQ(v2.calls, 1);
    // v2 was armed and would have been called by the next change, so its count staying at 1 shows
    // the removal worked.
    s.removeListener(&v2);
    d->setRollAngle(20);
    EXPECT_EQ(v1.calls, 3);
    EXPECT_EQ(v2.calls, 1);
}

TEST(SceneModel, DestroyRemovesSubtreeAndReferences)
{
    Scene s;
    auto* light = s.add<Light>("light");
    auto* g = s.add<Dummy>("g");
    auto* hand = g->add<Polygon>("hand");
    auto* shadow = s.add<ShadowPlane>("shadow");
    shadow->shadowingObject = hand;
    shadow->light = light;
    auto* other = s.add<ShadowPlane>("other");
    other->shadowingObject = g;
    Counter v;
    s.addListener(&v);
    s.destroy(shadow);
    EXPECT_EQ(s.find("shadow"), nullptr);
    EXPECT_EQ(v.calls, 1);
    // Destroying the group takes its child with it and clears the pointer that another object
    // outside the subtree held to the group, which would otherwise dangle.
    s.destroy(g);
    EXPECT_EQ(s.find("hand"), nullptr);
    EXPECT_EQ(other->shadowingObject, nullptr);
    int count = 0;
    s.forEach([&](Object&) { ++count; });
    EXPECT_EQ(count, 2);  // light and other
}

TEST(SceneModel, MissingTextureIsAClearError)
{
    MaterialLibrary lib("/nonexistent-folder");
    LibraryMaterial m;
    m.name = "X";
    m.textureFile = "nothing.jpg";
    try {
        lib.add(m);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nothing.jpg"), std::string::npos);
    }
}

TEST(SceneModel, LibraryMaterialsResolveInTheScenesLibraryElseTheNewest)
{
    // The red value marks which library an entry came from, since the names repeat.
    auto entry = [](const char* name, float red) {
        LibraryMaterial m;
        m.name = name;
        m.colors.diffuse = {red, 0, 0, 1};
        return m;
    };
    Scene s;
    EXPECT_EQ(findLibraryMaterial(s, "A"), nullptr);
    MaterialLibrary older;
    older.add(entry("A", 0.1f));
    older.add(entry("B", 0.2f));
    {
        MaterialLibrary newer;
        newer.add(entry("A", 0.5f));
        EXPECT_FLOAT_EQ(findLibraryMaterial(s, "A")->colors.diffuse.r, 0.5f);
        EXPECT_FLOAT_EQ(findLibraryMaterial(s, "B")->colors.diffuse.r, 0.2f);  // only the older has it
        // A library set on the scene wins over a newer one; clearing it brings back the
        // newest-first search.
        s.setMaterialLibrary(&older);
        EXPECT_FLOAT_EQ(findLibraryMaterial(s, "A")->colors.diffuse.r, 0.1f);
        s.setMaterialLibrary(nullptr);
    }
    // A library that is gone is no longer searched.
    EXPECT_FLOAT_EQ(findLibraryMaterial(s, "A")->colors.diffuse.r, 0.1f);
    EXPECT_EQ(findLibraryMaterial(s, ""), nullptr);
    EXPECT_EQ(findLibraryMaterial(s, "missing"), nullptr);
    // A moved library is found where it now lives.
    MaterialLibrary moved(std::move(older));
    // The entry was added to the library that has since been moved from, so finding it means the
    // search reaches the new object.
    EXPECT_FLOAT_EQ(findLibraryMaterial(s, "B")->colors.diffuse.r, 0.2f);
}
