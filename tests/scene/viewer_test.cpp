// The viewer window: when it draws.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>

#include "scene/gl/viewer.h"
#include "pictures.h"

using namespace scene;

namespace {

// Processes events until pred holds or the time runs out.
template <class Pred>
bool waitFor(Pred pred, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    // The condition is asked before the clock, so one that already holds returns without
    // processing events.
    while (!pred() && t.elapsed() < ms)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a condition met by the last events still counts after the time has
    // run out.
    return pred();
}

// Runs the event loop for the whole time with no early end, so that a late or surplus frame shows
// up in the next count.
void settle(int ms = 150)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The scene must stay the first member: the initialisers of the other two add to it.
struct Fixture {
    Scene s;
    Camera* cam = scenetest::lookingDown(s, 6);
    Disk* disk = s.add<Disk>("disk");
};

}  // namespace

TEST(Viewer, DrawsOnExposeOncePerBatchOfChangesAndAtOnceOnRefresh)
{
    // Declared before the viewer and so destroyed after it, while the viewer goes first.
    Fixture f;
    ViewerSettings vs;
    vs.stencil = true;
    vs.samples = 2;
    Viewer v(f.s, *f.cam, vs);
    v.resize(120, 100);
    int callbacks = 0;
    v.setFrameCallback([&] { ++callbacks; });
    v.show();
    ASSERT_TRUE(waitFor([&] { return v.drawCount() >= 1; })) << "no first frame on expose";
    settle();
    // Later counts are relative to this one, as showing the window may take more than one frame.
    const auto afterExpose = v.drawCount();
    EXPECT_EQ(callbacks, int(afterExpose));
    EXPECT_GE(v.format().stencilBufferSize(), 8);

    // Nothing changes: nothing is drawn.
    settle();
    EXPECT_EQ(v.drawCount(), afterExpose);

    // Several changes in one go: one frame.
    f.disk->setPosition(0.1f, 0, 0);
    f.disk->setRollAngle(10);
    f.cam->setFocalLength(60);
    // No events have run since the three setters, so only a setter that draws directly could have
    // raised the count.
    EXPECT_EQ(v.drawCount(), afterExpose) << "a change paints later, not at once";
    ASSERT_TRUE(waitFor([&] { return v.drawCount() > afterExpose; }));
    settle();
    EXPECT_EQ(v.drawCount(), afterExpose + 1);

    // And the next change is noticed again.
    f.disk->setPosition(0.2f, 0, 0);
    ASSERT_TRUE(waitFor([&] { return v.drawCount() > afterExpose + 1; }));

    // refresh draws before it returns.
    settle();
    // Taken after settling, so the last change's frame is already in it and the one more is
    // refresh's own.
    const auto before = v.drawCount();
    v.refresh();
    EXPECT_EQ(v.drawCount(), before + 1);
    EXPECT_EQ(callbacks, int(before + 1));

    // Hidden: draws nothing, not even on refresh or change.
    v.hide();
    settle();
    const auto hidden = v.drawCount();
    v.refresh();
    f.disk->setPosition(0.3f, 0, 0);
    settle();
    EXPECT_EQ(v.drawCount(), hidden);
}

TEST(Viewer, TwoViewersOfOneSceneBothRepaint)
{
    Fixture f;
    Viewer a(f.s, *f.cam, ViewerSettings{});
    ViewerSettings other;
    other.lighting = false;
    Viewer b(f.s, *f.cam, other);
    a.resize(80, 80);
    b.resize(80, 80);
    a.show();
    b.show();
    ASSERT_TRUE(waitFor([&] { return a.drawCount() >= 1 && b.drawCount() >= 1; }));
    settle();
    const auto ca = a.drawCount(), cb = b.drawCount();
    f.disk->setVisible(false);
    // One change must reach both viewers: each is compared with its own earlier count, and a frame
    // in only one of them lets the wait time out.
    ASSERT_TRUE(waitFor([&] { return a.drawCount() > ca && b.drawCount() > cb; }));
}
