// The layout arithmetic of layout mode, without a display.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "app/ini.h"
#include "app/layout.h"

// The expected values show a step multiplying or dividing by 1.05 and rounding to four decimals: 1
// / 1.05 = 0.95238 gives 0.9524. Zero, negative and NaN zooms step as if from 0.02, so one step up
// gives 0.021. Steps stop at 0.01 and 100, but a zoom already outside those limits is not pulled
// back: 250 stays on a step up and goes to 238.0952 on a step down.
TEST(PanelLayout, ZoomStepsOfFivePercent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double zoom;
        int steps;
        double expected;
    } cases[] = {
        {1.0, 1, 1.05},    {1.05, -1, 1.0},   {1.0, 2, 1.1025},      {1.1025, -2, 1.0},    {1.0, -1, 0.9524},
        {0.5, 1, 0.525},   {1.0, 0, 1.0},     {0.0, 1, 0.021},       {-3.0, 1, 0.021},     {nan, 1, 0.021},
        {0.0, -1, 0.019},  {0.01, -1, 0.01},  {0.005, -1, 0.005},    {0.0105, -1, 0.01},   {99.0, 1, 100.0},
        {100.0, 1, 100.0}, {250.0, 1, 250.0}, {250.0, -1, 238.0952}, {1.0, 100000, 100.0}, {1.0, -100000, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(stepZoom(c.zoom, c.steps), c.expected) << c.zoom << " " << c.steps;
    // Up and down again comes back to the same number in the file.
    double z = 1.0;
    // Rounding happens at each step, so errors could add up; here the climb ends at 1.4071 and the
    // way down passes through the same rounded values.
    for (int i = 0; i < 7; ++i)
        z = stepZoom(z, 1);
    for (int i = 0; i < 7; ++i)
        z = stepZoom(z, -1);
    EXPECT_DOUBLE_EQ(z, 1.0);
}

TEST(PanelLayout, MovesAndSizesSaturateAndKeepAMinimum)
{
    const ViewRect r{272, 64, 300, 300};
    EXPECT_EQ(movedRect(r, 40, 20), (ViewRect{312, 84, 300, 300}));
    EXPECT_EQ(movedRect(r, -300, -100), (ViewRect{-28, -36, 300, 300}));
    EXPECT_EQ(movedRect(ViewRect{INT_MAX - 1, INT_MIN + 1, 10, 10}, 5, -5), (ViewRect{INT_MAX, INT_MIN, 10, 10}));
    // 272 + LLONG_MAX does not fit even a long long, so the sum has to be limited without being
    // computed plainly.
    EXPECT_EQ(movedRect(r, LLONG_MAX, LLONG_MIN), (ViewRect{INT_MAX, INT_MIN, 300, 300}));
    EXPECT_EQ(resizedRect(r, 20, -10), (ViewRect{272, 64, 320, 290}));
    // 300 - 1000 = -700 and 300 - 290 = 10 both end at the minimum.
    EXPECT_EQ(resizedRect(r, -1000, -290), (ViewRect{272, 64, kMinimumViewerSize, kMinimumViewerSize}));
    // The height of 5 also stays: a zero change does not raise a side to the minimum.
    EXPECT_EQ(resizedRect(ViewRect{0, 0, INT_MAX, 5}, 1, 0), (ViewRect{0, 0, INT_MAX, 5}));
    // A viewer the file made smaller than the minimum does not grow when shrunk,
    // and grows as asked.
    EXPECT_EQ(resizedRect(ViewRect{0, 0, 10, -4}, -1, -1), (ViewRect{0, 0, 10, -4}));
    EXPECT_EQ(resizedRect(ViewRect{0, 0, 10, 10}, 3, 30), (ViewRect{0, 0, 13, 40}));
}

TEST(PanelLayout, ChangesHoldOnlyWhatDiffersOfShownInstruments)
{
    PanelConfig config = readPanelConfig(IniFile::parse("[MAIN]\nPOSX=5\n[ALT]\nENABLED=0\n[TAS]\nZOOM=0,5\n"), ',');
    const PanelLayout saved = layoutOf(config);
    EXPECT_EQ(saved.windowLeft, 5);
    EXPECT_EQ(saved.viewers[kIAS], defaultViewerRect(kIAS));
    EXPECT_DOUBLE_EQ(saved.zoom[kTAS], 0.5);
    // Taken from the parsed file, so ALT is false through ENABLED=0.
    std::array<bool, kInstrumentCount> shown{};
    for (int i = 0; i < kInstrumentCount; ++i)
        shown[i] = config.instruments[i].shown;

    EXPECT_TRUE(layoutChanges(saved, saved, shown, ',').empty());

    PanelLayout now = saved;
    now.windowTop = -1080;
    now.viewers[kIAS].left = 312;
    now.viewers[kIAS].top = 84;
    now.viewers[kCLK].width = 280;
    now.viewers[kCLK].height = 270;
    now.zoom[kTAS] = 0.525;
    now.viewers[kALT].left = 1;  // hidden: never written
    const std::vector<IniChange> changes = layoutChanges(saved, now, shown, ',');
    const std::vector<std::array<std::string, 3>> expected = {
        {"MAIN", "POSY", "-1080"}, {"IAS", "LEFT", "312"},   {"IAS", "TOP", "84"},
        {"CLK", "WIDTH", "280"},   {"CLK", "HEIGHT", "270"}, {"TAS", "ZOOM", "0,525"},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists; the order of the
    // changes counts too.
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].section, expected[i][0]) << i;
        EXPECT_EQ(changes[i].key, expected[i][1]) << i;
        EXPECT_EQ(changes[i].value, expected[i][2]) << i;
    }

    // Written into the file and read again, the changes give the new layout.
    const std::string file = updateIniText("[MAIN]\nPOSX=5\n[ALT]\nENABLED=0\n[TAS]\nZOOM=0,5\n", changes);
    PanelLayout read = layoutOf(readPanelConfig(IniFile::parse(file), ','));
    // ALT's move was never written, so it is undone here before the whole layouts are compared.
    now.viewers[kALT] = saved.viewers[kALT];
    EXPECT_EQ(read, now);
}
