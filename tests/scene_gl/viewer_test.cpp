// The viewer window: when it draws.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>

#include <memory>
#include <vector>

#include "scene/gl/glx_window.h"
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
    while (!pred() && t.elapsed() < ms)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

void settle(int ms = 150)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Fixture {
    Scene s;
    Camera* cam = scenetest::lookingDown(s, 6);
    Disk* disk = s.add<Disk>("disk");
};

}  // namespace

// Every viewer draws with the one shared context in the one window format, so
// all share one depth format: a viewer has no depth setting of its own that
// would be ignored.
template <typename Settings>
concept HasOwnDepthSetting = requires(Settings s)
{
    s.depthBits;
};
static_assert(!HasOwnDepthSetting<ViewerSettings>, "viewers share one depth format");

TEST(Viewer, EveryViewerDrawsWithTheOneDepthFormat)
{
    Fixture f;
    for (int samples : {0, 2}) {
        ViewerSettings vs;
        vs.samples = samples;
        Viewer v(f.s, *f.cam, vs);
        v.resize(60, 50);
        GLint depthBits = -1;
        v.setFrameCallback([&] {
            if (QOpenGLContext* c = QOpenGLContext::currentContext())
                c->functions()->glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        });
        v.show();
        ASSERT_TRUE(waitFor([&] { return v.drawCount() >= 1; })) << samples;
        EXPECT_EQ(depthBits, Viewer::windowFormat().depthBufferSize()) << samples;
        EXPECT_EQ(v.format().depthBufferSize(), Viewer::windowFormat().depthBufferSize()) << samples;
    }
}

TEST(Viewer, DrawsOnExposeOncePerBatchOfChangesAndAtOnceOnRefresh)
{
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
    EXPECT_EQ(v.drawCount(), afterExpose) << "a change paints later, not at once";
    ASSERT_TRUE(waitFor([&] { return v.drawCount() > afterExpose; }));
    settle();
    EXPECT_EQ(v.drawCount(), afterExpose + 1);

    // And the next change is noticed again.
    f.disk->setPosition(0.2f, 0, 0);
    ASSERT_TRUE(waitFor([&] { return v.drawCount() > afterExpose + 1; }));

    // refresh draws before it returns.
    settle();
    const auto before = v.drawCount();
    v.refresh();
    EXPECT_EQ(v.drawCount(), before + 1);
    EXPECT_EQ(callbacks, int(before + 1));

    // A change drawn at once by refresh is not drawn a second time later;
    // a change after the refresh is.
    f.disk->setPosition(0.25f, 0, 0);
    v.refresh();
    settle();
    EXPECT_EQ(v.drawCount(), before + 2);
    f.disk->setPosition(0.2f, 0, 0);
    v.refresh();
    f.disk->setPosition(0.3f, 0, 0);
    ASSERT_TRUE(waitFor([&] { return v.drawCount() == before + 4; }));
    settle();
    EXPECT_EQ(v.drawCount(), before + 4);

    // Hidden: draws nothing, not even on refresh or change.
    v.hide();
    settle();
    const auto hidden = v.drawCount();
    v.refresh();
    f.disk->setPosition(0.35f, 0, 0);
    settle();
    EXPECT_EQ(v.drawCount(), hidden);
}

// Steps of an animation drawn at once: each is drawn unless it would reach
// the screen within half a refresh of the viewer's last frame while a frame
// for the change is already asked for; that frame then shows the end.
TEST(Viewer, AnimationStepsTooCloseForTheScreenAreLeftToTheFrameAskedFor)
{
    Fixture f;
    Viewer v(f.s, *f.cam, ViewerSettings{});
    v.resize(120, 100);
    v.show();
    ASSERT_TRUE(waitFor([&] { return v.drawCount() >= 1; }));
    settle();
    const double hz = v.screen()->refreshRate() >= 1 ? v.screen()->refreshRate() : 60.0;
    const int wellPastRefreshMs = int(2000.0 / hz) + 20;

    struct Case {
        const char* what;
        bool justDrawn;    // a frame was shown just before (else long before)
        bool change;       // the scene changes before the step
        bool drawnAtOnce;  // the step draws before it returns
    };
    const Case cases[] = {
        {"long after the last frame", false, true, true},
        {"right after the last frame, a frame asked for", true, true, false},
        {"right after the last frame, nothing asked for", true, false, true},
    };
    for (const Case& c : cases) {
        settle(wellPastRefreshMs);
        if (c.justDrawn)
            v.refresh();
        if (c.change)
            f.disk->setRollAngle(f.disk->rollAngle() + 15);
        const auto before = v.drawCount();
        v.refreshStep();
        EXPECT_EQ(v.drawCount(), before + (c.drawnAtOnce ? 1 : 0)) << c.what;
        // Whatever the step did, the change is on the screen by the next pass
        // of the event loop, and drawn once only.
        const auto after = v.drawCount();
        settle();
        EXPECT_EQ(v.drawCount(), after + (c.change && !c.drawnAtOnce ? 1 : 0)) << c.what;
    }

    // A run of steps as the altimeter's drums make them: the first is drawn,
    // the rest wait for the one frame that shows the last.
    settle(wellPastRefreshMs);
    const auto before = v.drawCount();
    for (int step = 0; step < 5; ++step) {
        f.disk->setRollAngle(f.disk->rollAngle() + 18);
        v.refreshStep();
    }
    EXPECT_EQ(v.drawCount(), before + 1);
    settle();
    EXPECT_EQ(v.drawCount(), before + 2);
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
    ASSERT_TRUE(waitFor([&] { return a.drawCount() > ca && b.drawCount() > cb; }));
}

namespace {

// What the window system shows of a viewer window.
QImage windowPicture(const Viewer& v)
{
    return v.screen()->grabWindow(v.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the picture's middle row that are neither background nor disk.
int edgePixels(const QImage& img, QRgb background, QRgb disk)
{
    int n = 0;
    const int y = img.height() / 2;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y) & 0xFFFFFF;
        if (c != (background & 0xFFFFFF) && c != (disk & 0xFFFFFF))
            ++n;
    }
    return n;
}

}  // namespace

// Viewers of several sizes, with and without samples, share one context and
// one multisampled framebuffer: each window must show its own whole frame,
// whatever was drawn before it, with smoothed edges only where samples were
// asked for.
TEST(Viewer, EachWindowShowsItsOwnFrameThroughTheSharedTargets)
{
    // Samples even on a software rasteriser (read when the shared context is
    // made, i.e. at the first frame after no viewer was left).
    qputenv("PANEL_MULTISAMPLE", "1");
    struct Unset {
        ~Unset() { qunsetenv("PANEL_MULTISAMPLE"); }
    } unset;
    Scene s;
    Camera* cam = scenetest::lookingDown(s, 6);
    Disk* disk = s.add<Disk>("disk");
    disk->slices = 48;
    disk->material().diffuse = {1, 1, 1, 1};

    struct Case {
        const char* name;
        int w, h, samples;
        Color background;
    };
    const Case cases[] = {
        {"large, samples", 220, 180, 2, {0, 0, 1, 1}},
        {"small, samples", 90, 70, 2, {1, 0, 0, 1}},
        {"no samples", 130, 100, 0, {0, 1, 0, 1}},
    };
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (const Case& c : cases) {
        ViewerSettings vs;
        vs.lighting = false;
        vs.samples = c.samples;
        vs.background = c.background;
        viewers.push_back(std::make_unique<Viewer>(s, *cam, vs));
        // Side by side: a window covered by another has no defined picture.
        viewers.back()->setGeometry(int(viewers.size()) * 250, 40, c.w, c.h);
        viewers.back()->show();
    }
    ASSERT_TRUE(waitFor([&] {
        for (auto& v : viewers)
            if (v->drawCount() < 1)
                return false;
        return true;
    }));
    settle();
    // Draw the small one last, right after the large one used the shared
    // multisampled framebuffer.
    viewers[0]->refresh();
    viewers[2]->refresh();
    viewers[1]->refresh();
    settle();

    const double r = 0.5 * scenetest::pixelsPerUnit(50, 6);
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        const Case& c = cases[i];
        const QImage img = windowPicture(*viewers[i]);
        scenetest::keep(img, std::string("viewer_window_") + std::to_string(i));
        ASSERT_EQ(img.size(), QSize(c.w, c.h)) << c.name;
        const QRgb bg = qRgb(int(c.background.r * 255), int(c.background.g * 255), int(c.background.b * 255));
        // Every corner is this viewer's background; the middle is the disk.
        for (QPoint p : {QPoint(1, 1), QPoint(c.w - 2, 1), QPoint(1, c.h - 2), QPoint(c.w - 2, c.h - 2)})
            EXPECT_TRUE(scenetest::near(img.pixel(p), qRed(bg), qGreen(bg), qBlue(bg), 2))
                << c.name << " at " << p.x() << "," << p.y() << " " << scenetest::rgb(img.pixel(p));
        EXPECT_TRUE(scenetest::near(img.pixel(c.w / 2, c.h / 2), 255, 255, 255, 2)) << c.name;
        // The disk is centred and of its size: white just inside its edge on
        // both sides, background just outside.
        const int y = c.h / 2;
        for (int side : {-1, 1}) {
            const int inside = c.w / 2 + side * int(r - 3);
            const int outside = c.w / 2 + side * int(r + 3);
            EXPECT_TRUE(scenetest::near(img.pixel(inside, y), 255, 255, 255, 2)) << c.name << " side " << side;
            EXPECT_TRUE(scenetest::near(img.pixel(outside, y), qRed(bg), qGreen(bg), qBlue(bg), 2))
                << c.name << " side " << side;
        }
        const int mixed = edgePixels(img, bg, qRgb(255, 255, 255));
        if (c.samples > 0)
            EXPECT_GE(mixed, 2) << c.name << ": no smoothed edge";
        else
            EXPECT_EQ(mixed, 0) << c.name;
    }
    EXPECT_GT(viewers[0]->effectiveSamples(), 0);
    EXPECT_EQ(viewers[2]->effectiveSamples(), 0);
}

// A viewer whose native window goes and is made again (as when a window is
// moved to another parent) binds the new window, not the drawable of the old
// one, and draws its whole frame into it.
TEST(Viewer, DrawsIntoItsNewNativeWindowAfterTheOldOneWent)
{
    Fixture f;
    f.disk->material().diffuse = {1, 1, 1, 1};
    ViewerSettings vs;
    vs.lighting = false;
    vs.background = {0, 0, 1, 1};
    Viewer v(f.s, *f.cam, vs);
    v.setGeometry(40, 40, 120, 100);
    v.show();
    ASSERT_TRUE(waitFor([&] { return v.drawCount() >= 1; }));
    settle();

    for (int round = 0; round < 2; ++round) {
        v.destroy();
        const auto before = v.drawCount();
        v.show();
        ASSERT_TRUE(waitFor([&] { return v.drawCount() > before; })) << round;
        settle();
        const QImage img = windowPicture(v);
        ASSERT_EQ(img.size(), QSize(120, 100)) << round;
        for (QPoint p : {QPoint(1, 1), QPoint(118, 1), QPoint(1, 98), QPoint(118, 98)})
            EXPECT_TRUE(scenetest::near(img.pixel(p), 0, 0, 255, 2))
                << round << " at " << p.x() << "," << p.y() << " " << scenetest::rgb(img.pixel(p));
        EXPECT_TRUE(scenetest::near(img.pixel(60, 50), 255, 255, 255, 2))
            << round << " " << scenetest::rgb(img.pixel(60, 50));
    }
}

// Left to itself, a viewer multisamples on a hardware renderer only: on a
// software rasteriser samples would double the CPU time of every frame.
TEST(Viewer, SamplesOnlyOffASoftwareRasteriserUnlessAsked)
{
    Fixture f;
    ViewerSettings vs;
    vs.samples = 2;
    auto v = std::make_unique<Viewer>(f.s, *f.cam, vs);
    v->resize(80, 60);
    v->show();
    ASSERT_TRUE(waitFor([&] { return v->drawCount() >= 1; }));
    const QByteArray renderer = QByteArray(reinterpret_cast<const char*>(
                                               QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER)))
                                    .toLower();
    const bool software = renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast");
    if (software)
        EXPECT_EQ(v->effectiveSamples(), 0) << renderer.constData();
    else
        EXPECT_GT(v->effectiveSamples(), 0) << renderer.constData();
    v.reset();

    // Turned off on any renderer.
    qputenv("PANEL_MULTISAMPLE", "0");
    v = std::make_unique<Viewer>(f.s, *f.cam, vs);
    v->resize(80, 60);
    v->show();
    ASSERT_TRUE(waitFor([&] { return v->drawCount() >= 1; }));
    EXPECT_EQ(v->effectiveSamples(), 0);
    v.reset();
    qunsetenv("PANEL_MULTISAMPLE");
}

// Mesa's software renderer draws on the panel's own thread only where frames
// come in parts: X11 through GLX, partial frames not turned off.
TEST(Viewer, RasterisesOnTheDrawingThreadOnlyWhereFramesComeInParts)
{
    struct Case {
        const char* platform;
        const char* glIntegration;
        const char* partialFrames;
        bool drawingThread;
    };
    const Case cases[] = {
        {"xcb", "", "", true},           // X11 through GLX, the default
        {"xcb", "xcb_glx", "1", true},   // the same, asked for by name
        {"xcb", "xcb_egl", "", false},   // Qt's EGL path: whole frames
        {"xcb", "", "0", false},         // whole frames asked for
        {"wayland", "", "", false},      // whole frames
        {"wayland-egl", "", "", false},  // whole frames
        {"offscreen", "", "", false},    // no window system
    };
    for (const Case& c : cases)
        EXPECT_EQ(Viewer::rasteriseOnDrawingThread(QString::fromLatin1(c.platform), QByteArray(c.glIntegration),
                                                   QByteArray(c.partialFrames)),
                  c.drawingThread)
            << c.platform << " / " << c.glIntegration << " / " << c.partialFrames;
}

// Where a viewer draws only the rectangles that changed, an expose after
// being covered, a resize and a new focal length (layout mode's ZOOM) each
// draw the whole viewer, and the window then shows what a viewer drawing
// whole frames shows: nothing of the cover, of the old size or of the old
// zoom is left.
TEST(Viewer, ExposeResizeAndZoomDrawTheWholeViewer)
{
    if (!Viewer::drawingPath().partialFrames)
        GTEST_SKIP() << "viewers draw whole frames on this display";
    Fixture f;
    f.disk->slices = 48;
    f.disk->material().diffuse = {1, 1, 1, 1};
    ViewerSettings vs;
    vs.lighting = false;
    vs.background = {0, 0, 1, 1};
    Viewer partial(f.s, *f.cam, vs);
    Viewer whole(f.s, *f.cam, vs);
    whole.setWholeFrames(true);
    partial.setGeometry(40, 40, 160, 120);
    whole.setGeometry(300, 40, 160, 120);
    partial.show();
    whole.show();
    ASSERT_TRUE(waitFor([&] { return partial.drawCount() >= 1 && whole.drawCount() >= 1; }));
    settle();

    // Draws both after an action and compares what the windows show.
    auto bothDrawn = [&](const char* what, auto action) {
        const auto p = partial.drawCount(), w = whole.drawCount();
        action();
        ASSERT_TRUE(waitFor([&] { return partial.drawCount() > p && whole.drawCount() > w; })) << what;
        settle();
        EXPECT_TRUE(windowPicture(partial) == windowPicture(whole)) << what;
    };
    // A small move is drawn as a part: the path under test is taken.
    bothDrawn("a small move", [&] { f.disk->setPositionX(0.05f); });
    EXPECT_FALSE(partial.lastFrameWhole()) << "a small move was drawn whole: nothing below is proven";

    bothDrawn("a resize", [&] {
        partial.resize(180, 130);
        whole.resize(180, 130);
    });
    EXPECT_TRUE(partial.lastFrameWhole()) << "a resize";

    bothDrawn("a zoom", [&] { f.cam->setFocalLength(f.cam->focalLength() * 1.05f); });
    EXPECT_TRUE(partial.lastFrameWhole()) << "a zoom";

    // Covered by a window of another colour, then uncovered.
    Scene other;
    Camera* otherCam = scenetest::lookingDown(other, 6);
    ViewerSettings red = vs;
    red.background = {1, 0, 0, 1};
    auto cover = std::make_unique<Viewer>(other, *otherCam, red);
    cover->setGeometry(20, 20, 220, 170);
    cover->show();
    ASSERT_TRUE(waitFor([&] { return cover->drawCount() >= 1; }));
    settle();
    const auto p = partial.drawCount();
    cover->hide();
    ASSERT_TRUE(waitFor([&] { return partial.drawCount() > p; })) << "no frame after being uncovered";
    settle();
    EXPECT_TRUE(partial.lastFrameWhole()) << "an expose";
    EXPECT_TRUE(windowPicture(partial) == windowPicture(whole)) << "the cover is still seen";
}

namespace {

// An orange disk at (x, y) on blue in a viewer of that geometry, drawn whole,
// then moved to y = movedY and drawn in parts: the two pictures the window
// shows, the viewer sending the rectangles itself (pictures[0]) and Mesa's
// glXCopySubBufferMESA copying them (pictures[1], PANEL_PRESENT_COPY=1).
void drawSentAndCopied(const QRect& geometry, float x, float y, float movedY, std::vector<QImage> (&pictures)[2])
{
    struct Unset {
        ~Unset() { qunsetenv("PANEL_PRESENT_COPY"); }
    } unset;
    for (int copy : {0, 1}) {
        // The choice is read when the shared context is made: with no
        // viewer left from before, at this one's first frame.
        if (copy)
            qputenv("PANEL_PRESENT_COPY", "1");
        else
            qunsetenv("PANEL_PRESENT_COPY");
        Fixture f;
        f.disk->slices = 48;
        f.disk->material().diffuse = {1, 0.5f, 0, 1};
        f.disk->setPosition(x, y, 0);
        ViewerSettings vs;
        vs.lighting = false;
        vs.background = {0, 0.25f, 1, 1};
        Viewer v(f.s, *f.cam, vs);
        v.setGeometry(geometry);
        v.show();
        ASSERT_TRUE(waitFor([&] { return v.drawCount() >= 1; }));
        settle();
        pictures[copy].push_back(windowPicture(v));
        const auto drawn = v.drawCount();
        f.disk->setPositionY(movedY);
        ASSERT_TRUE(waitFor([&] { return v.drawCount() > drawn; }));
        settle();
        EXPECT_FALSE(v.lastFrameWhole()) << "a small move was drawn whole";
        pictures[copy].push_back(windowPicture(v));
    }
}

}  // namespace

// Under X11 a viewer sends each changed rectangle to the X server itself
// (read back, rows turned over, XPutImage); PANEL_PRESENT_COPY=1 leaves it to
// Mesa's glXCopySubBufferMESA. Both show the same pixels, upright and in their
// colours, for a whole first frame and for a frame drawn in parts.
TEST(Viewer, SendsThePicturesMesasCopyWouldShow)
{
    if (!Viewer::drawingPath().partialFrames)
        GTEST_SKIP() << "viewers draw whole frames on this display";
    std::vector<QImage> pictures[2];
    // The disk up and to the left, then a little lower.
    ASSERT_NO_FATAL_FAILURE(drawSentAndCopied(QRect(40, 40, 200, 140), -1.0f, 0.6f, 0.5f, pictures));
    for (std::size_t i = 0; i < 2; ++i) {
        const QImage& sent = pictures[0][i];
        scenetest::keep(sent, "viewer_sent_" + std::to_string(i));
        EXPECT_TRUE(sent == pictures[1][i]) << "frame " << i << " differs from Mesa's copy";
        // The disk is orange in the upper left quarter, the background blue.
        EXPECT_TRUE(scenetest::near(sent.pixel(5, 5), 0, 64, 255, 2)) << scenetest::rgb(sent.pixel(5, 5));
        EXPECT_TRUE(scenetest::near(sent.pixel(100, 120), 0, 64, 255, 2));
        const QPoint disk(100 - int(1.0 * scenetest::pixelsPerUnit(50, 6)),
                          70 - int(0.5 * scenetest::pixelsPerUnit(50, 6)));
        EXPECT_TRUE(scenetest::near(sent.pixel(disk), 255, 128, 0, 2)) << scenetest::rgb(sent.pixel(disk));
    }
}

// A frame larger than the read-back buffer is sent in bands of whole rows:
// the same pixels as Mesa's copy, with the disk drawn across the boundary of
// two bands, whole and then in a partial frame.
TEST(Viewer, SendsALargeFrameInBandsAsMesasCopyWouldShow)
{
    if (!Viewer::drawingPath().partialFrames)
        GTEST_SKIP() << "viewers draw whole frames on this display";
    const int width = 1100, height = 1000;
    ASSERT_GT(std::size_t(width) * height * 4, glx::kMaxReadBackBytes) << "the frame would go in one piece";
    if (QGuiApplication::primaryScreen()->geometry().height() < height + 40)
        GTEST_SKIP() << "the screen cannot show the whole viewer";
    // The rows of the top band, as the window counts them from its top.
    const int topBand = height - int(glx::kMaxReadBackBytes / (std::size_t(width) * 4));
    const double ppu = scenetest::pixelsPerUnit(50, 6);
    const double diskY = (height / 2 - topBand) / ppu;  // the disk's centre on the bands' boundary
    std::vector<QImage> pictures[2];
    ASSERT_NO_FATAL_FAILURE(
        drawSentAndCopied(QRect(20, 20, width, height), -7.0f, float(diskY), float(diskY - 0.2), pictures));
    for (std::size_t i = 0; i < 2; ++i) {
        const QImage& sent = pictures[0][i];
        ASSERT_EQ(sent.size(), QSize(width, height));
        EXPECT_TRUE(sent == pictures[1][i]) << "frame " << i << " differs from Mesa's copy";
        // The disk, orange, above and below the boundary; the background blue
        // in both bands' corners.
        const double centreY = i == 0 ? diskY : diskY - 0.2;
        const int diskX = width / 2 - int(7.0 * ppu), diskRow = height / 2 - int(std::lround(centreY * ppu));
        for (const QPoint p : {QPoint(diskX, diskRow - 15), QPoint(diskX, diskRow + 15)})
            EXPECT_TRUE(scenetest::near(sent.pixel(p), 255, 128, 0, 2))
                << scenetest::rgb(sent.pixel(p)) << " frame " << i;
        for (const QPoint p : {QPoint(width - 5, 5), QPoint(width - 5, height - 5)})
            EXPECT_TRUE(scenetest::near(sent.pixel(p), 0, 64, 255, 2))
                << scenetest::rgb(sent.pixel(p)) << " frame " << i;
    }
}
