// FlightGear property readings turned into the panel's variables and read
// back by the panel's own decoder; the property server's reply lines; the
// recording format.
#include "iocp/decoder.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/flightgear_properties.h"
#include "tools/iocp-demo/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace demo;

namespace {

void put(Readings& r, Property p, double v) { r[static_cast<std::size_t>(p)] = v; }

void clear(Readings& r, Property p) { r[static_cast<std::size_t>(p)].reset(); }

// A c172p in cruise as FlightGear reports it: every property present except
// the two that the c172p lacks (radar altimeter, heading bug).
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
    return r;
}

// The readings' variables, sent as one value line and decoded by the panel.
PanelState decode(const Readings& r, PanelState state = {}, const FlightGearSettings& settings = {})
{
    Entries entries;
    for (const auto& [number, value] : encodeReadings(r, settings))
        entries.emplace_back(number, value);
    std::string line = formatValueLine(entries);
    line.resize(line.size() - 2);  // CR LF
    parseResponse(state, line);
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
    EXPECT_EQ(s.FHeading, 28130);
    EXPECT_NEAR(pitchUpDeg(s), 2.4, 1e-9);
    EXPECT_NEAR(bankRightDeg(s), -0.6, 1e-9);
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

// Angles across the ends of their ranges, and negative values.
TEST(FlightGearConversion, AnglesWrapAndNegativesKeepTheirSign)
{
    struct Case {
        double heading;          // heading indicator
        double expectedHeading;  // as the panel decodes it
    };
    for (const Case c : {Case{0.0, 0.0}, Case{359.996, 0.0}, Case{359.7, 359.7}, Case{360.0, 0.0}, Case{-0.25, 359.75},
                         Case{-359.5, 0.5}, Case{720.5, 0.5}, Case{179.99, 179.99}}) {
        Readings r = cruise();
        put(r, Property::IndicatedHeading, c.heading);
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
        put(r, Property::IndicatedRoll, a.rollRight);
        put(r, Property::IndicatedPitch, a.pitchUp);
        const PanelState s = decode(r);
        EXPECT_GE(s.FBank, 0);
        EXPECT_LT(s.FBank, 36000);
        EXPECT_NEAR(angleBetween(bankRightDeg(s), a.rollRight), 0.0, 0.006) << a.rollRight;
        EXPECT_NEAR(pitchUpDeg(s), a.pitchUp, 0.006) << a.pitchUp;
    }
    // A right bank of 30° is 33000, the left wing down positive.
    Readings right = cruise();
    put(right, Property::IndicatedRoll, 30);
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
// on a card that turns with the heading indicator.
TEST(FlightGearConversion, NeedlesPointAtTheStationsAcrossNorth)
{
    struct Case {
        double indicatedHeading, trueHeading, navTrueBearing, adfRelative;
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
        put(r, Property::IndicatedHeading, c.indicatedHeading);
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
        EXPECT_NEAR(angleBetween(needleHeadDeg(s.FNeedle1Bearing), c.needle1Head), 0.0, 0.001) << c.indicatedHeading;
        EXPECT_NEAR(angleBetween(needleHeadDeg(s.FNeedle2Bearing), c.needle2Head), 0.0, 0.001) << c.indicatedHeading;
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
        {Property::IndicatedHeading, headingDeg, 281.1},
        {Property::IndicatedPitch, pitchUpDeg, 2.5},
        {Property::IndicatedRoll, bankRightDeg, -0.5},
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
    EXPECT_EQ(after.FMinutes, 7) << "the others still come";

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
    const PanelState s = decode(bare);
    EXPECT_EQ(s.FHours * 3600 + s.FMinutes * 60 + s.FSeconds, 86399);
    EXPECT_TRUE(s.FBitsVar44[0]);
    EXPECT_FALSE(s.FFDActive);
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
        {"/> 2299.751092", ReplyKind::Value, 2299.751092},  // the prompt before "data" took effect
        {"true", ReplyKind::Value, 1},
        {"false", ReplyKind::Value, 0},
        {"7", ReplyKind::Value, 7},
        {"+7", ReplyKind::Value, 7},
        {"", ReplyKind::Missing, 0},
        {"\r", ReplyKind::Missing, 0},
        {"/> ", ReplyKind::Missing, 0},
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
