// FlightGear property readings turned into the panel's variables and read
// back by the panel's own decoder; the property server's reply lines; the
// recording format.
#include "iocp/decoder.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/flightgear_properties.h"
#include "tools/iocp-demo/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace demo;

namespace {

void put(Readings& r, Property p, double v) { r[static_cast<std::size_t>(p)] = v; }

void clear(Readings& r, Property p) { r[static_cast<std::size_t>(p)].reset(); }

// A c172p in cruise as FlightGear reports it: every property present except
// the two that the c172p lacks (radar altimeter, heading bug). The gyro
// instruments differ a little from the aircraft's attitude and heading.
Readings cruise()
{
    Readings r;
    put(r, Property::IndicatedAirspeed, 101.37);
    put(r, Property::Airspeed, 103.2);
    put(r, Property::IndicatedAltitude, 3012.6);
    put(r, Property::Altitude, 3040.1);
    put(r, Property::IndicatedVerticalSpeed, 120.4);
    put(r, Property::VerticalSpeedFps, 2.1);
    put(r, Property::IndicatedHeading, 281.3);
    put(r, Property::MagneticHeading, 281.1);
    put(r, Property::TrueHeading, 294.9);
    put(r, Property::IndicatedPitch, 2.4);
    put(r, Property::Pitch, 2.5);
    put(r, Property::IndicatedRoll, -0.6);
    put(r, Property::Roll, -0.5);
    put(r, Property::UtcHour, 19);
    put(r, Property::UtcMinute, 7);
    put(r, Property::UtcSecond, 42);
    put(r, Property::Mach, 0.155);
    put(r, Property::OutsideTemp, 9.1);
    put(r, Property::Nav1Deflection, 0);
    put(r, Property::Nav1GlideslopeDeflection, 0);
    put(r, Property::Nav1InRange, 0);
    put(r, Property::Nav1HasGlideslope, 0);
    put(r, Property::Nav1GlideslopeInRange, 0);
    put(r, Property::Nav1Localizer, 0);
    put(r, Property::Nav1To, 0);
    put(r, Property::Nav1From, 0);
    put(r, Property::Nav1Course, 280);
    put(r, Property::Nav1StationBearing, 0);
    put(r, Property::DmeDistance, 0);
    put(r, Property::DmeInRange, 0);
    put(r, Property::AdfBearing, 0);
    put(r, Property::AdfInRange, 0);
    put(r, Property::AltitudeAgl, 2950.4);
    put(r, Property::Nav1CourseServiceable, 1);
    put(r, Property::Nav1GlideslopeServiceable, 1);
    return r;
}

// The readings' variables, sent as one value line and decoded by the panel
// (with its [MAIN] DIMMER variable, if any).
PanelState decode(const Readings& r, PanelState state = {}, const FlightGearSettings& settings = {},
                  std::int32_t panelDimmerVariable = kNoDimmerVariable)
{
    Entries entries;
    for (const auto& [number, value] : encodeReadings(r, settings))
        entries.emplace_back(number, value);
    std::string line = formatValueLine(entries);
    line.resize(line.size() - 2);  // CR LF
    parseResponse(state, line, panelDimmerVariable);
    return state;
}

// The panel's fields back in physical units.
double headingDeg(const PanelState& s) { return s.FHeading / 100.0; }
// FBank is 0 … 35999 with the left wing down positive: back to right-wing-down degrees.
double bankRightDeg(const PanelState& s)
{
    const double left = s.FBank > 18000 ? s.FBank - 36000 : s.FBank;
    return -left / 100.0;
}
double pitchUpDeg(const PanelState& s) { return -s.FPitch / 100.0; }
// The vertical speed indicator's own conversion to feet per minute.
double verticalSpeedFpm(const PanelState& s)
{
    const auto v60 = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.FVerticalSpeed) * 60u);
    return std::trunc(v60 * 3.280839598 / 256.0) / 100.0;
}
// A needle's head on the card: the panel gets the tail's bearing.
double needleHeadDeg(std::int32_t bearing) { return std::fmod(bearing * 180.0 / 3276800.0 + 180.0, 360.0); }

double angleBetween(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

}  // namespace

TEST(FlightGearConversion, CruiseDecodesToWhatTheInstrumentsShow)
{
    const PanelState s = decode(cruise());
    EXPECT_EQ(s.FAirspeed, 10137);
    EXPECT_EQ(s.FAltitude, 3013);
    EXPECT_NEAR(verticalSpeedFpm(s), 120.4, 0.02);
    // Attitude and heading are the aircraft's, not its gyro instruments'.
    EXPECT_EQ(s.FHeading, 28110);
    EXPECT_NEAR(pitchUpDeg(s), 2.5, 1e-9);
    EXPECT_NEAR(bankRightDeg(s), -0.5, 1e-9);
    EXPECT_EQ(s.FHours, 19);
    EXPECT_EQ(s.FMinutes, 7);
    EXPECT_EQ(s.FSeconds, 42);
    EXPECT_EQ(s.FMach, 155);
    EXPECT_EQ(s.FOutsideTemp, 91000);
    // Total air temperature with full recovery at Mach 0.155: 9.1 °C → 10.5 °C, shown 10 or 11.
    EXPECT_NEAR(s.FTotalTemp, 10.5, 0.6);
    EXPECT_EQ(s.FCourse, 280);
    EXPECT_EQ(s.FNavSource, "VOR1");
    EXPECT_FALSE(s.FILSActive);
    EXPECT_FALSE(s.FLocalizerValid);
    EXPECT_FALSE(s.FGlideslopeValid);
    EXPECT_EQ(s.FToFrom, 0);
    // No DME station: a negative distance hides the read-out.
    EXPECT_LT(s.FDmeDistance, 0);
    // Receivers without a signal park their needles.
    EXPECT_TRUE(s.FNeedle1Active && s.FNeedle2Active);
    EXPECT_TRUE(s.FBitsVar44[0]);
    EXPECT_TRUE(s.FBitsVar53[0]);
    // The c172p has no radar altimeter, no heading bug and no flight director.
    EXPECT_EQ(s.FRadioAltitude, 2950);
    EXPECT_EQ(s.FHeadingBug, 281);
    EXPECT_FALSE(s.FFDActive);
    EXPECT_EQ(s.FDecisionHeight, 200);
}

// The instrument lights' knob, /controls/lighting/instruments-norm (0 … 1),
// reaches the panel's dimmer as a percentage on the variable
// --dimmer-variable names; an aircraft without the knob gives 100.
TEST(FlightGearConversion, InstrumentLightsKnobReachesTheDimmerVariable)
{
    FlightGearSettings settings;
    settings.dimmerVariable = 900;
    struct Case {
        std::optional<double> norm;  // nullopt: missing
        std::int32_t sent;
    } cases[] = {
        {0.3, 30},   {1.0, 100},          {0.0, 0},   {0.004, 0}, {0.996, 100},
        {0.555, 56}, {std::nullopt, 100}, {1.7, 100}, {-0.2, 0},  {NAN, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.norm ? std::to_string(*c.norm) : "missing");
        Readings r = cruise();
        if (c.norm)
            put(r, Property::InstrumentLights, *c.norm);
        else
            clear(r, Property::InstrumentLights);
        EXPECT_EQ(encodeReadings(r, settings).at(900), c.sent);
        const PanelState s = decode(r, {}, settings, 900);
        EXPECT_EQ(s.FDimmer, c.sent);
        EXPECT_EQ(s.FDimmerArrivals, 1u);
        EXPECT_EQ(s.FAirspeed, 10137);  // the rest as before
    }
    // Without --dimmer-variable the knob is read but not sent.
    Readings r = cruise();
    put(r, Property::InstrumentLights, 0.3);
    const Values without = encodeReadings(r, {});
    EXPECT_EQ(without, encodeReadings(cruise(), {}));
    EXPECT_EQ(without.size() + 1, encodeReadings(r, settings).size());
}

// Angles across the ends of their ranges, and negative values.
TEST(FlightGearConversion, AnglesWrapAndNegativesKeepTheirSign)
{
    struct Case {
        double heading;          // the aircraft's magnetic heading
        double expectedHeading;  // as the panel decodes it
    };
    for (const Case c : {Case{0.0, 0.0}, Case{359.996, 0.0}, Case{359.7, 359.7}, Case{360.0, 0.0}, Case{-0.25, 359.75},
                         Case{-359.5, 0.5}, Case{720.5, 0.5}, Case{179.99, 179.99}}) {
        Readings r = cruise();
        put(r, Property::MagneticHeading, c.heading);
        const PanelState s = decode(r);
        EXPECT_GE(s.FHeading, 0) << c.heading;
        EXPECT_LT(s.FHeading, 36000) << c.heading;
        EXPECT_NEAR(angleBetween(headingDeg(s), c.expectedHeading), 0.0, 0.006) << c.heading;
        // Without a heading bug the bug stands at the heading, in whole degrees.
        EXPECT_GE(s.FHeadingBug, 0) << c.heading;
        EXPECT_LT(s.FHeadingBug, 360) << c.heading;
        EXPECT_LE(angleBetween(s.FHeadingBug, c.expectedHeading), 0.5) << c.heading;
    }
    struct Attitude {
        double rollRight, pitchUp;
    };
    for (const Attitude a : {Attitude{0, 0}, Attitude{30, 5}, Attitude{-30, -5}, Attitude{-0.4, -12.5},
                             Attitude{60, 20}, Attitude{-89.9, -45}, Attitude{179.9, 0}, Attitude{-179.9, 0}}) {
        Readings r = cruise();
        put(r, Property::Roll, a.rollRight);
        put(r, Property::Pitch, a.pitchUp);
        const PanelState s = decode(r);
        EXPECT_GE(s.FBank, 0);
        EXPECT_LT(s.FBank, 36000);
        EXPECT_NEAR(angleBetween(bankRightDeg(s), a.rollRight), 0.0, 0.006) << a.rollRight;
        EXPECT_NEAR(pitchUpDeg(s), a.pitchUp, 0.006) << a.pitchUp;
    }
    // A right bank of 30° is 33000, the left wing down positive.
    Readings right = cruise();
    put(right, Property::Roll, 30);
    EXPECT_EQ(decode(right).FBank, 33000);
    for (double fpm : {-1850.0, -500.0, -1.0, 0.0, 640.0, 6000.0}) {
        Readings r = cruise();
        put(r, Property::IndicatedVerticalSpeed, fpm);
        EXPECT_NEAR(verticalSpeedFpm(decode(r)), fpm, 0.02) << fpm;
    }
    for (double alt : {-120.4, 0.0, 41000.0}) {
        Readings r = cruise();
        put(r, Property::IndicatedAltitude, alt);
        EXPECT_EQ(decode(r).FAltitude, std::lround(alt)) << alt;
    }
    // Deep cold: OAT −56.5 °C at Mach 0.8 gives a TAT of −28.8 °C.
    Readings high = cruise();
    put(high, Property::OutsideTemp, -56.5);
    put(high, Property::Mach, 0.8);
    const PanelState cold = decode(high);
    EXPECT_EQ(cold.FOutsideTemp, -565000);
    EXPECT_EQ(cold.FMach, 800);
    EXPECT_EQ(cold.FTotalTemp, -29);
    // Selected courses and headings in whole degrees, 0 … 359.
    for (const auto& [course, expected] :
         std::vector<std::pair<double, int>>{{0, 0}, {359.6, 0}, {360, 0}, {-10, 350}, {123.4, 123}, {725, 5}}) {
        Readings r = cruise();
        put(r, Property::Nav1Course, course);
        put(r, Property::HeadingBug, course);
        const PanelState s = decode(r);
        EXPECT_EQ(s.FCourse, expected) << course;
        EXPECT_EQ(s.FHeadingBug, expected) << course;
    }
}

// The RMI needles point at the stations relative to the aircraft's nose,
// on a card that turns with the aircraft's magnetic heading.
TEST(FlightGearConversion, NeedlesPointAtTheStationsAcrossNorth)
{
    struct Case {
        double magneticHeading, trueHeading, navTrueBearing, adfRelative;
        double needle1Head, needle2Head;  // on the card
    };
    for (const Case c : {
             Case{90, 104, 104, 0, 90, 90},           // stations dead ahead
             Case{350, 4, 34, 20, 20, 10},            // across north, to the right
             Case{10, 24, 354, 340, 340, 350},        // across north, to the left
             Case{180, 194, 14, 180, 0, 0},           // stations behind
             Case{0.2, 14.2, 14.1, 359.9, 0.1, 0.1},  // about north
         }) {
        Readings r = cruise();
        put(r, Property::MagneticHeading, c.magneticHeading);
        put(r, Property::TrueHeading, c.trueHeading);
        put(r, Property::Nav1StationBearing, c.navTrueBearing);
        put(r, Property::Nav1InRange, 1);
        put(r, Property::AdfBearing, c.adfRelative);
        put(r, Property::AdfInRange, 1);
        const PanelState s = decode(r);
        EXPECT_FALSE(s.FBitsVar44[0]);
        EXPECT_FALSE(s.FBitsVar53[0]);
        EXPECT_GE(s.FNeedle1Bearing, 0);
        EXPECT_LT(s.FNeedle1Bearing, 6553600);
        EXPECT_NEAR(angleBetween(needleHeadDeg(s.FNeedle1Bearing), c.needle1Head), 0.0, 0.001) << c.magneticHeading;
        EXPECT_NEAR(angleBetween(needleHeadDeg(s.FNeedle2Bearing), c.needle2Head), 0.0, 0.001) << c.magneticHeading;
    }
}

TEST(FlightGearConversion, IlsAndVorStates)
{
    // Tuned to a localizer with its glideslope, above the glide path and
    // left of the course: the source reads ILS1, the localizer bar stands
    // right and the glideslope pointer low.
    Readings ils = cruise();
    put(ils, Property::Nav1Localizer, 1);
    put(ils, Property::Nav1InRange, 1);
    put(ils, Property::Nav1HasGlideslope, 1);
    put(ils, Property::Nav1GlideslopeInRange, 1);
    put(ils, Property::Nav1Deflection, 0.5);
    put(ils, Property::Nav1GlideslopeDeflection, -0.25);
    put(ils, Property::Nav1To, 1);
    put(ils, Property::DmeInRange, 1);
    put(ils, Property::DmeDistance, 7.46);
    PanelState s = decode(ils);
    EXPECT_EQ(s.FNavSource, "ILS1");
    EXPECT_TRUE(s.FILSActive);
    EXPECT_TRUE(s.FLocalizerValid);
    EXPECT_TRUE(s.FGlideslopeValid);
    EXPECT_EQ(s.FLocalizerDeviation, 47);   // one dot of two, toward the right
    EXPECT_EQ(s.FGlideslopeDeviation, 23);  // half a dot, pointer below the centre
    EXPECT_EQ(s.FDmeDistance, 74);          // tenths of a mile
    EXPECT_EQ(s.FToFrom, 1);

    // Full deflection and beyond stays at the outer dot; below the glide path
    // the pointer goes up.
    put(ils, Property::Nav1Deflection, -3.0);
    put(ils, Property::Nav1GlideslopeDeflection, 1.0);
    s = decode(ils);
    EXPECT_EQ(s.FLocalizerDeviation, -93);
    EXPECT_EQ(s.FGlideslopeDeviation, -93);

    // A localizer without a glideslope, or out of range: the crosses.
    put(ils, Property::Nav1HasGlideslope, 0);
    EXPECT_FALSE(decode(ils).FGlideslopeValid);
    put(ils, Property::Nav1InRange, 0);
    s = decode(ils);
    EXPECT_FALSE(s.FLocalizerValid);
    EXPECT_FALSE(s.FGlideslopeValid);
    EXPECT_TRUE(s.FBitsVar44[0]);

    // A VOR: source VOR1, no ILS scales, to/from from the flags.
    Readings vor = cruise();
    put(vor, Property::Nav1InRange, 1);
    put(vor, Property::Nav1From, 1);
    s = decode(vor);
    EXPECT_EQ(s.FNavSource, "VOR1");
    EXPECT_FALSE(s.FILSActive);
    EXPECT_EQ(s.FToFrom, 2);
    // The decision height comes from the option.
    FlightGearSettings settings;
    settings.decisionHeightFt = 250;
    EXPECT_EQ(decode(vor, {}, settings).FDecisionHeight, 250);
}

// Properties an aircraft lacks: the fallbacks, and variables left out when
// there is nothing to fall back on, so the panel keeps its last value.
TEST(FlightGearConversion, MissingPropertiesFallBackOrAreNotSent)
{
    Readings r = cruise();
    put(r, Property::RadarAltitude, 1234.4);
    EXPECT_EQ(decode(r).FRadioAltitude, 1234) << "the radar altimeter comes first";
    clear(r, Property::RadarAltitude);
    EXPECT_EQ(decode(r).FRadioAltitude, 2950) << "then the height above ground";

    struct Fallback {
        Property primary;
        std::function<double(const PanelState&)> field;
        double fromFallback;
    };
    const std::vector<Fallback> fallbacks = {
        {Property::IndicatedAirspeed, [](const PanelState& s) { return s.FAirspeed / 100.0; }, 103.2},
        {Property::IndicatedAltitude, [](const PanelState& s) { return double(s.FAltitude); }, 3040},
        {Property::IndicatedVerticalSpeed, verticalSpeedFpm, 126},
        {Property::MagneticHeading, headingDeg, 281.3},
        {Property::Pitch, pitchUpDeg, 2.4},
        {Property::Roll, bankRightDeg, -0.6},
    };
    for (const Fallback& f : fallbacks) {
        Readings m = cruise();
        clear(m, f.primary);
        EXPECT_NEAR(f.field(decode(m)), f.fromFallback, 0.02) << static_cast<int>(f.primary);
    }

    // Nothing at all: the panel's previous values stay.
    PanelState before;
    before.FAirspeed = 7777;
    before.FAltitude = 4444;
    before.FHeading = 12300;
    before.FRadioAltitude = 55;
    before.FHours = 11;
    before.FHeadingBug = 77;
    Readings none = cruise();
    for (Property p : {Property::IndicatedAirspeed, Property::Airspeed, Property::IndicatedAltitude, Property::Altitude,
                       Property::IndicatedHeading, Property::MagneticHeading, Property::RadarAltitude,
                       Property::AltitudeAgl, Property::UtcHour})
        clear(none, p);
    const PanelState after = decode(none, before);
    EXPECT_EQ(after.FAirspeed, 7777);
    EXPECT_EQ(after.FAltitude, 4444);
    EXPECT_EQ(after.FHeading, 12300);
    EXPECT_EQ(after.FRadioAltitude, 55);
    EXPECT_EQ(after.FHours, 11);
    EXPECT_EQ(after.FHeadingBug, 77) << "no bug and no heading to stand at";
    EXPECT_EQ(after.FMinutes, 7) << "the others still come";
    // Without a heading the needles have no card to stand on: they park.
    put(none, Property::Nav1InRange, 1);
    put(none, Property::AdfInRange, 1);
    const PanelState headless = decode(none, before);
    EXPECT_TRUE(headless.FBitsVar44[0]);
    EXPECT_TRUE(headless.FBitsVar53[0]);

    // An aircraft that reports nothing but the clock: every variable sent is
    // still a valid value and nothing is made up.
    Readings bare;
    put(bare, Property::UtcHour, 23);
    put(bare, Property::UtcMinute, 59);
    put(bare, Property::UtcSecond, 59);
    const Values v = encodeReadings(bare, {});
    EXPECT_EQ(v.count(iocpvar::kAirspeed), 0u);
    EXPECT_EQ(v.count(iocpvar::kAltitude), 0u);
    EXPECT_EQ(v.count(iocpvar::kHeading), 0u);
    EXPECT_EQ(v.count(iocpvar::kTotalTemp), 0u);
    EXPECT_EQ(v.count(iocpvar::kHeadingBug), 0u);
    const PanelState s = decode(bare);
    EXPECT_EQ(s.FHours * 3600 + s.FMinutes * 60 + s.FSeconds, 86399);
    EXPECT_TRUE(s.FBitsVar44[0]);
    EXPECT_FALSE(s.FFDActive);
}

// The c172p's vacuum gyros stopped (vacuum failure, engine out, or a jet whose
// flight model turns no vacuum pump): the attitude indicator shows wings
// level and the heading indicator an old heading while the aircraft banks.
// The panel shows the aircraft, and its needles and bug agree with its card.
TEST(FlightGearConversion, FailedGyrosDoNotMoveThePanel)
{
    Readings r = cruise();
    put(r, Property::IndicatedRoll, 0);
    put(r, Property::IndicatedPitch, 0);
    put(r, Property::IndicatedHeading, 180);
    put(r, Property::Roll, 29.2);
    put(r, Property::Pitch, -3.1);
    put(r, Property::MagneticHeading, 250.4);
    put(r, Property::TrueHeading, 262.7);
    put(r, Property::Nav1InRange, 1);
    put(r, Property::Nav1StationBearing, 302.7);  // true: 40° right of the nose
    put(r, Property::AdfInRange, 1);
    put(r, Property::AdfBearing, 350);  // 10° left of the nose
    const PanelState s = decode(r);
    EXPECT_NEAR(bankRightDeg(s), 29.2, 0.006);
    EXPECT_NEAR(pitchUpDeg(s), -3.1, 0.006);
    EXPECT_EQ(s.FHeading, 25040);
    EXPECT_NEAR(angleBetween(needleHeadDeg(s.FNeedle1Bearing), 290.4), 0.0, 0.001);
    EXPECT_NEAR(angleBetween(needleHeadDeg(s.FNeedle2Bearing), 240.4), 0.0, 0.001);
    EXPECT_EQ(s.FHeadingBug, 250) << "no bug set: under the lubber line of this card";

    // The gyros only where the aircraft's own values are missing.
    struct Case {
        Property missing;
        std::function<double(const PanelState&)> field;
        double expected;
    };
    const std::vector<Case> cases = {
        {Property::Roll, bankRightDeg, 0},
        {Property::Pitch, pitchUpDeg, 0},
        {Property::MagneticHeading, headingDeg, 180},
    };
    for (const Case& c : cases) {
        Readings m = r;
        clear(m, c.missing);
        EXPECT_NEAR(c.field(decode(m)), c.expected, 0.006) << static_cast<int>(c.missing);
    }
    // On the gyro's card the needles still point at their stations.
    Readings gyro = r;
    clear(gyro, Property::MagneticHeading);
    const PanelState g = decode(gyro);
    EXPECT_NEAR(angleBetween(needleHeadDeg(g.FNeedle1Bearing), 220), 0.0, 0.001);
    EXPECT_NEAR(angleBetween(needleHeadDeg(g.FNeedle2Bearing), 170), 0.0, 0.001);
    EXPECT_EQ(g.FHeadingBug, 180);
}

// FlightGear's pitot system works from the Mach number the flight model
// reports. The ufo reports none (Mach 0 at 1166 kt), which leaves its airspeed
// indicator at 0: its own airspeed stands in, and the Mach number is worked out
// from it. A pitot failure changes no Mach number and shows as it is.
TEST(FlightGearConversion, AFlightModelWithoutMachFeedsTheAirDataItself)
{
    struct Case {
        const char* what;
        std::optional<double> indicated, airspeed, mach, outsideC;
        double expectedKt;
        std::optional<int> expectedMach;  // × 1000; nothing: not sent
    };
    const Case cases[] = {
        // 1166.3 kt at 10 °C: the speed of sound is 655.7 kt.
        {"the ufo", 1.25e-104, 1166.3, 0.0, 10.0, 1166.3, 1779},
        {"the ufo, no temperature", 1.25e-104, 1166.3, 0.0, std::nullopt, 1166.3, std::nullopt},
        {"no Mach property, moving", 3.0, 250.0, std::nullopt, -20.0, 250, 403},  // 620.0 kt at -20 °C
        {"standing on the ground", 0.0, 0.0, 0.0, 15.0, 0, 0},
        {"taxiing slowly without Mach", 0.0, 20.0, 0.0, 15.0, 0, 0},
        {"a blocked pitot", 0.0, 95.0, 0.14, 15.0, 0, 140},
        {"cruise", 101.4, 103.2, 0.155, 9.1, 101.4, 155},
    };
    for (const Case& c : cases) {
        Readings r = cruise();
        for (auto [p, v] :
             {std::pair{Property::IndicatedAirspeed, c.indicated}, std::pair{Property::Airspeed, c.airspeed},
              std::pair{Property::Mach, c.mach}, std::pair{Property::OutsideTemp, c.outsideC}}) {
            clear(r, p);
            if (v)
                put(r, p, *v);
        }
        const Values v = encodeReadings(r, {});
        EXPECT_EQ(v.at(iocpvar::kAirspeed), std::lround(c.expectedKt * 100)) << c.what;
        EXPECT_EQ(v.count(iocpvar::kMach), c.expectedMach ? 1u : 0u) << c.what;
        EXPECT_EQ(v.count(iocpvar::kTotalTemp), c.expectedMach ? 1u : 0u) << c.what;
        if (c.expectedMach) {
            EXPECT_EQ(decode(r).FMach, *c.expectedMach) << c.what;
        }
    }
}

// FlightGear centres the needles of a failed course or glideslope receiver
// but leaves in-range set: the flags follow the receivers.
TEST(FlightGearConversion, LocalizerAndGlideslopeValidOnlyWithTheirReceivers)
{
    struct Case {
        std::optional<double> courseServiceable, glideslopeServiceable;
        bool inRange;
        bool localizerValid, glideslopeValid;
    };
    const Case cases[] = {
        {1, 1, true, true, true},
        {0, 1, true, false, true},
        {1, 0, true, true, false},
        {0, 0, true, false, false},
        {std::nullopt, std::nullopt, true, true, true},  // an aircraft that does not model them
        {1, 1, false, false, false},
    };
    for (const Case& c : cases) {
        Readings r = cruise();
        put(r, Property::Nav1Localizer, 1);
        put(r, Property::Nav1InRange, c.inRange ? 1 : 0);
        put(r, Property::Nav1HasGlideslope, 1);
        put(r, Property::Nav1GlideslopeInRange, c.inRange ? 1 : 0);
        clear(r, Property::Nav1CourseServiceable);
        clear(r, Property::Nav1GlideslopeServiceable);
        if (c.courseServiceable)
            put(r, Property::Nav1CourseServiceable, *c.courseServiceable);
        if (c.glideslopeServiceable)
            put(r, Property::Nav1GlideslopeServiceable, *c.glideslopeServiceable);
        const PanelState s = decode(r);
        const std::string which = "course " + std::to_string(c.courseServiceable.value_or(-1)) + ", glideslope " +
                                  std::to_string(c.glideslopeServiceable.value_or(-1)) + ", in range " +
                                  std::to_string(c.inRange);
        EXPECT_EQ(s.FLocalizerValid, c.localizerValid) << which;
        EXPECT_EQ(s.FGlideslopeValid, c.glideslopeValid) << which;
        EXPECT_TRUE(s.FILSActive) << which;
    }
}

// DME: hidden (negative) without a station, and never below 0.1 NM in range:
// FlightGear gives 0 near the station, and the panel, once it has hidden the
// read-out, shows it again only for a distance above 0.
TEST(FlightGearConversion, DmeInRangeNeverReadsZero)
{
    struct Case {
        bool inRange;
        std::optional<double> distance;
        std::int32_t tenths;  // as the panel decodes it: -10 is the -1 NM that hides the read-out
    };
    const Case cases[] = {
        {true, 0.0, 1},  {true, 0.04, 1},           {true, 0.1, 1},    {true, 0.149, 1},  {true, 7.46, 74},
        {true, -2.0, 1}, {true, std::nullopt, -10}, {false, 0.0, -10}, {false, 5.0, -10},
    };
    for (const Case& c : cases) {
        Readings r = cruise();
        put(r, Property::DmeInRange, c.inRange ? 1 : 0);
        clear(r, Property::DmeDistance);
        if (c.distance)
            put(r, Property::DmeDistance, *c.distance);
        EXPECT_EQ(decode(r).FDmeDistance, c.tenths) << c.inRange << " " << c.distance.value_or(-99);
    }
    // On the runway after a flight out of range: the read-out comes back.
    Readings away = cruise();
    PanelState s = decode(away);
    ASSERT_LT(s.FDmeDistance, 0);
    put(away, Property::DmeInRange, 1);
    s = decode(away, s);
    EXPECT_GT(s.FDmeDistance, 0);
}

// A localizer gives no bearing: needle 1 parks while NAV1 is tuned to one,
// and points at a VOR again.
TEST(FlightGearConversion, Needle1ParksOnALocalizer)
{
    Readings r = cruise();
    put(r, Property::Nav1InRange, 1);
    put(r, Property::Nav1StationBearing, 300);
    put(r, Property::Nav1Localizer, 1);
    EXPECT_TRUE(decode(r).FBitsVar44[0]);
    put(r, Property::Nav1Localizer, 0);
    const PanelState vor = decode(r);
    EXPECT_FALSE(vor.FBitsVar44[0]);
    EXPECT_NEAR(angleBetween(needleHeadDeg(vor.FNeedle1Bearing), 281.1 + 300 - 294.9), 0.0, 0.001);
}

// A property that answers something not a number keeps its last reading for
// two seconds, then counts as missing (its fallback takes over); it is told
// once. Steps of one property's replies over time.
TEST(FlightGearConversion, NonNumberRepliesTurnMissingAfterTwoSeconds)
{
    ReadingsKeeper keeper;
    auto replies = [](const std::vector<std::string>& perProperty) {
        std::array<Reply, kPropertyCount> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = parseReply(i < perProperty.size() ? perProperty[i] : "1");
        return out;
    };
    constexpr auto kRoll = static_cast<std::size_t>(Property::Roll);
    auto withRoll = [&](const std::string& roll) {
        std::vector<std::string> lines(kPropertyCount, "1");
        lines[kRoll] = roll;
        return replies(lines);
    };
    struct Step {
        std::int64_t atMs;
        const char* rollReply;
        std::optional<double> reading;  // Roll afterwards
        bool told;                      // told about at this step
    };
    const Step steps[] = {
        {0, "12.5", 12.5, false},         {100, "-ERR \"no such node\"", 12.5, true},  // kept
        {1000, "abc", 12.5, false},                                                    // told once only
        {2099, "abc", 12.5, false},       {2100, "abc", std::nullopt, false},          // two seconds of them: missing
        {2200, "13.5", 13.5, false},                                                   // a number again
        {2300, "/> 1", 13.5, false},  // kept again, for two seconds from here
        {4299, "x", 13.5, false},         {4300, "x", std::nullopt, false},
        {4400, "", std::nullopt, false},  // an empty reply: missing at once
        {4500, "x", std::nullopt, false},
    };
    for (const Step& step : steps) {
        const auto told = keeper.apply(withRoll(step.rollReply), step.atMs);
        EXPECT_EQ(keeper.readings()[kRoll], step.reading) << step.atMs;
        EXPECT_EQ(told, step.told ? std::vector<Property>{Property::Roll} : std::vector<Property>{}) << step.atMs;
    }
    // After two seconds of non-numbers the attitude indicator stands in.
    Readings r = keeper.readings();
    put(r, Property::IndicatedRoll, -7);
    EXPECT_NEAR(bankRightDeg(decode(r)), -7, 0.006);
    // A new connection tells again.
    keeper.forgetNotices();
    EXPECT_EQ(keeper.apply(withRoll("x"), 4600), std::vector<Property>{Property::Roll});
}

// The lines of one batch matched with its requests: exactly one line per
// property before the batch's own marker, or the batch is thrown away whole.
TEST(FlightGearReplies, BatchesLineUpOrAreThrownAway)
{
    const std::string marker = batchMarker(7);
    std::vector<std::string> good;
    for (int i = 0; i < kPropertyCount; ++i)
        good.push_back(std::to_string(100 + i));
    auto with = [&](std::function<void(std::vector<std::string>&)> change) {
        std::vector<std::string> lines = good;
        change(lines);
        return lines;
    };
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // the marker not included
        bool linedUp;
    };
    const std::vector<Case> cases = {
        {"every reply", good, true},
        {"an empty reply (missing property)", with([](auto& l) { l[3] = ""; }), true},
        {"a reply not a number", with([](auto& l) { l[3] = "-ERR \"node not found\""; }), true},
        {"a reply too many", with([](auto& l) { l.insert(l.begin() + 5, "12.5"); }), false},
        {"a reply missing", with([](auto& l) { l.erase(l.begin() + 5); }), false},
        {"the last reply missing", with([](auto& l) { l.pop_back(); }), false},
        {"an error line between", with([](auto& l) { l.insert(l.begin() + 9, "-ERR \"bad\""); }), false},
        {"a prompt line between", with([](auto& l) { l.insert(l.begin(), "/> "); }), false},
        {"a reply missing and one too many", with([](auto& l) {
             l.erase(l.begin() + 2);
             l.push_back("1");
         }),
         true},  // the count lines up: every batch asks the same, so this is the one case a count cannot see
        {"an older batch's marker first", with([&](auto& l) { l.insert(l.begin(), batchMarker(6)); }), false},
        {"no replies", {}, false},
    };
    for (const Case& c : cases) {
        BatchReplies batch;
        batch.begin(marker);
        EXPECT_TRUE(batch.busy());
        for (const std::string& line : c.lines)
            ASSERT_EQ(batch.take(line + "\r"), BatchReplies::Outcome::Pending) << c.what;
        const auto outcome = batch.take(marker);
        EXPECT_EQ(outcome, c.linedUp ? BatchReplies::Outcome::LinedUp : BatchReplies::Outcome::OutOfLine) << c.what;
        EXPECT_FALSE(batch.busy()) << c.what;
        if (!c.linedUp) {
            EXPECT_NE(batch.problem().find(std::to_string(c.lines.size()) + " line"), std::string::npos)
                << c.what << ": " << batch.problem();
        }
        // Lines after the marker belong to no batch.
        EXPECT_EQ(batch.take("1"), BatchReplies::Outcome::Pending);
    }

    // Replies land in order, one per property.
    BatchReplies batch;
    batch.begin(marker);
    for (const std::string& line : with([](auto& l) { l[1] = ""; }))
        batch.take(line);
    ASSERT_EQ(batch.take(marker), BatchReplies::Outcome::LinedUp);
    for (int i = 0; i < kPropertyCount; ++i) {
        const Reply& reply = batch.replies()[static_cast<std::size_t>(i)];
        if (i == 1) {
            EXPECT_EQ(reply.kind, ReplyKind::Missing);
        } else {
            EXPECT_EQ(reply.kind, ReplyKind::Value) << i;
            EXPECT_EQ(reply.value, 100 + i) << i;
        }
    }

    // The marker lost: a probe asked after the batch ends it.
    batch.begin(batchMarker(8));
    for (const std::string& line : good)
        batch.take(line);
    batch.addProbe(probeMarker(1));
    EXPECT_EQ(batch.take(probeMarker(1)), BatchReplies::Outcome::OutOfLine);
    EXPECT_NE(batch.problem().find("no marker after " + std::to_string(kPropertyCount) + " lines"), std::string::npos)
        << batch.problem();
    EXPECT_FALSE(batch.busy());
    // The marker only late: the batch is taken, and the probe's line is
    // awaited before the next batch.
    batch.begin(batchMarker(9));
    for (const std::string& line : good)
        batch.take(line);
    batch.addProbe(probeMarker(2));
    EXPECT_EQ(batch.take(batchMarker(9)), BatchReplies::Outcome::LinedUp);
    EXPECT_TRUE(batch.busy());
    EXPECT_EQ(batch.take(probeMarker(2)), BatchReplies::Outcome::Pending);
    EXPECT_FALSE(batch.busy());
    // A connection that had left data mode puts a prompt in front of the
    // line after its "data": the marker is still found.
    batch.begin(batchMarker(12));
    for (const std::string& line : good)
        batch.take("/orientation/x = '" + line + "' (double)");
    batch.addProbe(probeMarker(3));
    EXPECT_EQ(batch.take("/> " + probeMarker(3)), BatchReplies::Outcome::OutOfLine);
    batch.begin(batchMarker(13));
    for (const std::string& line : good)
        batch.take(line);
    EXPECT_EQ(batch.take("/sim> " + batchMarker(13)), BatchReplies::Outcome::LinedUp);
    batch.begin(batchMarker(14));
    for (const std::string& line : good)
        batch.take(line);
    for (const char* notMarker : {"x/> batch-14", "/>batch-14", "batch-140", "/> batch-14 "})
        EXPECT_EQ(batch.take(notMarker), BatchReplies::Outcome::Pending) << notMarker;

    // A line too long to keep counts as one reply, not a number.
    batch.begin(batchMarker(10));
    for (int i = 0; i + 1 < kPropertyCount; ++i)
        batch.take(good[static_cast<std::size_t>(i)]);
    batch.takeOverlong();
    ASSERT_EQ(batch.take(batchMarker(10)), BatchReplies::Outcome::LinedUp);
    EXPECT_EQ(batch.replies().back().kind, ReplyKind::Invalid);

    // A flood of lines before the marker costs no memory and is thrown away.
    batch.begin(batchMarker(11));
    for (int i = 0; i < 200000; ++i)
        batch.take("1");
    EXPECT_EQ(batch.take(batchMarker(11)), BatchReplies::Outcome::OutOfLine);

    // The requests: data mode, every property in order, then the marker set
    // and read back; no value is ever a marker.
    const std::string request = batchRequest(markerPath(0xabcdef12), marker);
    EXPECT_EQ(request.rfind("data\r\nget /instrumentation/airspeed-indicator/indicated-speed-kt\r\n", 0), 0u);
    EXPECT_NE(request.find("\r\nset /sim/iocp-demo/link-abcdef12 batch-7\r\nget /sim/iocp-demo/link-abcdef12\r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(request.begin(), request.end(), '\n'), kPropertyCount + 3);
    EXPECT_EQ(parseReply(marker).kind, ReplyKind::Invalid);
    EXPECT_EQ(parseReply(probeMarker(3)).kind, ReplyKind::Invalid);
}

TEST(FlightGearReplies, DataModeLines)
{
    struct Case {
        const char* line;
        ReplyKind kind;
        double value;
    };
    const Case cases[] = {
        {"0.1523", ReplyKind::Value, 0.1523},
        {"-1.5e-3\r", ReplyKind::Value, -0.0015},
        // Data mode writes no prompt: one in a reply line is no value.
        {"/> 2299.751092", ReplyKind::Invalid, 0},
        {"true", ReplyKind::Value, 1},
        {"false", ReplyKind::Value, 0},
        {"7", ReplyKind::Value, 7},
        {"+7", ReplyKind::Value, 7},
        {"", ReplyKind::Missing, 0},
        {"\r", ReplyKind::Missing, 0},
        {"/> ", ReplyKind::Invalid, 0},
        {"abc", ReplyKind::Invalid, 0},
        {"nan", ReplyKind::Invalid, 0},
        {"inf", ReplyKind::Invalid, 0},
        {"1e999", ReplyKind::Invalid, 0},
        {"12x", ReplyKind::Invalid, 0},
        {"1 2", ReplyKind::Invalid, 0},
        {"TRUE", ReplyKind::Invalid, 0},
        {"/velocities/mach = '0.15' (double)", ReplyKind::Invalid, 0},
        {"-ERR unknown command", ReplyKind::Invalid, 0},
        {"\x01\xff garbage ' = '' (((", ReplyKind::Invalid, 0},
    };
    for (const Case& c : cases) {
        const Reply r = parseReply(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        if (c.kind == ReplyKind::Value) {
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.line;
        }
    }
    for (int i = 0; i < kPropertyCount; ++i)
        EXPECT_EQ(propertyFromPath(propertyPaths()[static_cast<std::size_t>(i)]), static_cast<Property>(i));
    EXPECT_FALSE(propertyFromPath("/velocities/mach/x"));
}

TEST(FlightGearRecording, LinesRoundTripAndBadLinesAreNamed)
{
    Readings a = cruise();
    Readings b = a;
    put(b, Property::IndicatedAirspeed, 99.125);
    clear(b, Property::AltitudeAgl);
    const std::string text =
        recordingHeader() + recordingLine(0, Readings{}, a) + recordingLine(200, a, b) + recordingLine(400, b, b);
    const auto polls = parseRecording(text);
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0].readings, a);
    EXPECT_EQ(polls[1].readings, b);
    EXPECT_EQ(polls[2].readings, b);
    EXPECT_EQ(polls[1].timeMs, 200);
    EXPECT_EQ(recordingLine(400, b, b), "400\n");

    for (const char* bad : {"x 0=1\n", "10 0=1\n5 0=2\n", "0 99=1\n", "0 0=abc\n", "0 =1\n", "0 0\n", "0 -1=2\n"}) {
        try {
            parseRecording(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const RecordingError& e) {
            EXPECT_NE(std::string(e.what()).find("line "), std::string::npos) << bad;
        }
    }
}
