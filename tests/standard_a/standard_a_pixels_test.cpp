// Pictures of the clock, the airspeed indicator and the vertical speed
// indicator drawn through OpenGL: hands and needles where the values say,
// on the marks of their dials, in the main and the second viewer.
// Needs an X server (xvfb-run). Pictures are left in the temp folder for a look.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/instrument_table.h"
#include "instruments/standard/airspeed.h"
#include "instruments/standard/clock.h"
#include "instruments/standard/vsi.h"
#include "iocp/panel_state.h"
#include "scene/gl/offscreen.h"
#include "scene/gl/viewer_settings.h"
#include "standard_a_assets.h"

using namespace scene;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The viewers' settings as the panel sets them, from the instrument table.
const ViewerSettings& mainViewer(InstrumentId instrument) { return instrumentDesign(instrument).mainViewer; }
const ViewerSettings& copyViewer(InstrumentId instrument) { return instrumentDesign(instrument).copyViewer; }

// Made in main() once the application exists, gone before it ends.
OffscreenRenderer* gRenderer = nullptr;
OffscreenRenderer& renderer() { return *gRenderer; }

QImage draw(Instrument& inst, const ViewerSettings& v, int size, const std::string& name)
{
    inst.camera().setFocalLength(50);  // ZOOM 1
    QImage img = renderer().render(inst.scene(), inst.camera(), v, size, size);
    if (!img.isNull())
        img.save(QDir::temp().filePath(QString::fromStdString("standard_a_" + name + ".png")));
    return img;
}

int luma(const QImage& img, double x, double y)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= img.width() || iy >= img.height())
        return -1;
    const QRgb c = img.pixel(ix, iy);
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// Pixel at r pixels from the picture's centre toward the dial angle a
// (degrees clockwise from 12 o'clock).
int lumaAt(const QImage& img, double r, double a)
{
    const double rad = a * kPi / 180.0;
    return luma(img, img.width() / 2.0 + r * std::sin(rad), img.height() / 2.0 - r * std::cos(rad));
}

// Runs of bright pixels (luma ≥ threshold) along the circle of radius r
// between the dial angles from and to: each run's first and last angle.
struct Run { double first, last; double centre() const { return (first + last) / 2; } };
std::vector<Run> brightRuns(const QImage& img, double r, double from, double to, int threshold = 128)
{
    std::vector<Run> runs;
    const double step = 0.1;
    bool in = false;
    for (double a = from; a <= to + 1e-9; a += step) {
        const bool bright = lumaAt(img, r, a) >= threshold;
        if (bright && !in)
            runs.push_back({a, a});
        if (bright)
            runs.back().last = a;
        in = bright;
    }
    return runs;
}

std::optional<Run> onlyRun(const QImage& img, double r, double from, double to)
{
    auto runs = brightRuns(img, r, from, to);
    if (runs.size() != 1)
        return std::nullopt;
    return runs.front();
}

// Angle in degrees that an arc of the given length in pixels spans at radius r.
double degreesFor(double pixels, double r) { return pixels / r * 180.0 / kPi; }

double wrap360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360 : a;
}

}  // namespace

// ------------------------------------------------------------------ airspeed

namespace {
// Airspeed needle: the pointer line is the needle's clockwise edge; the strip
// lies counterclockwise of it. Returns the clockwise edge seen at radius r.
std::optional<double> needleEdge(const QImage& img, double r, double angle)
{
    auto run = onlyRun(img, r, angle - 12, angle + 12);
    if (!run)
        return std::nullopt;
    return run->last;
}
}  // namespace

TEST(AirspeedPicture, NeedleOnTheMarkOfItsSpeed)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    StandardATestAssets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;

    // The 120 kt mark, uncovered, with the needle far away at 300 kt. The view
    // is larger than the viewer to show the whole dial: size only crops.
    s.FAirspeed = 30000;
    ias.tick(s);
    const QImage dial = draw(ias, mainViewer(kIAS), 440, "ias_300kt_large");
    ASSERT_FALSE(dial.isNull());
    const double a120 = airspeedAngle(12000);  // 82°
    // Radius 150–156 px on screen: the long marks only (dial radius ≈ 2.4 units).
    for (double r : {150.0, 153.0, 156.0}) {
        auto mark = onlyRun(dial, r, a120 - 6, a120 + 6);
        ASSERT_TRUE(mark) << "no single 120 kt mark at r " << r;
        EXPECT_NEAR(mark->centre(), a120, 0.8) << "r " << r;
    }
    // And the 250 kt mark at 263.5°, next to the maximum-speed needle's stripes.
    auto mark250 = onlyRun(dial, 153, 257, 268);
    ASSERT_TRUE(mark250);
    EXPECT_NEAR(mark250->centre(), airspeedAngle(25000), 0.8);

    // 120 kt and 160 kt in the main viewer at its size: the needle's pointer
    // line lies on the angle of the speed, a few degrees off there is dial.
    for (std::int32_t v : {12000, 16000}) {
        s.FAirspeed = v;
        ias.tick(s);
        const double angle = airspeedAngle(v);
        const QImage img = draw(ias, mainViewer(kIAS), 300, "ias_" + std::to_string(v));
        // Radii inside the labels' ring, where the dial is plain black.
        // The strip is about 15 px wide on screen.
        for (double r : {60.0, 75.0, 90.0}) {
            auto edge = needleEdge(img, r, angle);
            ASSERT_TRUE(edge) << "v " << v << " r " << r;
            EXPECT_NEAR(*edge, angle, degreesFor(1.5, r)) << "v " << v << " r " << r;
            EXPECT_LT(lumaAt(img, r, angle + degreesFor(5, r)), 60) << "v " << v << " r " << r;
            EXPECT_LT(lumaAt(img, r, angle - degreesFor(24, r)), 60) << "v " << v << " r " << r;
        }
        // The tip reaches the inner end of the marks (about 145 px).
        EXPECT_GT(lumaAt(img, 138, angle - 0.8), 128) << v;
        EXPECT_LT(lumaAt(img, 120, angle + 180), 60) << v;  // nothing opposite
    }
}

TEST(AirspeedPicture, SecondViewerShowsTheSameNeedle)
{
    ASSERT_TRUE(renderer().isValid());
    StandardATestAssets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    s.FAirspeed = 20000;
    ias.tick(s);
    const double angle = airspeedAngle(20000);
    const QImage main = draw(ias, mainViewer(kIAS), 300, "ias_200kt");
    const QImage copy = draw(ias, copyViewer(kIAS), 300, "ias2_200kt");
    ASSERT_FALSE(copy.isNull());
    for (double r : {60.0, 90.0}) {
        auto m = needleEdge(main, r, angle);
        auto c = needleEdge(copy, r, angle);
        ASSERT_TRUE(m && c) << r;
        EXPECT_NEAR(*c, *m, degreesFor(1.5, r)) << r;
        EXPECT_NEAR(*c, angle, degreesFor(1.5, r)) << r;
    }
}

// ------------------------------------------------------------------ clock

namespace {
// The three white hands seen on the circle of radius 50 px, where the dial
// is plain black: one bright run per hand, at the hands' dial angles.
void expectHands(const QImage& img, std::vector<double> angles, const std::string& what)
{
    std::vector<Run> runs = brightRuns(img, 50, 0, 359.9);
    // A run across 0° shows as a first and a last run: join them.
    if (runs.size() >= 2 && runs.front().first < 0.05 && runs.back().last > 359.85) {
        runs.front().first = runs.back().first - 360;
        runs.pop_back();
    }
    ASSERT_EQ(runs.size(), angles.size()) << what;
    std::vector<double> seen;
    for (const Run& r : runs)
        seen.push_back(wrap360(r.centre()));
    for (double want : angles) {
        bool found = false;
        for (double got : seen)
            found = found || angleGap(got, want) < 2.0;
        EXPECT_TRUE(found) << what << ": no hand at " << want;
    }
}
}  // namespace

TEST(ClockPicture, HandsShowTheTime)
{
    ASSERT_TRUE(renderer().isValid());
    StandardATestAssets a;
    ClockInstrument clk(a.assets);
    PanelState s;
    struct Case { int h, m, sec; double hour, minute, second; const char* name; } cases[] = {
        {14, 30, 45, 75, 184, 270, "clk_143045"},
        {10, 9, 59, 304, 59, 354, "clk_100959"},
    };
    for (const auto& c : cases) {
        s.FHours = c.h;
        s.FMinutes = c.m;
        s.FSeconds = c.sec;
        clk.tick(s);
        const QImage img = draw(clk, mainViewer(kCLK), 260, c.name);
        ASSERT_FALSE(img.isNull());
        expectHands(img, {c.hour, c.minute, c.second}, c.name);
        // The dial: about 252 px across, black outside it.
        EXPECT_LT(luma(img, 1, 1), 30) << c.name;
    }
    // The copy with its own settings shows the hands at the same places.
    const QImage copy = draw(clk, copyViewer(kCLK), 260, "clk2_100959");
    expectHands(copy, {304, 59, 354}, "second viewer");
}

// The dial picture's hour figures stand at about two thirds of the radius: in
// each figure's sector, the ink shapes lying wholly inside the band of marks
// (which starts at 0.75 of the radius) make a box centred at 2/3 of the
// picture's radius, as the generator places the figures. A figure touching
// the band would merge with it and be missed.
TEST(ClockPicture, HourFiguresStandAtTwoThirdsOfTheRadius)
{
    const QImage pic(QString::fromUtf8(PANEL_SOURCE_ASSET_DIR "/clock_dial.jpg"));
    ASSERT_FALSE(pic.isNull());
    const int w = pic.width(), h = pic.height();
    const double radius = w / 2.0, cx = w / 2.0, cy = h / 2.0;
    auto radiusAt = [&](int x, int y) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); };
    for (int hour = 1; hour <= 12; ++hour) {
        const double a = hour * 30.0;
        std::vector<char> ink(std::size_t(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double angle = std::atan2(x + 0.5 - cx, cy - (y + 0.5)) * 180 / kPi;  // clockwise from 12
                const double r = radiusAt(x, y);
                ink[std::size_t(y) * w + x] = r >= 0.4 * radius && r <= 0.9 * radius &&
                                              std::fabs(std::remainder(angle - a, 360.0)) <= 14 &&
                                              qGray(pic.pixel(x, y)) >= 128;
            }
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        int figurePixels = 0;
        std::vector<char> seen(ink.size(), 0);
        for (int start = 0; start < w * h; ++start) {
            if (!ink[start] || seen[start])
                continue;
            // One shape (8-connected).
            std::vector<int> shape{start}, todo{start};
            seen[start] = 1;
            double outermost = 0;
            while (!todo.empty()) {
                const int k = todo.back();
                todo.pop_back();
                const int x = k % w, y = k / w;
                outermost = std::max(outermost, radiusAt(x, y));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const int n = ny * w + nx;
                        if (ink[n] && !seen[n]) {
                            seen[n] = 1;
                            todo.push_back(n);
                            shape.push_back(n);
                        }
                    }
            }
            if (outermost >= 0.75 * radius)
                continue;  // the band of marks
            for (int k : shape) {
                minX = std::min(minX, k % w + 0.5);
                maxX = std::max(maxX, k % w + 0.5);
                minY = std::min(minY, k / w + 0.5);
                maxY = std::max(maxY, k / w + 0.5);
            }
            figurePixels += int(shape.size());
        }
        ASSERT_GT(figurePixels, 20) << "hour " << hour;
        const double centre = std::hypot((minX + maxX) / 2 - cx, (minY + maxY) / 2 - cy) / radius;
        EXPECT_NEAR(centre, 2.0 / 3.0, 0.02) << "hour " << hour;
    }
}

// ------------------------------------------------------------ vertical speed

namespace {
// Dial angle of a needle turned A degrees from 9 o'clock.
double vsiDialAngle(double a, bool climb) { return wrap360(climb ? 270 + a : 270 - a); }
}  // namespace

TEST(VsiPicture, NeedleOnTheMarkOfItsSpeed)
{
    ASSERT_TRUE(renderer().isValid());
    StandardATestAssets a;
    VsiInstrument vsi(a.assets);
    PanelState s;

    // 2000 ft/min climb: the "2" mark at 110° from 9 o'clock, 20° on the dial.
    const double two = vsiDialAngle(verticalSpeedAngle(200000), true);
    ASSERT_NEAR(two, 20, 1e-9);
    // Mark uncovered (needle on the descent side).
    s.FVerticalSpeed = -130049;
    vsi.tick(s);
    const QImage dial = draw(vsi, mainViewer(kVSI), 360, "vsi_down1000");
    ASSERT_FALSE(dial.isNull());
    for (double r : {152.0, 158.0, 165.0}) {
        auto mark = onlyRun(dial, r, two - 5, two + 5);
        ASSERT_TRUE(mark) << "r " << r;
        EXPECT_NEAR(mark->centre(), two, 0.8) << "r " << r;
    }
    // The needle of that picture: 1000 ft/min down, 70° below 9 o'clock.
    auto down = onlyRun(dial, 90, 180, 220);
    ASSERT_TRUE(down);
    EXPECT_NEAR(down->centre(), vsiDialAngle(70, false), 1.0);

    struct Case { std::int32_t v; const char* name; } cases[] = {
        {260097, "vsi_up2000"}, {-520193, "vsi_down4000"}, {25600, "vsi_up197"},
    };
    for (const auto& c : cases) {
        s.FVerticalSpeed = c.v;
        vsi.tick(s);
        const double angle =
            vsiDialAngle(verticalSpeedAngle(verticalSpeedHundredthsFpm(c.v)), c.v >= 0);
        const QImage img = draw(vsi, mainViewer(kVSI), 360, c.name);
        for (double r : {60.0, 100.0, 135.0}) {
            auto needle = onlyRun(img, r, angle - 15, angle + 15);
            ASSERT_TRUE(needle) << c.v << " r " << r;
            EXPECT_NEAR(needle->centre(), angle, 1.0) << c.v << " r " << r;
        }
        // The arrowhead reaches the inner end of the long marks.
        EXPECT_GT(lumaAt(img, 140, angle), 128) << c.v;
        EXPECT_LT(lumaAt(img, 80, angle + 180), 60) << c.v;
        // Second viewer settings: the same needle.
        const QImage copy =
            draw(vsi, copyViewer(kVSI), 360, std::string(c.name) + "_copy");
        auto again = onlyRun(copy, 100, angle - 15, angle + 15);
        ASSERT_TRUE(again) << c.v;
        EXPECT_NEAR(again->centre(), angle, 1.0) << c.v;
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    OffscreenRenderer r;
    gRenderer = &r;
    const int result = RUN_ALL_TESTS();
    gRenderer = nullptr;
    return result;
}
