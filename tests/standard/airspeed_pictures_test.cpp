// Pictures of the airspeed indicator drawn through OpenGL: the needle on the
// mark of its speed, in the main and the second viewer. Needs an X server.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/standard/airspeed.h"
#include "iocp/panel_state.h"
#include "tests/standard/pictures.h"
#include "tests/standard/readings.h"

using namespace scene;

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
    InstrumentTestAssets a;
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
    InstrumentTestAssets a;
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
