// Units and scales of the values the demo server sends.
#include "tests/iocp_demo/panel_reading.h"
#include "tools/iocp-demo/encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using namespace demo;

// Pins down the integer scale and sign of the values sent to the panel, from single encoders up to
// a whole encoded flight sample. The first test compares encoder results with fixed integers, the
// second sends encoded values through readByPanel and checks the quantity that comes out. The last
// fills one FlightSample, encodes it with encodeFlight, and checks both the set of variable
// numbers and their values. The tests share no state, so they can run in any order.
TEST(DemoEncoding, KnownPointsInPanelUnits)
{
    struct Case {
        const char* what;
        // Holds the encoder call unevaluated, so each one runs inside the loop below, next to the
        // label printed if it fails.
        std::function<std::int32_t()> encode;
        std::int32_t expected;
    };
    // Speeds and angles go out in hundredths, vertical speed as metres per second times 25600:
    // 2000 ft/min is 10.16 m/s, hence 260096. Wrapping has to follow rounding, or 359.999 degrees
    // would give 36000 instead of 0. Right bank counts down from a full circle, 36000 - 2500 =
    // 33500, while nose up is simply negative. A needle's full circle is 6553600 counts. One dot
    // is 46.5 counts, with a limit of 127 either way. Text puts its first character in the lowest
    // byte, and out-of-range numbers saturate.
    const Case cases[] = {
        {"250 kt", [] { return encodeAirspeed(250); }, 25000},
        {"160 kt", [] { return encodeAirspeed(160); }, 16000},
        {"120.004 kt", [] { return encodeAirspeed(120.004); }, 12000},
        {"2000 ft/min", [] { return encodeVerticalSpeed(2000); }, 260096},
        {"-1000 ft/min", [] { return encodeVerticalSpeed(-1000); }, -130048},
        {"1 m/s", [] { return encodeVerticalSpeed(60 / 0.3048); }, 25600},
        {"heading 93", [] { return encodeAngle360(93); }, 9300},
        {"heading 359.999 rounds to 0", [] { return encodeAngle360(359.999); }, 0},
        {"heading -0.5", [] { return encodeAngle360(-0.5); }, 35950},
        {"heading 720.25", [] { return encodeAngle360(720.25); }, 25},
        {"right bank 25", [] { return encodeBank(25); }, 33500},
        {"left bank 10", [] { return encodeBank(-10); }, 1000},
        {"wings level", [] { return encodeBank(0); }, 0},
        {"8 deg nose up", [] { return encodePitch(8); }, -800},
        {"2.5 deg nose down", [] { return encodePitch(-2.5); }, 250},
        // The panel shows the tail at the sent bearing, the head opposite.
        {"needle head north", [] { return encodeNeedleBearing(0); }, 3276800},
        {"needle head east", [] { return encodeNeedleBearing(90); }, 4915200},
        {"needle head south", [] { return encodeNeedleBearing(180); }, 0},
        {"needle head west", [] { return encodeNeedleBearing(270); }, 1638400},
        {"needle head just short of south", [] { return encodeNeedleBearing(179.9999999); }, 0},
        {"outer dot", [] { return encodeDeviation(2); }, 93},
        {"inner dot left", [] { return encodeDeviation(-1); }, -47},
        {"deviation limited", [] { return encodeDeviation(9); }, 127},
        {"deviation limited left", [] { return encodeDeviation(-9); }, -127},
        {"text VOR", [] { return packText("VOR"); }, 5394262},
        {"NaN", [] { return roundToInt32(std::nan("")); }, 0},
        {"huge", [] { return roundToInt32(1e12); }, std::numeric_limits<std::int32_t>::max()},
        {"huge negative", [] { return roundToInt32(-1e12); }, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encode(), c.expected) << c.what;
}

TEST(DemoEncoding, PanelDecodingGivesBackTheQuantity)
{
    using demo_test::readByPanel;
    // Whole degrees on both sides of zero must survive the round trip exactly; the two checks
    // after the loop show that fractions go to the nearest degree, also below zero.
    for (int t = -80; t <= 80; ++t)
        EXPECT_EQ(readByPanel(iocpvar::kTotalTemp, encodeTotalTemp(t)).FTotalTemp, t) << t << " degrees";
    EXPECT_EQ(readByPanel(iocpvar::kTotalTemp, encodeTotalTemp(-2.8)).FTotalTemp, -3);
    EXPECT_EQ(readByPanel(iocpvar::kTotalTemp, encodeTotalTemp(4.4)).FTotalTemp, 4);

    // Four characters fill the 32-bit value completely; the shorter names show that unused bytes
    // do not turn up as extra characters in the decoded text.
    for (const char* name : {"VOR1", "ILS1", "VOR2", "ADF", "N"})
        EXPECT_EQ(readByPanel(iocpvar::kNavSource, packText(name)).FNavSource, name);

    // The value the server sends for a parked needle, and for one in use.
    EXPECT_TRUE(readByPanel(iocpvar::kNeedle1Status, 12800).FBitsVar44[0]);
    EXPECT_TRUE(readByPanel(iocpvar::kNeedle2Status, 12800).FBitsVar53[0]);
    // Bit 0 set means parked, so a needle in use must read false here.
    EXPECT_FALSE(readByPanel(iocpvar::kNeedle1Status, 0).FBitsVar44[0]);
    EXPECT_FALSE(readByPanel(iocpvar::kNeedle2Status, 0).FBitsVar53[0]);
}

TEST(DemoEncoding, FlightSampleCarriesEveryPanelVariable)
{
    FlightSample s;
    s.iasKt = 250;
    s.altitudeFt = 12000;
    s.verticalSpeedFpm = 2000;
    s.headingDeg = 183;
    s.bankRightDeg = 25;
    s.pitchUpDeg = 6;
    s.mach = 0.4634;
    s.outsideTempC = -8.77;
    s.totalTempC = 2.6;
    s.radioAltitudeFt = 180.4;
    s.needle1Active = true;
    // Parked and active are separate settings: needle 2 is parked here but never made active, so
    // its status becomes 12800 while its active variable stays 0.
    s.needle2Parked = true;
    s.navSource = "ILS1";
    s.toFrom = 2;
    s.dmeNm = 12.345;
    s.headingBugDeg = 150;
    s.courseDeg = 123;
    s.ilsActive = true;
    s.localizerValid = true;
    s.glideslopeValid = false;
    s.lateralDeviationDots = 0.5;
    s.glideslopeDeviationDots = -1;
    s.flightDirectorOn = true;
    s.fdBankRightDeg = -10;
    s.fdPitchUpDeg = 3;
    s.decisionHeightFt = 200;
    s.hours = 14;
    s.minutes = 31;
    s.seconds = 5;

    const Values v = encodeFlight(s);
    std::set<int> keys;
    for (const auto& [number, value] : v)
        keys.insert(number);
    // Comparing whole sets catches a variable that was left out as well as one the list does not
    // know; the order of the list plays no part.
    EXPECT_EQ(keys, std::set<int>(iocpvar::kAllVariables.begin(), iocpvar::kAllVariables.end()));

    // Scales differ between neighbouring variables: Mach goes out in thousandths, outside
    // temperature in ten-thousandths of a degree and decision height in hundredths of a foot,
    // while the heading bug and course are whole degrees. The active flags for ILS and flight
    // director use 100 for on, the validity flags use 1.
    const std::pair<int, std::int32_t> expected[] = {
        {iocpvar::kAirspeed, 25000},
        {iocpvar::kAltitude, 12000},
        {iocpvar::kVerticalSpeed, 260096},
        {iocpvar::kHeading, 18300},
        {iocpvar::kBank, 33500},
        {iocpvar::kPitch, -600},
        {iocpvar::kMach, 463},
        {iocpvar::kOutsideTemp, -87700},
        {iocpvar::kRadioAltitude, 180},
        {iocpvar::kNeedle1Active, 1},
        {iocpvar::kNeedle2Active, 0},
        {iocpvar::kNeedle1Status, 0},
        {iocpvar::kNeedle2Status, 12800},
        {iocpvar::kToFrom, 2},
        {iocpvar::kDmeDistance, 1235},
        {iocpvar::kHeadingBug, 150},
        {iocpvar::kCourse, 123},
        {iocpvar::kIlsActive, 100},
        {iocpvar::kLocalizerValid, 1},
        {iocpvar::kGlideslopeValid, 0},
        {iocpvar::kLocalizerDeviation, 23},
        {iocpvar::kGlideslopeDeviation, -47},
        {iocpvar::kFlightDirectorActive, 100},
        {iocpvar::kFlightDirectorBank, 1000},
        {iocpvar::kFlightDirectorPitch, -300},
        {iocpvar::kDecisionHeight, 20000},
        {iocpvar::kHours, 14},
        {iocpvar::kMinutes, 31},
        {iocpvar::kSeconds, 5},
        {iocpvar::kRmiUnused, 0},
        {iocpvar::kEhsiUnused, 0},
        {iocpvar::kAltimeterUnused, 0},
        {iocpvar::kTasUnused, 0},
        {iocpvar::kClockUnused, 0},
    };
    for (const auto& [number, value] : expected)
        EXPECT_EQ(v.at(number), value) << "variable " << number;
    // Total temperature and navigation source are missing from the table above and are checked
    // here in decoded form: 2.6 degrees arrives as 3.
    const PanelState panel = demo_test::readByPanel(v);
    EXPECT_EQ(panel.FTotalTemp, 3);
    EXPECT_EQ(panel.FNavSource, "ILS1");
    // The panel keeps DME tenths: 1235 / 10 → 123, shown as 12.3.
    EXPECT_EQ(panel.FDmeDistance, 123);
}
