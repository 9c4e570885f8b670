// The built-in flight, read as the panel would read its values.
#include "instruments/standard/tas.h"
#include "tests/iocp_demo/panel_reading.h"
#include "tools/iocp-demo/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace demo;

namespace {

// Checks the built-in flight by sampling it at chosen times and looking mostly at the encoded
// integers, or at the panel state decoded from them. One Flight object serves all the tests; its
// timeline supplies the event times around which they sample, so few absolute times are written
// down. Some tests look at single moments, others step through a phase or a whole loop and collect
// extremes or distinct values. Speeds, angles and distances in the expectations are therefore
// mostly in hundredths, as sent.
const Flight& flight()
{
    // Built on the first call and kept until the program ends; being const, it gives every test
    // the same flight whatever the order they run in.
    static const Flight f;
    return f;
}

Values valuesAt(double t) { return encodeFlight(flight().at(t)); }

// First time (in 0.05 s steps from `from`) at which pred holds, or -1.
template <class Pred>
double firstTime(double from, double to, Pred pred)
{
    // The time returned can lie up to one step after the real crossing. At 2000 ft/min that is
    // under 2 ft of altitude.
    for (double t = from; t <= to; t += 0.05)
        if (pred(flight().at(t)))
            return t;
    return -1;
}

}  // namespace

TEST(DemoFlight, EventsInOrderAndLoopOfAFewMinutes)
{
    const FlightTimeline& tl = flight().timeline();
    const double events[] = {tl.takeOffRoll, tl.liftOff,          tl.firstTurn,         tl.levelOff,  tl.descent,
                             tl.ilsTuned,    tl.localizerCapture, tl.glideslopeCapture, tl.touchdown, tl.stopped,
                             tl.period};
    // Strictly increasing, so two events at the same moment fail too. The number printed is the
    // index of the later event of the pair.
    for (std::size_t i = 1; i < std::size(events); ++i)
        EXPECT_LT(events[i - 1], events[i]) << "event " << i;
    // Leaves some time standing on the runway before the roll, which the samples at 0, 1 and 3
    // seconds below look at.
    EXPECT_GT(tl.takeOffRoll, 0);
    EXPECT_GE(tl.period, 6 * 60);
    EXPECT_LE(tl.period, 8 * 60);
}

TEST(DemoFlight, ClockRunsFrom1430AcrossLoops)
{
    struct Case {
        double t;
        int h, m, s;
    };
    const double period = flight().timeline().period;
    // Fractions of a second are dropped, so 0.99 still reads 14:30:00 and 65.5 reads 14:31:05. The
    // clock keeps counting when the flight starts over: ten seconds into the second loop the
    // minutes have moved on by the length of the first. After 9.5 hours it passes midnight, and
    // the extra 61 seconds give 00:01:01. A negative time reads as the start.
    const Case cases[] = {
        {0, 14, 30, 0},
        {0.99, 14, 30, 0},
        {65.5, 14, 31, 5},
        {period + 10, 14, 30 + static_cast<int>(period + 10) / 60, static_cast<int>(period + 10) % 60},
        {9.5 * 3600 + 61, 0, 1, 1},  // past midnight
        {-5, 14, 30, 0},
    };
    for (const Case& c : cases) {
        const Values v = valuesAt(c.t);
        EXPECT_EQ(v.at(iocpvar::kHours), c.h) << "t=" << c.t;
        EXPECT_EQ(v.at(iocpvar::kMinutes), c.m) << "t=" << c.t;
        EXPECT_EQ(v.at(iocpvar::kSeconds), c.s) << "t=" << c.t;
    }
}

TEST(DemoFlight, LoopsWithTheSameValuesApartFromTheClock)
{
    const double period = flight().timeline().period;
    // The last time lies just before the end of the loop, where an error in reducing the time to
    // one period would jump to the start of the flight.
    for (double t : {0.0, 37.3, 150.0, 301.7, period - 0.1}) {
        Values a = valuesAt(t);
        Values b = valuesAt(t + 3 * period);
        // These three run on across loops and would differ after three periods; everything else
        // must match to the last count.
        for (int clockVar : {iocpvar::kHours, iocpvar::kMinutes, iocpvar::kSeconds}) {
            a.erase(clockVar);
            b.erase(clockVar);
        }
        EXPECT_EQ(a, b) << "t=" << t;
    }
}

TEST(DemoFlight, TakeOffRollClimbAndLevelOff)
{
    const FlightTimeline& tl = flight().timeline();
    EXPECT_EQ(valuesAt(0).at(iocpvar::kAirspeed), 0);
    EXPECT_EQ(valuesAt(0).at(iocpvar::kAltitude), 9000);
    // The runway lies at 9000 ft, so altitude and radio altitude differ by that much on the
    // ground.
    EXPECT_EQ(valuesAt(0).at(iocpvar::kRadioAltitude), 0);
    EXPECT_EQ(valuesAt(1).at(iocpvar::kFlightDirectorActive), 0);
    EXPECT_EQ(valuesAt(3).at(iocpvar::kFlightDirectorActive), 100);

    // Lift-off at 160 kt, still on the ground just before.
    EXPECT_NEAR(valuesAt(tl.liftOff).at(iocpvar::kAirspeed), 16000, 50);
    // Altitude must not move before lift-off even though the nose is already up, as the next check
    // shows.
    EXPECT_EQ(valuesAt(tl.liftOff - 0.5).at(iocpvar::kAltitude), 9000);
    EXPECT_LT(valuesAt(tl.liftOff - 0.5).at(iocpvar::kPitch), -600);  // rotated nose up

    // Through 12 000 ft at 2000 ft/min, 250 kt.
    const double at12000 =
        firstTime(tl.liftOff, tl.descent, [](const FlightSample& s) { return s.altitudeFt >= 12000; });
    // Stops the test when 12 000 ft is never reached; otherwise the checks below would sample the
    // flight at the -1 that firstTime returns.
    ASSERT_GT(at12000, 0);
    const Values climbing = valuesAt(at12000);
    EXPECT_NEAR(climbing.at(iocpvar::kVerticalSpeed), 260096, 700);  // 2000 ft/min within 5
    EXPECT_EQ(climbing.at(iocpvar::kAirspeed), 25000);
    EXPECT_LT(climbing.at(iocpvar::kPitch), -300);  // nose up

    // Level at 12 500 ft before the descent.
    const Values level = valuesAt(tl.descent - 0.5);
    EXPECT_EQ(level.at(iocpvar::kAirspeed), 25000);
    EXPECT_NEAR(level.at(iocpvar::kAltitude), 12500, 15);
    EXPECT_NEAR(level.at(iocpvar::kVerticalSpeed), 0, 7800);  // under 60 ft/min
}

TEST(DemoFlight, TurnsAt25DegreesOfBankWithPitchChanges)
{
    const FlightTimeline& tl = flight().timeline();
    // The bank maxima start at 0, so a turn missing to one side leaves 0 and fails below. The
    // pitch limits start far outside any real angle, so the first sample replaces both.
    double maxRight = 0, maxLeft = 0, minPitch = 1e9, maxPitch = -1e9;
    for (double t = tl.firstTurn; t <= tl.ilsTuned; t += 0.25) {
        const FlightSample s = flight().at(t);
        maxRight = std::max(maxRight, s.bankRightDeg);
        maxLeft = std::max(maxLeft, -s.bankRightDeg);
        minPitch = std::min(minPitch, s.pitchUpDeg);
        maxPitch = std::max(maxPitch, s.pitchUpDeg);
        // Tested at every sample because rolling through wings level is the delicate spot: a right
        // bank of 0.001 degrees must come out as 0, not as 36000.
        const std::int32_t bank = encodeBank(s.bankRightDeg);
        EXPECT_GE(bank, 0);
        EXPECT_LT(bank, 36000);
    }
    EXPECT_NEAR(maxRight, 25, 0.5);
    EXPECT_NEAR(maxLeft, 25, 0.5);
    EXPECT_GT(maxPitch - minPitch, 4);

    // In the middle of the right turn: the panel's bank reads 335 degrees.
    const double midTurn = tl.firstTurn + 25;
    // 25 degrees to the right is 36000 - 2500 = 33500, and the tolerance of 20 is 0.2 degrees.
    EXPECT_NEAR(valuesAt(midTurn).at(iocpvar::kBank), 33500, 20);
    EXPECT_NEAR(valuesAt(tl.descent - 1).at(iocpvar::kHeading), 18300, 30);
    // The bug is sent in whole degrees, unlike the heading above it, and moves from 183 to 150
    // when the descent begins.
    EXPECT_EQ(valuesAt(tl.descent - 1).at(iocpvar::kHeadingBug), 183);
    EXPECT_EQ(valuesAt(tl.descent + 1).at(iocpvar::kHeadingBug), 150);
}

TEST(DemoFlight, RmiNeedlesMountedAndTurning)
{
    const double period = flight().timeline().period;
    std::int32_t min1 = INT32_MAX, max1 = INT32_MIN, min2 = INT32_MAX, max2 = INT32_MIN;
    for (double t = 0; t < period; t += 0.5) {
        const Values v = valuesAt(t);
        // Both needles must stay active through the whole loop, including the first 12 seconds,
        // when needle 2 is parked.
        ASSERT_NE(v.at(iocpvar::kNeedle1Active), 0) << t;
        ASSERT_NE(v.at(iocpvar::kNeedle2Active), 0) << t;
        const PanelState panel = demo_test::readByPanel(v);
        EXPECT_FALSE(panel.FBitsVar44[0]) << t;
        EXPECT_EQ(panel.FBitsVar53[0], t < 12) << t;
        for (int n : {iocpvar::kNeedle1Bearing, iocpvar::kNeedle2Bearing}) {
            ASSERT_GE(v.at(n), 0);
            ASSERT_LT(v.at(n), 6553600);
        }
        min1 = std::min(min1, v.at(iocpvar::kNeedle1Bearing));
        max1 = std::max(max1, v.at(iocpvar::kNeedle1Bearing));
        min2 = std::min(min2, v.at(iocpvar::kNeedle2Bearing));
        max2 = std::max(max2, v.at(iocpvar::kNeedle2Bearing));
    }
    // Both needles sweep more than 90 degrees over the flight.
    EXPECT_GT(max1 - min1, 1638400);
    // A quarter of the 6553600 counts in a full circle is 1638400. The range checks in the loop
    // also keep this subtraction from overflowing.
    EXPECT_GT(max2 - min2, 1638400);
}

TEST(DemoFlight, NavigationSourceToFromAndDme)
{
    const FlightTimeline& tl = flight().timeline();
    std::set<std::int32_t> toFromSeen;
    // Starts at the largest value so that the first distance always passes the comparison.
    std::int32_t previousDme = INT32_MAX;
    for (double t = 0; t < tl.ilsTuned; t += 0.5) {
        const Values v = valuesAt(t);
        EXPECT_EQ(demo_test::readByPanel(v).FNavSource, "VOR1") << t;
        EXPECT_EQ(v.at(iocpvar::kIlsActive), 0) << t;
        toFromSeen.insert(v.at(iocpvar::kToFrom));
        if (t < tl.descent - 22) {  // counting down toward the VOR until abeam
            // Equal readings are allowed, since the distance comes in steps of 0.01 NM and does
            // not change while the aircraft stands still.
            EXPECT_LE(v.at(iocpvar::kDmeDistance), previousDme) << t;
            previousDme = v.at(iocpvar::kDmeDistance);
        }
    }
    // Both directions must occur before the ILS is tuned, 1 for to and 2 for from, and no sample
    // may show anything else.
    EXPECT_EQ(toFromSeen, (std::set<std::int32_t>{1, 2}));
    EXPECT_EQ(valuesAt(tl.firstTurn - 1).at(iocpvar::kCourse), 93);
    EXPECT_EQ(valuesAt(tl.firstTurn + 1).at(iocpvar::kCourse), 183);

    const Values ils = valuesAt(tl.ilsTuned + 0.1);
    EXPECT_EQ(demo_test::readByPanel(ils).FNavSource, "ILS1");
    EXPECT_EQ(ils.at(iocpvar::kIlsActive), 100);
    EXPECT_EQ(ils.at(iocpvar::kCourse), 123);
    EXPECT_EQ(ils.at(iocpvar::kLocalizerValid), 1);
    EXPECT_EQ(ils.at(iocpvar::kGlideslopeValid), 0);  // beyond 10 NM: red cross first

    // Starts the countdown afresh, because the value left over belongs to the VOR leg.
    previousDme = INT32_MAX;
    for (double t = tl.glideslopeCapture; t < tl.touchdown - 8; t += 0.5) {
        const Values v = valuesAt(t);
        EXPECT_LE(v.at(iocpvar::kDmeDistance), previousDme) << t;
        previousDme = v.at(iocpvar::kDmeDistance);
    }
    // Still holding the starting maximum if the loop above never ran, so this fails in that case
    // as well.
    EXPECT_LT(previousDme, 60);  // under 0.6 NM near the runway
}

TEST(DemoFlight, IlsApproachDownToTheRunway)
{
    const FlightTimeline& tl = flight().timeline();
    EXPECT_NEAR(valuesAt(tl.glideslopeCapture).at(iocpvar::kRadioAltitude), 2500, 60);

    std::int32_t minLoc = INT32_MAX, maxLoc = INT32_MIN, minGs = INT32_MAX, maxGs = INT32_MIN;
    bool sawDhAlert = false;
    std::int32_t highest = INT32_MIN;  // highest radio altitude since 30 s ago
    // Begins ten seconds after the capture, so that the glideslope flag and the flight director
    // are checked on the established approach only.
    for (double t = tl.glideslopeCapture + 10; t < tl.touchdown; t += 0.25) {
        const Values v = valuesAt(t);
        EXPECT_EQ(v.at(iocpvar::kIlsActive), 100) << t;
        EXPECT_EQ(v.at(iocpvar::kLocalizerValid), 1) << t;
        EXPECT_EQ(v.at(iocpvar::kGlideslopeValid), 1) << t;
        EXPECT_EQ(v.at(iocpvar::kFlightDirectorActive), 100) << t;
        EXPECT_EQ(v.at(iocpvar::kDecisionHeight), 20000);
        const std::int32_t ra = v.at(iocpvar::kRadioAltitude);
        // The beam checks leave out the last 200 ft and the last 20 seconds. One dot is 46.5
        // counts, so the limit of 50 is a little over a dot.
        if (ra > 200 && t < tl.touchdown - 20) {
            // Established: within about a dot of both beams.
            EXPECT_LE(std::abs(v.at(iocpvar::kLocalizerDeviation)), 50) << t;
            EXPECT_LE(std::abs(v.at(iocpvar::kGlideslopeDeviation)), 50) << t;
            minLoc = std::min(minLoc, v.at(iocpvar::kLocalizerDeviation));
            maxLoc = std::max(maxLoc, v.at(iocpvar::kLocalizerDeviation));
            minGs = std::min(minGs, v.at(iocpvar::kGlideslopeDeviation));
            maxGs = std::max(maxGs, v.at(iocpvar::kGlideslopeDeviation));
        }
        // Needs at least one sample strictly between the ground and the decision height of 200 ft.
        if (ra > 0 && ra < 200)
            sawDhAlert = true;
        // Going down: never back above what it was 30 s earlier.
        const std::int32_t earlier = valuesAt(t - 30).at(iocpvar::kRadioAltitude);
        // Comparing over 30 seconds rather than with the previous sample leaves room for small
        // rises in between. The first comparison reaches back to 20 seconds before the glideslope
        // capture.
        EXPECT_LT(ra, earlier) << t;
        highest = std::max(highest, ra);
    }
    EXPECT_TRUE(sawDhAlert);
    // Eight counts are about a sixth of a dot, enough to tell a moving pointer from a frozen one.
    EXPECT_GE(maxLoc - minLoc, 8) << "localizer deviation should move";
    EXPECT_GE(maxGs - minGs, 8) << "glideslope deviation should move";
    EXPECT_LE(highest, 2560);
    EXPECT_EQ(valuesAt(tl.touchdown + 0.1).at(iocpvar::kRadioAltitude), 0);
    EXPECT_EQ(valuesAt(tl.touchdown + 5).at(iocpvar::kFlightDirectorActive), 0);
    EXPECT_EQ(valuesAt(tl.stopped + 1).at(iocpvar::kAirspeed), 0);
}

TEST(DemoFlight, MachAndTemperaturesMatchSpeedAndAltitude)
{
    const double period = flight().timeline().period;
    for (double t = 0; t < period; t += 1) {
        const FlightSample s = flight().at(t);
        const Values v = encodeFlight(s);
        const PanelState panel = demo_test::readByPanel(v);
        // Standard atmosphere: 15 °C at sea level, −1.98 °C per 1000 ft.
        const double oat = v.at(iocpvar::kOutsideTemp) / 10000.0;
        // At 12 000 ft this expects 15 - 23.76 = -8.76 degrees. It runs for every sample, before
        // slow ones are skipped.
        EXPECT_NEAR(oat, 15 - 1.98 * s.altitudeFt / 1000, 0.02) << t;
        // The checks below need real airspeed: the density tolerance is a share of the speed and
        // would shrink to nothing at a standstill.
        if (s.iasKt < 60)
            continue;
        // True airspeed from density: IAS / √σ, within the compressibility
        // correction, and the panel's read-out from Mach and OAT agrees.
        const double sigma = std::pow(1 - 6.8756e-6 * s.altitudeFt, 4.2559);
        // At 250 kt and 12 000 ft the density ratio is about 0.693, its root 0.833, giving roughly
        // 300 kt; 1.5 percent of that allows 4.5 kt.
        const double tasFromDensity = s.iasKt / std::sqrt(sigma);
        EXPECT_NEAR(s.tasKt, tasFromDensity, 0.015 * tasFromDensity) << t;
        // The panel's Mach has only thousandths. Rounding by half of one shifts the speed by about
        // 0.3 kt, well within the 1 kt allowed.
        EXPECT_NEAR(TasInstrument::trueAirspeed(panel.FMach, panel.FOutsideTemp), s.tasKt, 1.0) << t;
        // Total air temperature: static plus the ram rise, in whole degrees.
        const double ram = s.tasKt * s.tasKt / 7592.0;  // V² / (2 cp), V in knots, °C
        // At 300 kt the rise is 90000 / 7592, nearly 12 degrees. The panel value is rounded to
        // whole degrees, which uses up to half of the tolerance.
        EXPECT_NEAR(panel.FTotalTemp, oat + ram, 1.0) << t;
    }
}

TEST(DemoFlight, EveryInstrumentMoves)
{
    // Quantities that vary continuously, and flags and settings that change
    // at least once per loop.
    const int continuous[] = {iocpvar::kAirspeed,
                              iocpvar::kAltitude,
                              iocpvar::kVerticalSpeed,
                              iocpvar::kHeading,
                              iocpvar::kBank,
                              iocpvar::kPitch,
                              iocpvar::kMach,
                              iocpvar::kOutsideTemp,
                              iocpvar::kNeedle1Bearing,
                              iocpvar::kNeedle2Bearing,
                              iocpvar::kDmeDistance,
                              iocpvar::kLocalizerDeviation,
                              iocpvar::kGlideslopeDeviation,
                              iocpvar::kRadioAltitude,
                              iocpvar::kFlightDirectorBank,
                              iocpvar::kFlightDirectorPitch,
                              iocpvar::kSeconds};
    // Whole degrees and minutes.
    const int stepped[] = {iocpvar::kTotalTemp, iocpvar::kMinutes};
    // On and off flags and selected settings, for which two different values in a loop are enough.
    const int switched[] = {
        iocpvar::kNeedle2Status, iocpvar::kToFrom,    iocpvar::kCourse,          iocpvar::kHeadingBug,
        iocpvar::kNavSource,     iocpvar::kIlsActive, iocpvar::kGlideslopeValid, iocpvar::kFlightDirectorActive};
    // Keeps the distinct values of each variable over one loop, so the size of a set tells how
    // much that variable moved.
    std::map<int, std::set<std::int32_t>> seen;
    const double period = flight().timeline().period;
    for (double t = 0; t < period; t += 0.5)
        for (const auto& [number, value] : valuesAt(t))
            seen[number].insert(value);
    // A variable that was never sent gets an empty set from this lookup and fails the count
    // instead of throwing.
    for (int n : continuous)
        EXPECT_GE(seen[n].size(), 20u) << "variable " << n;
    // A loop lasts at least six minutes, so the minutes alone must show six values; total
    // temperature has to cover as many whole degrees.
    for (int n : stepped)
        EXPECT_GE(seen[n].size(), 6u) << "variable " << n;
    for (int n : switched)
        EXPECT_GE(seen[n].size(), 2u) << "variable " << n;
}
