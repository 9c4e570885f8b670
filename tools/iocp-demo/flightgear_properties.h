// FlightGear as a value source, the part without sockets: the properties the
// server reads from FlightGear's property server, the parsing of its replies,
// the conversion of a set of property readings into the panel's variables
// (through the same encoding functions as the built-in flight), and the
// recording format of --record.
#pragma once

#include "tools/iocp-demo/flight.h"
#include "tools/iocp-demo/values.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// The properties read at every poll, in the order they are asked for.
enum class Property : int {
    IndicatedAirspeed,         // /instrumentation/airspeed-indicator/indicated-speed-kt
    Airspeed,                  // /velocities/airspeed-kt (fallback)
    IndicatedAltitude,         // /instrumentation/altimeter/indicated-altitude-ft
    Altitude,                  // /position/altitude-ft (fallback)
    IndicatedVerticalSpeed,    // /instrumentation/vertical-speed-indicator/indicated-speed-fpm
    VerticalSpeedFps,          // /velocities/vertical-speed-fps (fallback)
    IndicatedHeading,          // /instrumentation/heading-indicator/indicated-heading-deg
    MagneticHeading,           // /orientation/heading-magnetic-deg (fallback)
    TrueHeading,               // /orientation/heading-deg
    IndicatedPitch,            // /instrumentation/attitude-indicator/indicated-pitch-deg
    Pitch,                     // /orientation/pitch-deg (fallback)
    IndicatedRoll,             // /instrumentation/attitude-indicator/indicated-roll-deg
    Roll,                      // /orientation/roll-deg (fallback)
    UtcHour,                   // /sim/time/utc/hour
    UtcMinute,                 // /sim/time/utc/minute
    UtcSecond,                 // /sim/time/utc/second
    Mach,                      // /velocities/mach
    OutsideTemp,               // /environment/temperature-degc
    Nav1Deflection,            // /instrumentation/nav[0]/heading-needle-deflection-norm
    Nav1GlideslopeDeflection,  // /instrumentation/nav[0]/gs-needle-deflection-norm
    Nav1InRange,               // /instrumentation/nav[0]/in-range
    Nav1HasGlideslope,         // /instrumentation/nav[0]/has-gs
    Nav1GlideslopeInRange,     // /instrumentation/nav[0]/gs-in-range
    Nav1Localizer,             // /instrumentation/nav[0]/nav-loc
    Nav1To,                    // /instrumentation/nav[0]/to-flag
    Nav1From,                  // /instrumentation/nav[0]/from-flag
    Nav1Course,                // /instrumentation/nav[0]/radials/selected-deg
    Nav1StationBearing,        // /instrumentation/nav[0]/heading-deg (true bearing to the station)
    DmeDistance,               // /instrumentation/dme/indicated-distance-nm
    DmeInRange,                // /instrumentation/dme/in-range
    AdfBearing,                // /instrumentation/adf/indicated-bearing-deg (relative to the nose)
    AdfInRange,                // /instrumentation/adf/in-range
    HeadingBug,                // /autopilot/settings/heading-bug-deg
    RadarAltitude,             // /instrumentation/radar-altimeter/radar-altitude-ft
    AltitudeAgl,               // /position/altitude-agl-ft (fallback)
    Count
};

constexpr int kPropertyCount = static_cast<int>(Property::Count);

// The property path of each Property, in enum order.
const std::array<std::string_view, kPropertyCount>& propertyPaths();
// The Property with this path, if it is one of ours.
std::optional<Property> propertyFromPath(std::string_view path);

// One property's last reading: a number (booleans read as 1 and 0), or
// missing (FlightGear has no value for it); never read is missing too.
using Reading = std::optional<double>;
using Readings = std::array<Reading, kPropertyCount>;

// What one reply line of the property server's data mode says about the
// property it answers for.
enum class ReplyKind {
    Value,    // a number or a boolean
    Missing,  // an empty line: the property does not exist or holds no value
    Invalid,  // anything else: not a number
};

struct Reply {
    ReplyKind kind = ReplyKind::Invalid;
    double value = 0;  // for ReplyKind::Value
};

// Parses one reply line of "get PATH" in data mode: the value alone. A
// prompt left from before the switch to data mode ("/> ") is skipped.
Reply parseReply(std::string_view line);

// Parses a value as the property server writes it: number or boolean.
std::optional<double> parsePropertyValue(std::string_view text);

// Options that FlightGear does not provide.
struct FlightGearSettings {
    int decisionHeightFt = 200;
};

// The flight state that the readings describe, in the built-in flight's
// physical quantities. Fallbacks are applied here (see README.md).
FlightSample sampleFromReadings(const Readings& readings, const FlightGearSettings& settings);

// The panel's variables for a set of readings: sampleFromReadings, then the
// built-in flight's encoding. Variables whose property and fallback are both
// missing are left out, so the panel keeps what it last had.
Values encodeReadings(const Readings& readings, const FlightGearSettings& settings);

// A recording made with --record: one poll per line,
//     T_ms index=value index=value ...
// where index is the Property's number (its place in the header's list of
// paths, "# property N PATH"), value the number read, or "-" for missing.
// A line holds only the properties that changed since the line before.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RecordedPoll {
    std::int64_t timeMs = 0;
    Readings readings;  // the full state after this poll
};

// Formats the header, and one line of the changes from `before` to `after`.
std::string recordingHeader();
std::string recordingLine(std::int64_t timeMs, const Readings& before, const Readings& after);

// Reads a recording; throws RecordingError naming the line on bad input.
std::vector<RecordedPoll> parseRecording(std::string_view text);

}  // namespace demo
