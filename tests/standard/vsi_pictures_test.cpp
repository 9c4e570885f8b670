// Pictures of the vertical speed indicator drawn through OpenGL: the needle
// on the mark of its speed, in the main and the second viewer. Needs an X
// server.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/standard/vsi.h"
#include "iocp/panel_state.h"
#include "tests/standard/pictures.h"
#include "tests/standard/readings.h"

using namespace scene;

namespace {
// Dial angle of a needle turned A degrees from 9 o'clock.
double vsiDialAngle(double a, bool climb) { return wrap360(climb ? 270 + a : 270 - a); }
}  // namespace

TEST(VsiPicture, NeedleOnTheMarkOfItsSpeed)
{
    ASSERT_TRUE(renderer().isValid());
    InstrumentTestAssets a;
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

    struct Case {
        std::int32_t v;
        const char* name;
    } cases[] = {
        {260097, "vsi_up2000"},
        {-520193, "vsi_down4000"},
        {25600, "vsi_up197"},
    };
    for (const auto& c : cases) {
        s.FVerticalSpeed = c.v;
        vsi.tick(s);
        const double angle = vsiDialAngle(verticalSpeedAngle(verticalSpeedHundredthsFpm(c.v)), c.v >= 0);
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
        const QImage copy = draw(vsi, copyViewer(kVSI), 360, std::string(c.name) + "_copy");
        auto again = onlyRun(copy, 100, angle - 15, angle + 15);
        ASSERT_TRUE(again) << c.v;
        EXPECT_NEAR(again->centre(), angle, 1.0) << c.v;
    }
}
