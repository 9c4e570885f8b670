// Pictures of the clock drawn through OpenGL: hands where the time says, hour
// figures where the dial wants them, in the main and the second viewer.
// Needs an X server.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/standard/clock.h"
#include "iocp/panel_state.h"
#include "tests/standard/pictures.h"
#include "tests/standard/readings.h"

using namespace scene;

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
    InstrumentTestAssets a;
    ClockInstrument clk(a.assets);
    PanelState s;
    struct Case {
        int h, m, sec;
        double hour, minute, second;
        const char* name;
    } cases[] = {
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
