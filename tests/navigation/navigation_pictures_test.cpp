// Rendered pictures of the RMI and the EHSI: marks, needles and labels stand
// where their values say. Needs an X server (run under xvfb-run).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "instruments/instrument_table.h"
#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "iocp/panel_state.h"
#include "scene/gl/offscreen.h"
#include "tests/support/instrument_assets.h"
#include "tests/support/scene_points.h"
#include "tests/support/shared_steps.h"

using namespace scene;
using test_support::InstrumentTestAssets;
using test_support::runHeadingCardStep;
using test_support::toScene;

namespace {

constexpr int kEhsiW = 580, kEhsiH = 441, kRmiW = 300, kRmiH = 300;
constexpr double kPixelsPerUnitAt1 = 2 * 96 * 50 / 25.4;  // focal length 50, distance 1

// The viewers' settings as the panel sets them, from the instrument table.
const ViewerSettings& ehsiMain() { return instrumentRow(kEHSI).mainViewer; }
const ViewerSettings& rmiMain() { return instrumentRow(kRMI).mainViewer; }
const ViewerSettings& ehsiCopy() { return instrumentRow(kEHSI).copyViewer; }
const ViewerSettings& rmiCopy() { return instrumentRow(kRMI).copyViewer; }

OffscreenRenderer* renderer = nullptr;

QImage render(Instrument& inst, const ViewerSettings& v, int w, int h, const char* savePng = nullptr)
{
    inst.camera().setFocalLength(50);
    QImage img = renderer->render(inst.scene(), inst.camera(), v, w, h);
    if (savePng && !img.isNull())
        img.save(QString::fromUtf8(savePng));
    return img;
}

// Screen pixel of a point of the scene plane at height z for a camera on the
// axis at distance camZ.
QPointF project(double x, double y, double z, double camZ, int w, int h)
{
    const double k = kPixelsPerUnitAt1 / (camZ - z);
    return QPointF(w / 2.0 + k * x, h / 2.0 - k * y);
}

bool isYellow(QRgb c) { return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) < 110; }
bool isBlue(QRgb c) { return qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) > 60 && qGreen(c) < 200; }
int grey(QRgb c) { return qGray(c); }

// Counts the sample points, of 41 along the segment (x0, y0) … (x1, y1) of the
// plane at height z turned clockwise by rotDeg about the centre, that have a
// pixel satisfying pred within reach pixels.
int countSegment(const QImage& img, double x0, double y0, double x1, double y1, double rotDeg, double z, double camZ,
                 const std::function<bool(QRgb)>& pred, int reach = 2)
{
    const double a = rotDeg * M_PI / 180, c = std::cos(a), sn = std::sin(a);
    int n = 0;
    const int steps = 40;
    for (int i = 0; i <= steps; ++i) {
        const double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        const QPointF p = project(x * c + y * sn, -x * sn + y * c, z, camZ, img.width(), img.height());
        bool hit = false;
        for (int dy = -reach; dy <= reach && !hit; ++dy)
            for (int dx = -reach; dx <= reach && !hit; ++dx) {
                const int px = int(std::lround(p.x())) + dx, py = int(std::lround(p.y())) + dy;
                if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && pred(img.pixel(px, py)))
                    hit = true;
            }
        n += hit;
    }
    return n;
}

// The same along the radius at angleDeg (clockwise from up) from r0 to r1.
int countAlong(const QImage& img, double angleDeg, double r0, double r1, double z, double camZ,
               const std::function<bool(QRgb)>& pred, int reach = 2)
{
    return countSegment(img, 0, r0, 0, r1, angleDeg, z, camZ, pred, reach);
}

// Grey patch of side 2·half around (cx, cy).
std::vector<int> patch(const QImage& img, QPointF c, int half)
{
    std::vector<int> v;
    for (int y = -half; y < half; ++y)
        for (int x = -half; x < half; ++x) {
            const int px = int(std::lround(c.x())) + x, py = int(std::lround(c.y())) + y;
            v.push_back(px >= 0 && py >= 0 && px < img.width() && py < img.height() ? grey(img.pixel(px, py)) : 0);
        }
    return v;
}

double meanAbsDiff(const std::vector<int>& a, const std::vector<int>& b)
{
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += std::abs(a[i] - b[i]);
    return s / double(a.size());
}

// Which of the twelve labels (every 30° of a card picture) stands at the top of
// the rendered card: the rendered patch is compared with the picture turned so
// that each label in turn is on top, scaled to the rendered card's radius.
int labelAtTop(const QImage& rendered, const QString& picture, double cardRadiusPx, double labelRadiusFraction,
               QPointF centre, int half)
{
    QImage pic(picture);
    if (pic.isNull())
        return -1;
    const int side = int(std::lround(2 * cardRadiusPx));
    const QImage scaled = pic.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPointF renderedAt(centre.x(), centre.y() - labelRadiusFraction * cardRadiusPx);
    const std::vector<int> want = patch(rendered, renderedAt, half);
    int best = -1;
    double bestDiff = 1e9;
    for (int i = 0; i < 12; ++i) {
        QImage turned(side, side, QImage::Format_RGB32);
        turned.fill(Qt::black);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(side / 2.0, side / 2.0);
        p.rotate(-30.0 * i);  // card turned counter-clockwise: label i on top
        p.translate(-side / 2.0, -side / 2.0);
        p.drawImage(0, 0, scaled);
        p.end();
        const double d = meanAbsDiff(
            want, patch(turned, QPointF(side / 2.0, side / 2.0 - labelRadiusFraction * cardRadiusPx), half));
        if (d < bestDiff) {
            bestDiff = d;
            best = i;
        }
    }
    return best;
}

// Which of the candidate texts, drawn upright in white on black with its
// glyph box capPx high, looks most like the rendered patch at the top of the
// card (label centre labelRadiusPx above the centre). Independent of the
// card picture, so it also checks what the picture shows.
std::string uprightLabelAtTop(const QImage& rendered, QPointF centre, double labelRadiusPx, int half, double capPx,
                              const QFont& font, const QStringList& candidates)
{
    const std::vector<int> want = patch(rendered, QPointF(centre.x(), centre.y() - labelRadiusPx), half);
    QString best;
    double bestDiff = 1e9;
    for (const QString& text : candidates) {
        QPainterPath path;
        path.addText(0, 0, font, text);
        const QRectF box = path.boundingRect();
        QImage img(2 * half, 2 * half, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(half, half);
        p.scale(capPx / box.height(), capPx / box.height());
        p.translate(-box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(path);
        p.end();
        const double d = meanAbsDiff(want, patch(img, QPointF(half, half), half));
        if (d < bestDiff) {
            bestDiff = d;
            best = text;
        }
    }
    return best.toStdString();
}

struct Pixels : ::testing::Test {
    InstrumentTestAssets a;
    HeadingCardStep cards;
    PanelState s;
    void SetUp() override
    {
        if (!renderer || !renderer->isValid())
            GTEST_SKIP() << "no OpenGL context";
    }
};

}  // namespace

TEST_F(Pixels, EhsiHeadingNinetyPutsEUnderTheLubberMark)
{
    EhsiInstrument ehsi(a.assets);
    s.FCourse = 180;  // keep the pointer off the top label
    s.FHeading = 9000;
    ehsi.tick(s);
    runHeadingCardStep(cards, s, {{&ehsi, true}});
    const QImage img = render(ehsi, ehsiMain(), kEhsiW, kEhsiH, "/tmp/nav_ehsi_hdg090.png");
    ASSERT_FALSE(img.isNull());
    const double radiusPx = 2 * kPixelsPerUnitAt1 / 4.2;
    const QPointF centre(kEhsiW / 2.0, kEhsiH / 2.0);
    const QString pic = QString::fromUtf8(PANEL_SOURCE_ASSET_DIR "/ehsi_rose.jpg");
    EXPECT_EQ(labelAtTop(img, pic, radiusPx, 0.775, centre, 14), 3);  // E
    QFont bold("DejaVu Sans");
    bold.setBold(true);
    bold.setPixelSize(100);
    EXPECT_EQ(uprightLabelAtTop(img, centre, 0.775 * radiusPx, 14, 0.09 * radiusPx, bold,
                                {"N", "E", "S", "W", "3", "6", "12"}),
              "E");

    // The same at heading 0 (N) and 270 (W).
    s.FHeading = 0;
    runHeadingCardStep(cards, s, {{&ehsi, true}});
    EXPECT_EQ(labelAtTop(render(ehsi, ehsiMain(), kEhsiW, kEhsiH), pic, radiusPx, 0.775, centre, 14), 0);
    s.FHeading = 27000;
    runHeadingCardStep(cards, s, {{&ehsi, true}});
    EXPECT_EQ(labelAtTop(render(ehsi, ehsiMain(), kEhsiW, kEhsiH), pic, radiusPx, 0.775, centre, 14), 9);

    // The second viewer (grey background, lighting on) shows the same rose.
    s.FHeading = 9000;
    runHeadingCardStep(cards, s, {{&ehsi, true}});
    const QImage second = render(ehsi, ehsiCopy(), kEhsiW, kEhsiH, "/tmp/nav_ehsi_hdg090_second.png");
    EXPECT_EQ(labelAtTop(second, pic, radiusPx, 0.775, centre, 14), 3);
}

TEST_F(Pixels, EhsiCourseAndBugAtNinetyPointStraightUpAtHeadingNinety)
{
    EhsiInstrument ehsi(a.assets);
    s.FHeading = 9000;
    s.FCourse = 90;
    s.FHeadingBug = 90;
    s.FToFrom = 1;
    s.FDmeDistance = 125;
    s.FNavSource = "VOR2";
    ehsi.tick(s);
    runHeadingCardStep(cards, s, {{&ehsi, true}});
    for (const ViewerSettings& v : {ehsiMain(), ehsiCopy()}) {
        const QImage img = render(ehsi, v, kEhsiW, kEhsiH,
                                  v.lighting ? "/tmp/nav_ehsi_crs090_second.png" : "/tmp/nav_ehsi_crs090.png");
        ASSERT_FALSE(img.isNull());
        // Pointer head (rails at ±0.07 from 0.6 to 1.1, stem from 1.45 to 1.7).
        const int onHead = countAlong(img, 0, 1.45, 1.7, 0.01, 4.2, isYellow);
        EXPECT_GE(onHead, 35) << "lighting " << v.lighting;
        for (double off : {-8.0, 8.0})
            EXPECT_LE(countAlong(img, off, 1.45, 1.7, 0.01, 4.2, isYellow), 3) << off;
        // Bug: its two upright sides at x = ±0.25 from 1.95 to 2.15, about the top.
        for (double side : {-0.25, 0.25}) {
            EXPECT_GE(countSegment(img, side, 1.97, side, 2.13, 0, 0.012, 4.2, isBlue), 38)
                << "lighting " << v.lighting;
            for (double off : {-12.0, 12.0})
                EXPECT_LE(countSegment(img, side, 1.97, side, 2.13, off, 0.012, 4.2, isBlue), 3) << off;
        }
    }
}

TEST_F(Pixels, RmiNeedleOneAtNinetyHasItsTailAtTheCardsNine)
{
    RmiInstrument rmi(a.assets);
    rmi.initLastApplied();
    s.FNeedle1Active = true;
    s.FNeedle1Bearing = 1638400;
    rmi.tick(s);
    runHeadingCardStep(cards, s, {{&rmi, true}});
    const QImage img = render(rmi, rmiMain(), kRmiW, kRmiH, "/tmp/nav_rmi_brg090.png");
    ASSERT_FALSE(img.isNull());
    // Needle 1 lies at z 0.6; its bar along +X (tail) and the head along −X.
    const double z = 0.6, camZ = 6;
    EXPECT_GE(countAlong(img, 90, 0.4, 1.9, z, camZ, isYellow, 1), 38);   // tail toward the 9
    EXPECT_GE(countAlong(img, 270, 0.4, 2.0, z, camZ, isYellow, 1), 38);  // head toward the 27
    for (double off : {80.0, 100.0, 0.0, 180.0})
        EXPECT_LE(countAlong(img, off, 0.8, 1.9, z, camZ, isYellow, 1), 2) << off;
    // The head is the wide end: 0.3 across at 1.7 from the centre, against 0.12 on the tail.
    auto width = [&](double x) {
        int n = 0;
        const QPointF c = project(x, 0, z, camZ, kRmiW, kRmiH);
        for (int y = 0; y < kRmiH; ++y)
            n += isYellow(img.pixel(int(std::lround(c.x())), y));
        return n;
    };
    EXPECT_GE(width(-1.7), 2 * width(1.7));
    // The card's 9 stands on the right (the needle's tail covers part of it): at
    // heading 90 it comes to the top, as the card label under the lubber mark.
    s.FHeading = 9000;
    s.FNeedle1Active = false;  // park needle 1 across the dial, out of the way
    s.FNeedle1Bearing = 0;
    rmi.tick(s);
    runHeadingCardStep(cards, s, {{&rmi, true}});
    const QImage top = render(rmi, rmiMain(), kRmiW, kRmiH, "/tmp/nav_rmi_hdg090.png");
    const double cardRadiusPx = 3 * kPixelsPerUnitAt1 / 6;
    const QString pic = QString::fromUtf8(PANEL_SOURCE_ASSET_DIR "/rmi_numeros.jpg");
    EXPECT_EQ(labelAtTop(top, pic, cardRadiusPx, 0.715, QPointF(kRmiW / 2.0, kRmiH / 2.0), 12), 3);
    QFont condensed("DejaVu Sans Condensed");
    condensed.setPixelSize(100);
    EXPECT_EQ(uprightLabelAtTop(top, QPointF(kRmiW / 2.0, kRmiH / 2.0), 0.715 * cardRadiusPx, 12, 0.15 * cardRadiusPx,
                                condensed, {"0", "3", "6", "9", "12", "18", "27"}),
              "9");
    // Same picture in the second viewer's settings.
    const QImage second = render(rmi, rmiCopy(), kRmiW, kRmiH, "/tmp/nav_rmi_hdg090_second.png");
    EXPECT_EQ(labelAtTop(second, pic, cardRadiusPx, 0.715, QPointF(kRmiW / 2.0, kRmiH / 2.0), 12), 3);
}

TEST_F(Pixels, RmiShadowOnlyWithShadowsOn)
{
    // Needle 1 mounted pointing its head down over the card's 18, heading 0.
    RmiInstrument rmi(a.assets);
    rmi.initLastApplied();
    s.FNeedle1Active = true;
    s.FNeedle1Bearing = 0;
    rmi.tick(s);
    const QImage on = render(rmi, rmiMain(), kRmiW, kRmiH, "/tmp/nav_rmi_shadow_on.png");
    ASSERT_FALSE(on.isNull());

    // Reference without any shadow: the planes kept but casting nothing.
    rmi.needle1Shadow()->shadowingObject = nullptr;
    rmi.needle1UpperShadow()->shadowingObject = nullptr;
    rmi.needle1Shadow()->materialChanged();
    const QImage none = render(rmi, rmiMain(), kRmiW, kRmiH);
    rmi.needle1Shadow()->shadowingObject = rmi.needle1();
    rmi.needle1UpperShadow()->shadowingObject = rmi.needle1();
    rmi.needle1Shadow()->materialChanged();

    rmi.removeShadows();
    const QImage off = render(rmi, rmiMain(), kRmiW, kRmiH, "/tmp/nav_rmi_shadow_off.png");

    // Shadows on: pixels darkened against the reference, all of them around
    // needle 1 (within its enlarged silhouette, a band about the vertical axis).
    int darker = 0, stray = 0;
    for (int y = 0; y < kRmiH; ++y)
        for (int x = 0; x < kRmiW; ++x) {
            if (grey(on.pixel(x, y)) + 6 < grey(none.pixel(x, y))) {
                ++darker;
                if (std::abs(x - kRmiW / 2) > 0.2 * 2.5 / 1.9 * kPixelsPerUnitAt1 / 6 + 3)
                    ++stray;
            }
        }
    EXPECT_GE(darker, 10);
    EXPECT_EQ(stray, 0);
    // Shadows off: nothing darkened at all.
    int offDarker = 0;
    for (int y = 0; y < kRmiH; ++y)
        for (int x = 0; x < kRmiW; ++x)
            offDarker += grey(off.pixel(x, y)) + 6 < grey(none.pixel(x, y));
    EXPECT_EQ(offDarker, 0);
    std::printf("shadow: %d pixels darkened with shadows on\n", darker);
}

// Needle 1's shadow darkens needle 2 where it falls on it, whatever needle 2's
// history: an RMI whose needle 2 never left the dial and one whose needle 2 was
// mounted on the card and parked again (which re-parents it after the shadow
// planes) draw every pose alike, pixel for pixel.
TEST_F(Pixels, RmiShadowOnNeedleTwoWhateverItsHistory)
{
    struct Pose {
        const char* name;
        bool needle1Active;
        std::int32_t needle1Bearing;
        bool needle2Active;
        std::int32_t needle2Bearing;
    };
    // 3276800 units are half a turn: 45° is 819200, 3° about 54613.
    const Pose poses[] = {
        {"both at 45", true, 819200, true, 819200},
        {"opposite", true, 819200, true, 819200 + 3276800},
        {"3 degrees apart", true, 819200, true, 819200 + 54613},
        {"needle 2 parked, needle 1 along it", true, 1638400, false, 0},
        {"both parked", false, 0, false, 0},
    };
    auto isGreen = [](QRgb c) { return qGreen(c) > qRed(c) + 20 && qGreen(c) > qBlue(c) + 20; };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        RmiInstrument never(a.assets), again(a.assets);
        PanelState sn, sa;
        never.initLastApplied();
        again.initLastApplied();
        sa.FNeedle2Active = true;
        again.tick(sa);
        ASSERT_EQ(again.needle2()->parent(), again.card());
        sa.FNeedle2Active = false;
        again.tick(sa);
        ASSERT_NE(again.needle2()->parent(), again.card());
        for (PanelState* s : {&sn, &sa}) {
            s->FNeedle1Active = pose.needle1Active;
            s->FNeedle1Bearing = pose.needle1Bearing;
            s->FNeedle2Active = pose.needle2Active;
            s->FNeedle2Bearing = pose.needle2Bearing;
        }
        never.tick(sn);
        again.tick(sa);
        // The main viewer's settings: on the grey background of a second
        // viewer, needle 2's smoothed edges blend with whatever was drawn
        // before them, which the tree order decides.
        const QImage want = render(never, rmiMain(), kRmiW, kRmiH);
        const QImage got = render(again, rmiMain(), kRmiW, kRmiH, "/tmp/nav_rmi_needle2_history.png");
        ASSERT_FALSE(want.isNull());
        ASSERT_EQ(want.size(), got.size());
        int differ = 0;
        for (int y = 0; y < kRmiH; ++y)
            for (int x = 0; x < kRmiW; ++x)
                differ += want.pixel(x, y) != got.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }

    // Parked needle 2 with needle 1 along it: the shadow at needle 2's level
    // darkens needle 2's tail and head, which stay green, in both histories.
    for (bool mountedFirst : {false, true}) {
        SCOPED_TRACE(mountedFirst ? "mounted and parked" : "never mounted");
        RmiInstrument rmi(a.assets);
        PanelState st;
        rmi.initLastApplied();
        if (mountedFirst) {
            st.FNeedle2Active = true;
            rmi.tick(st);
            st.FNeedle2Active = false;
            rmi.tick(st);
        }
        st.FNeedle1Active = true;
        st.FNeedle1Bearing = 1638400;
        rmi.tick(st);
        const QImage shaded = render(rmi, rmiMain(), kRmiW, kRmiH);
        rmi.needle1Shadow()->shadowingObject = nullptr;
        rmi.needle1UpperShadow()->shadowingObject = nullptr;
        rmi.needle1Shadow()->materialChanged();
        const QImage plain = render(rmi, rmiMain(), kRmiW, kRmiH);
        int darkenedGreen = 0, lostGreen = 0;
        for (int y = 0; y < kRmiH; ++y)
            for (int x = 0; x < kRmiW; ++x) {
                const QRgb p = plain.pixel(x, y), q = shaded.pixel(x, y);
                if (!isGreen(p) || qGreen(p) < 120)
                    continue;
                if (qGreen(q) + 20 < qGreen(p))
                    (isGreen(q) ? darkenedGreen : lostGreen) += 1;
            }
        EXPECT_GE(darkenedGreen, 20);
        EXPECT_LE(lostGreen, darkenedGreen / 10);
        std::printf("needle 2 under the shadow: %d pixels darkened, %d lost their green\n", darkenedGreen, lostGreen);
    }
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    OffscreenRenderer r;
    renderer = &r;
    const int rc = RUN_ALL_TESTS();
    renderer = nullptr;
    return rc;
}
