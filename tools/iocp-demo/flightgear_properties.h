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

// The properties read at every poll, in the order they are asked for (and
// numbered so in recordings: new ones go at the end).
enum class Property : int {
    IndicatedAirspeed,          // /instrumentation/airspeed-indicator/indicated-speed-kt
    Airspeed,                   // /velocities/airspeed-kt (fallback)
    IndicatedAltitude,          // /instrumentation/altimeter/indicated-altitude-ft
    Altitude,                   // /position/altitude-ft (fallback)
    IndicatedVerticalSpeed,     // /instrumentation/vertical-speed-indicator/indicated-speed-fpm
    VerticalSpeedFps,           // /velocities/vertical-speed-fps (fallback)
    IndicatedHeading,           // /instrumentation/heading-indicator/indicated-heading-deg (fallback)
    MagneticHeading,            // /orientation/heading-magnetic-deg
    TrueHeading,                // /orientation/heading-deg
    IndicatedPitch,             // /instrumentation/attitude-indicator/indicated-pitch-deg (fallback)
    Pitch,                      // /orientation/pitch-deg
    IndicatedRoll,              // /instrumentation/attitude-indicator/indicated-roll-deg (fallback)
    Roll,                       // /orientation/roll-deg
    UtcHour,                    // /sim/time/utc/hour
    UtcMinute,                  // /sim/time/utc/minute
    UtcSecond,                  // /sim/time/utc/second
    Mach,                       // /velocities/mach
    OutsideTemp,                // /environment/temperature-degc
    Nav1Deflection,             // /instrumentation/nav[0]/heading-needle-deflection-norm
    Nav1GlideslopeDeflection,   // /instrumentation/nav[0]/gs-needle-deflection-norm
    Nav1InRange,                // /instrumentation/nav[0]/in-range
    Nav1HasGlideslope,          // /instrumentation/nav[0]/has-gs
    Nav1GlideslopeInRange,      // /instrumentation/nav[0]/gs-in-range
    Nav1Localizer,              // /instrumentation/nav[0]/nav-loc
    Nav1To,                     // /instrumentation/nav[0]/to-flag
    Nav1From,                   // /instrumentation/nav[0]/from-flag
    Nav1Course,                 // /instrumentation/nav[0]/radials/selected-deg
    Nav1StationBearing,         // /instrumentation/nav[0]/heading-deg (true bearing to the station)
    DmeDistance,                // /instrumentation/dme/indicated-distance-nm
    DmeInRange,                 // /instrumentation/dme/in-range
    AdfBearing,                 // /instrumentation/adf/indicated-bearing-deg (relative to the nose)
    AdfInRange,                 // /instrumentation/adf/in-range
    HeadingBug,                 // /autopilot/settings/heading-bug-deg
    RadarAltitude,              // /instrumentation/radar-altimeter/radar-altitude-ft
    AltitudeAgl,                // /position/altitude-agl-ft (fallback)
    Nav1CourseServiceable,      // /instrumentation/nav[0]/cdi/serviceable
    Nav1GlideslopeServiceable,  // /instrumentation/nav[0]/gs/serviceable
    InstrumentLights,           // /controls/lighting/instruments-norm (the panel's dimmer knob, 0 … 1)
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
    std::string text;  // for ReplyKind::Invalid: the line's start, escaped for a message
};

// Parses one reply line of "get PATH" in data mode: the value alone, or an
// empty line. Anything else (a prompt, an error, a text) is not a number.
Reply parseReply(std::string_view line);

// One poll's requests. Each batch first switches the connection to data mode
// (in case anything left it), asks for every property in order and then for a
// marker: a property of the server's own, set to a text unique to the batch
// just before it is read back. Data mode answers "data" and "set" with nothing
// and every "get" with exactly one line, so a batch lines up when exactly
// kPropertyCount lines come before the line that holds its marker. No value
// reads as a marker ("batch-17" is not a number), and the marker names its
// batch, so a late line of an older batch cannot end a newer one.
std::string markerPath(std::uint32_t linkId);   // /sim/iocp-demo/link-<8 hex digits>
std::string batchMarker(std::uint32_t serial);  // batch-<serial>
std::string probeMarker(std::uint32_t serial);  // probe-<serial>
std::string batchRequest(std::string_view markerPath, std::string_view marker);
// A request for a marker alone, in data mode: asked when a batch's replies
// are in but its marker is late, so a lost marker line ends the batch soon.
std::string probeRequest(std::string_view markerPath, std::string_view probe);

// Matches the lines of the stream with the batch in flight. A batch that does
// not line up (a line too many or too few before its marker, its marker
// missing) is out of line: thrown away whole. Lines are counted, never stored
// beyond one reply per property.
class BatchReplies {
public:
    enum class Outcome {
        Pending,    // more lines to come
        LinedUp,    // the batch is complete: its replies belong to their properties
        OutOfLine,  // the batch is thrown away; its marker has been read
    };

    // Starts a batch ending in `marker`.
    void begin(std::string marker);
    // Asks for a second end: the probe's line comes after the batch's marker,
    // or instead of it when that was lost.
    void addProbe(std::string probe);
    // One line of the stream, without its line end.
    Outcome take(std::string_view line);
    // A line too long to keep: it counts as a reply that is not a number.
    Outcome takeOverlong();

    // Lines are awaited: a batch or a probe has not ended yet.
    bool busy() const { return collecting_ || !probe_.empty(); }
    bool collecting() const { return collecting_; }
    // Lines of the present batch so far (its marker not counted).
    int lines() const { return lines_; }
    const std::array<Reply, kPropertyCount>& replies() const { return replies_; }
    // Why the last batch was out of line, for a message.
    const std::string& problem() const { return problem_; }

private:
    Outcome takeReply(Reply reply, std::string_view shown);
    Outcome end(bool markerSeen);

    std::string marker_;
    std::string probe_;
    bool collecting_ = false;
    int lines_ = 0;
    std::string firstOddLine_;  // the first line that is neither a number nor empty, escaped
    std::array<Reply, kPropertyCount> replies_;
    std::string problem_;
};

// Parses a value as the property server writes it: number or boolean.
std::optional<double> parsePropertyValue(std::string_view text);

// Options that FlightGear does not provide.
struct FlightGearSettings {
    int decisionHeightFt = 200;
    // The variable that carries the instrument lights' dimmer (--dimmer-variable);
    // -1: none is sent.
    std::int32_t dimmerVariable = -1;
};

// The dimmer's value for a reading of /controls/lighting/instruments-norm: the
// knob's 0 … 1 as 0 … 100 %, rounded, limited to that range; missing: 100
// (full brightness, as an aircraft without the knob shows its panel).
std::int32_t encodeInstrumentLights(const Reading& norm);

// The flight state that the readings describe, in the built-in flight's
// physical quantities. Fallbacks are applied here (see README.md).
FlightSample sampleFromReadings(const Readings& readings, const FlightGearSettings& settings);

// The panel's variables for a set of readings: sampleFromReadings, then the
// built-in flight's encoding, and the dimmer's variable when the settings name
// one. Variables whose property and fallback are both missing are left out, so
// the panel keeps what it last had.
Values encodeReadings(const Readings& readings, const FlightGearSettings& settings);

// The readings, kept across polls. A lined-up batch updates every property.
// A reply that is not a number leaves the property's last reading for
// kNotANumberGraceMs; after that long of such replies the property counts as
// missing, so its fallback takes over rather than a stale value staying for
// good.
class ReadingsKeeper {
public:
    static constexpr std::int64_t kNotANumberGraceMs = 2000;

    // Applies one batch's replies at nowMs (a steady clock). Returns the
    // properties that answered something not a number for the first time
    // since forgetNotices(): the caller tells each once.
    std::vector<Property> apply(const std::array<Reply, kPropertyCount>& replies, std::int64_t nowMs);
    // Properties are told about again (a new connection).
    void forgetNotices() { noticed_.fill(false); }
    const Readings& readings() const { return readings_; }

private:
    Readings readings_;
    std::array<std::optional<std::int64_t>, kPropertyCount> notANumberSince_;
    std::array<bool, kPropertyCount> noticed_{};
};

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
