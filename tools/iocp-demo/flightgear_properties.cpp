#include "tools/iocp-demo/flightgear_properties.h"

#include "common/event_log.h"
#include "tools/iocp-demo/encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace demo {

const std::array<std::string_view, kPropertyCount>& propertyPaths()
{
    static const std::array<std::string_view, kPropertyCount> paths = {
        "/instrumentation/airspeed-indicator/indicated-speed-kt",
        "/velocities/airspeed-kt",
        "/instrumentation/altimeter/indicated-altitude-ft",
        "/position/altitude-ft",
        "/instrumentation/vertical-speed-indicator/indicated-speed-fpm",
        "/velocities/vertical-speed-fps",
        "/instrumentation/heading-indicator/indicated-heading-deg",
        "/orientation/heading-magnetic-deg",
        "/orientation/heading-deg",
        "/instrumentation/attitude-indicator/indicated-pitch-deg",
        "/orientation/pitch-deg",
        "/instrumentation/attitude-indicator/indicated-roll-deg",
        "/orientation/roll-deg",
        "/sim/time/utc/hour",
        "/sim/time/utc/minute",
        "/sim/time/utc/second",
        "/velocities/mach",
        "/environment/temperature-degc",
        "/instrumentation/nav[0]/heading-needle-deflection-norm",
        "/instrumentation/nav[0]/gs-needle-deflection-norm",
        "/instrumentation/nav[0]/in-range",
        "/instrumentation/nav[0]/has-gs",
        "/instrumentation/nav[0]/gs-in-range",
        "/instrumentation/nav[0]/nav-loc",
        "/instrumentation/nav[0]/to-flag",
        "/instrumentation/nav[0]/from-flag",
        "/instrumentation/nav[0]/radials/selected-deg",
        "/instrumentation/nav[0]/heading-deg",
        "/instrumentation/dme/indicated-distance-nm",
        "/instrumentation/dme/in-range",
        "/instrumentation/adf/indicated-bearing-deg",
        "/instrumentation/adf/in-range",
        "/autopilot/settings/heading-bug-deg",
        "/instrumentation/radar-altimeter/radar-altitude-ft",
        "/position/altitude-agl-ft",
        "/instrumentation/nav[0]/cdi/serviceable",
        "/instrumentation/nav[0]/gs/serviceable",
        "/controls/lighting/instruments-norm",
    };
    return paths;
}

std::optional<Property> propertyFromPath(std::string_view path)
{
    const auto& paths = propertyPaths();
    for (int i = 0; i < kPropertyCount; ++i)
        if (paths[static_cast<std::size_t>(i)] == path)
            return static_cast<Property>(i);
    return std::nullopt;
}

std::optional<double> parsePropertyValue(std::string_view text)
{
    if (text == "true")
        return 1.0;
    if (text == "false")
        return 0.0;
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    // from_chars takes no leading "+"; the property server never writes one,
    // but a number is a number.
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Reply parseReply(std::string_view line)
{
    Reply reply;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty()) {
        reply.kind = ReplyKind::Missing;
    } else if (const auto number = parsePropertyValue(line)) {
        reply.kind = ReplyKind::Value;
        reply.value = *number;
    } else {
        reply.text = escapeReceivedBytes(line, 60);
    }
    return reply;
}

std::string markerPath(std::uint32_t linkId)
{
    char text[40];
    std::snprintf(text, sizeof text, "/sim/iocp-demo/link-%08x", static_cast<unsigned>(linkId));
    return text;
}

std::string batchMarker(std::uint32_t serial) { return "batch-" + std::to_string(serial); }

std::string probeMarker(std::uint32_t serial) { return "probe-" + std::to_string(serial); }

namespace {

std::string markerRequest(std::string_view markerPath, std::string_view marker)
{
    std::string request = "set ";
    request += markerPath;
    request += ' ';
    request += marker;
    request += "\r\nget ";
    request += markerPath;
    request += "\r\n";
    return request;
}

}  // namespace

std::string batchRequest(std::string_view markerPath, std::string_view marker)
{
    std::string batch = "data\r\n";
    for (std::string_view path : propertyPaths()) {
        batch += "get ";
        batch += path;
        batch += "\r\n";
    }
    return batch + markerRequest(markerPath, marker);
}

std::string probeRequest(std::string_view markerPath, std::string_view probe)
{
    return "data\r\n" + markerRequest(markerPath, probe);
}

namespace {

// The line holding a marker. The answer to the "data" in front of it may be a
// prompt ("/> ", with no line end) when the connection had left data mode:
// the prompt then stands in front of the marker.
bool holdsMarker(std::string_view line, std::string_view marker)
{
    if (line == marker)
        return true;
    if (line.size() < marker.size() + 3 || line.front() != '/' || !line.ends_with(marker))
        return false;
    return line.substr(0, line.size() - marker.size()).ends_with("> ");
}

}  // namespace

void BatchReplies::begin(std::string marker)
{
    marker_ = std::move(marker);
    collecting_ = true;
    lines_ = 0;
    firstOddLine_.clear();
    problem_.clear();
}

void BatchReplies::addProbe(std::string probe) { probe_ = std::move(probe); }

BatchReplies::Outcome BatchReplies::take(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (!probe_.empty() && holdsMarker(line, probe_)) {
        // The probe was asked after the batch: its line ends whatever is left.
        probe_.clear();
        return collecting_ ? end(false) : Outcome::Pending;
    }
    if (!collecting_)
        return Outcome::Pending;  // between batches, or after a marker while a probe is out: nothing of ours
    if (holdsMarker(line, marker_))
        return end(true);
    Reply reply = parseReply(line);
    const std::string shown = reply.kind == ReplyKind::Invalid ? reply.text : std::string();
    return takeReply(std::move(reply), shown);
}

BatchReplies::Outcome BatchReplies::takeOverlong()
{
    if (!collecting_)
        return Outcome::Pending;
    static const std::string kShown = "(a line too long to keep)";
    Reply reply;
    reply.text = kShown;
    return takeReply(std::move(reply), kShown);
}

BatchReplies::Outcome BatchReplies::takeReply(Reply reply, std::string_view shown)
{
    if (!shown.empty() && firstOddLine_.empty())
        firstOddLine_ = std::string(shown);
    if (lines_ < kPropertyCount)
        replies_[static_cast<std::size_t>(lines_)] = std::move(reply);
    // Counted, not kept: a flood of lines costs no memory. The count stops
    // growing at a bound far beyond any batch.
    if (lines_ < 1000000)
        ++lines_;
    return Outcome::Pending;
}

BatchReplies::Outcome BatchReplies::end(bool markerSeen)
{
    collecting_ = false;
    if (markerSeen && lines_ == kPropertyCount)
        return Outcome::LinedUp;
    const std::string lines = std::to_string(lines_) + (lines_ == 1 ? " line" : " lines");
    const std::string asked = std::to_string(kPropertyCount) + " asked";
    problem_ = markerSeen ? lines + " before the marker, " + asked : "no marker after " + lines + ", " + asked;
    if (!firstOddLine_.empty())
        problem_ += "; first line not a number: \"" + firstOddLine_ + "\"";
    return Outcome::OutOfLine;
}

std::vector<Property> ReadingsKeeper::apply(const std::array<Reply, kPropertyCount>& replies, std::int64_t nowMs)
{
    std::vector<Property> firstNotices;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const Reply& reply = replies[i];
        Reading& slot = readings_[i];
        auto& since = notANumberSince_[i];
        switch (reply.kind) {
        case ReplyKind::Value:
            slot = reply.value;
            since.reset();
            break;
        case ReplyKind::Missing:
            slot.reset();
            since.reset();
            break;
        case ReplyKind::Invalid:
            if (!since)
                since = nowMs;
            // Differences of a steady clock's readings: no overflow in 64 bits.
            if (nowMs - *since >= kNotANumberGraceMs)
                slot.reset();
            if (!noticed_[i]) {
                noticed_[i] = true;
                firstNotices.push_back(static_cast<Property>(i));
            }
            break;
        }
    }
    return firstNotices;
}

namespace {

const Reading& get(const Readings& r, Property p) { return r[static_cast<std::size_t>(p)]; }

// The first reading that is present.
Reading firstOf(const Readings& r, Property primary, Property fallback)
{
    return get(r, primary) ? get(r, primary) : get(r, fallback);
}

bool isOn(const Readings& r, Property p) { return get(r, p).value_or(0.0) != 0.0; }

// The shortest DME distance sent while in range.
constexpr double kLeastDmeNm = 0.1;

// Whole degrees 0 … 359, rounded.
int wholeDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    const long r = std::lround(std::fmod(degrees, 360.0));
    return static_cast<int>(((r % 360) + 360) % 360);
}

int clockField(const Reading& r, int limit)
{
    if (!r || !std::isfinite(*r))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(*r), 0.0, static_cast<double>(limit)));
}

// FlightGear's pitot system works from the Mach number the flight model
// reports. A flight model that reports none while the aircraft moves through
// the air (the ufo: Mach 0 at 1166 kt) leaves the airspeed indicator at 0 for
// good; its own airspeed stands in then, and the Mach number is worked out
// from it. A failed pitot or static system changes no Mach number: the
// instruments' failure shows, as on an air data computer.
constexpr double kMovingKt = 30;

bool flightModelGivesNoMach(const Readings& r)
{
    const Reading mach = get(r, Property::Mach);
    const Reading airspeed = get(r, Property::Airspeed);
    return (!mach || *mach <= 0.0) && airspeed && *airspeed > kMovingKt;
}

// Mach number of a true airspeed at a temperature: the speed of sound is
// 38.967854 kt × √T in kelvin. The flight model's airspeed is taken as true.
double machOf(double airspeedKt, double outsideC)
{
    const double kelvin = std::max(outsideC + 273.15, 1.0);
    return airspeedKt / (38.967854 * std::sqrt(kelvin));
}

// Total air temperature with full recovery: T × (1 + 0.2 M²), in kelvin.
double totalTemperatureC(double outsideC, double mach)
{
    const double kelvin = outsideC + 273.15;
    return kelvin * (1.0 + 0.2 * mach * mach) - 273.15;
}

}  // namespace

FlightSample sampleFromReadings(const Readings& r, const FlightGearSettings& settings)
{
    FlightSample s;
    s.hours = clockField(get(r, Property::UtcHour), 23);
    s.minutes = clockField(get(r, Property::UtcMinute), 59);
    s.seconds = clockField(get(r, Property::UtcSecond), 59);

    // Air data as the aircraft's pitot-static instruments show it (an air data
    // computer's), unless the flight model feeds them nothing (see below).
    const bool airDataUnfed = flightModelGivesNoMach(r);
    s.iasKt = airDataUnfed ? *get(r, Property::Airspeed)
                           : firstOf(r, Property::IndicatedAirspeed, Property::Airspeed).value_or(0.0);
    s.altitudeFt = firstOf(r, Property::IndicatedAltitude, Property::Altitude).value_or(0.0);
    if (const Reading vsi = get(r, Property::IndicatedVerticalSpeed))
        s.verticalSpeedFpm = *vsi;
    else
        s.verticalSpeedFpm = get(r, Property::VerticalSpeedFps).value_or(0.0) * 60.0;
    // Attitude and heading as an inertial reference gives them: the
    // aircraft's own, which no failed vacuum pump or drifting gyro changes.
    // The gyro instruments stand in only where those are missing. The cards
    // and needles of the panel turn with this one heading.
    const Reading headingReading = firstOf(r, Property::MagneticHeading, Property::IndicatedHeading);
    const double heading = headingReading.value_or(0.0);
    s.headingDeg = heading;
    s.pitchUpDeg = firstOf(r, Property::Pitch, Property::IndicatedPitch).value_or(0.0);
    s.bankRightDeg = firstOf(r, Property::Roll, Property::IndicatedRoll).value_or(0.0);
    s.outsideTempC = get(r, Property::OutsideTemp).value_or(0.0);
    s.mach = airDataUnfed ? machOf(s.iasKt, s.outsideTempC) : get(r, Property::Mach).value_or(0.0);
    s.totalTempC = totalTemperatureC(s.outsideTempC, s.mach);

    // Radio altitude: the radar altimeter, else the height above the ground.
    s.radioAltitudeFt = firstOf(r, Property::RadarAltitude, Property::AltitudeAgl).value_or(0.0);
    s.decisionHeightFt = settings.decisionHeightFt;

    // NAV1 drives the EHSI, the ILS pointers and RMI needle 1; the ADF drives
    // needle 2. A needle whose receiver has no signal parks. The needles stand
    // on the card at heading + the station's bearing from the nose, so they
    // agree with the card.
    const bool localizer = isOn(r, Property::Nav1Localizer);
    const bool navInRange = isOn(r, Property::Nav1InRange);
    // A failed course or glideslope receiver centres its needle but leaves
    // in-range set: the flags follow the receivers. An aircraft that does not
    // model them (property missing) has them working.
    const bool courseServiceable = get(r, Property::Nav1CourseServiceable).value_or(1.0) != 0.0;
    const bool glideslopeServiceable = get(r, Property::Nav1GlideslopeServiceable).value_or(1.0) != 0.0;
    s.navSource = localizer ? "ILS1" : "VOR1";
    s.ilsActive = localizer;
    s.localizerValid = navInRange && courseServiceable;
    s.glideslopeValid = navInRange && glideslopeServiceable && isOn(r, Property::Nav1HasGlideslope) &&
                        isOn(r, Property::Nav1GlideslopeInRange);
    // FlightGear's needles run from −1 to 1 at full scale, positive with the
    // course to the right and with the glide path above the aircraft; two
    // dots are full scale, and the panel's glideslope dots are positive with
    // the glide path below.
    s.lateralDeviationDots = std::clamp(get(r, Property::Nav1Deflection).value_or(0.0), -1.0, 1.0) * 2.0;
    s.glideslopeDeviationDots = -std::clamp(get(r, Property::Nav1GlideslopeDeflection).value_or(0.0), -1.0, 1.0) * 2.0;
    s.toFrom = isOn(r, Property::Nav1To) ? 1 : isOn(r, Property::Nav1From) ? 2 : 0;
    s.courseDeg = wholeDegrees(get(r, Property::Nav1Course).value_or(0.0));
    // A DME without a station shows no distance: the panel hides a negative
    // one. In range, the distance is at least 0.1 NM: FlightGear gives 0 close
    // to the station, and the panel, once it has hidden the read-out, shows it
    // again only for a distance above 0.
    const Reading dme = get(r, Property::DmeDistance);
    s.dmeNm = isOn(r, Property::DmeInRange) && dme ? std::max(kLeastDmeNm, *dme) : -1.0;

    s.needle1Active = true;
    s.needle2Active = true;
    // A localizer gives no bearing: needle 1 parks while NAV1 is tuned to one.
    const Reading trueHeading = get(r, Property::TrueHeading);
    const Reading navBearing = get(r, Property::Nav1StationBearing);
    s.needle1Parked = localizer || !navInRange || !headingReading || !trueHeading || !navBearing;
    s.needle1BearingDeg = s.needle1Parked ? 0.0 : heading + (*navBearing - *trueHeading);
    const Reading adfBearing = get(r, Property::AdfBearing);
    s.needle2Parked = !isOn(r, Property::AdfInRange) || !headingReading || !adfBearing;
    s.needle2BearingDeg = s.needle2Parked ? 0.0 : heading + *adfBearing;

    // No heading bug (the c172p's autopilot sets none until it is used): the
    // bug stands at the present heading, under the lubber line.
    s.headingBugDeg = wholeDegrees(get(r, Property::HeadingBug).value_or(heading));

    // FlightGear has no common flight director property: the director stays
    // off, which hides its bars.
    s.flightDirectorOn = false;
    s.fdPitchUpDeg = 0;
    s.fdBankRightDeg = 0;
    return s;
}

Values encodeReadings(const Readings& r, const FlightGearSettings& settings)
{
    Values v = encodeFlight(sampleFromReadings(r, settings));
    auto drop = [&](int variable, std::initializer_list<Property> needed) {
        for (Property p : needed)
            if (get(r, p))
                return;
        v.erase(variable);
    };
    drop(iocpvar::kAirspeed, {Property::IndicatedAirspeed, Property::Airspeed});
    drop(iocpvar::kAltitude, {Property::IndicatedAltitude, Property::Altitude});
    drop(iocpvar::kVerticalSpeed, {Property::IndicatedVerticalSpeed, Property::VerticalSpeedFps});
    drop(iocpvar::kHeading, {Property::MagneticHeading, Property::IndicatedHeading});
    drop(iocpvar::kPitch, {Property::Pitch, Property::IndicatedPitch});
    drop(iocpvar::kBank, {Property::Roll, Property::IndicatedRoll});
    drop(iocpvar::kHours, {Property::UtcHour});
    drop(iocpvar::kMinutes, {Property::UtcMinute});
    drop(iocpvar::kSeconds, {Property::UtcSecond});
    // A Mach number worked out needs the temperature.
    const bool machKnown =
        flightModelGivesNoMach(r) ? get(r, Property::OutsideTemp).has_value() : get(r, Property::Mach).has_value();
    if (!machKnown)
        v.erase(iocpvar::kMach);
    drop(iocpvar::kOutsideTemp, {Property::OutsideTemp});
    if (!machKnown || !get(r, Property::OutsideTemp))
        v.erase(iocpvar::kTotalTemp);
    drop(iocpvar::kCourse, {Property::Nav1Course});
    drop(iocpvar::kHeadingBug, {Property::HeadingBug, Property::MagneticHeading, Property::IndicatedHeading});
    drop(iocpvar::kRadioAltitude, {Property::RadarAltitude, Property::AltitudeAgl});
    if (settings.dimmerVariable >= 0)
        v[settings.dimmerVariable] = encodeInstrumentLights(get(r, Property::InstrumentLights));
    return v;
}

std::int32_t encodeInstrumentLights(const Reading& norm)
{
    if (!norm || !std::isfinite(*norm))
        return 100;
    return static_cast<std::int32_t>(std::lround(std::clamp(*norm, 0.0, 1.0) * 100.0));
}

std::string recordingHeader()
{
    std::string h = "# iocp-demo --record: FlightGear property readings, one poll per line\n"
                    "# T_ms index=value ... (only what changed; \"-\" is a missing property)\n";
    const auto& paths = propertyPaths();
    for (int i = 0; i < kPropertyCount; ++i)
        h += "# property " + std::to_string(i) + " " + std::string(paths[static_cast<std::size_t>(i)]) + "\n";
    return h;
}

std::string recordingLine(std::int64_t timeMs, const Readings& before, const Readings& after)
{
    std::ostringstream out;
    out << timeMs;
    out.precision(10);
    for (int i = 0; i < kPropertyCount; ++i) {
        const Reading& a = after[static_cast<std::size_t>(i)];
        if (a == before[static_cast<std::size_t>(i)])
            continue;
        out << ' ' << i << '=';
        if (a)
            out << *a;
        else
            out << '-';
    }
    out << '\n';
    return out.str();
}

std::vector<RecordedPoll> parseRecording(std::string_view text)
{
    std::vector<RecordedPoll> polls;
    Readings state;
    int lineNumber = 0;
    std::int64_t lastTime = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        auto fail = [&](const std::string& what) {
            throw RecordingError("line " + std::to_string(lineNumber) + ": " + what);
        };
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream in{std::string(line)};
        std::string word;
        in >> word;
        std::int64_t time = 0;
        const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), time);
        if (ec != std::errc() || p != word.data() + word.size() || time < lastTime)
            fail("a time in milliseconds, not decreasing, expected: " + word);
        lastTime = time;
        while (in >> word) {
            const std::size_t eq = word.find('=');
            int index = -1;
            const auto [q, ec2] = std::from_chars(word.data(), word.data() + (eq == std::string::npos ? 0 : eq), index);
            if (eq == std::string::npos || ec2 != std::errc() || q != word.data() + eq || index < 0 ||
                index >= kPropertyCount)
                fail("index=value expected: " + word);
            const std::string_view value = std::string_view(word).substr(eq + 1);
            Reading& slot = state[static_cast<std::size_t>(index)];
            if (value == "-")
                slot.reset();
            else if (const auto number = parsePropertyValue(value))
                slot = *number;
            else
                fail("not a number: " + word);
        }
        polls.push_back(RecordedPoll{time, state});
    }
    return polls;
}

}  // namespace demo
