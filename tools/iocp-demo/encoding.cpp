#include "tools/iocp-demo/encoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace demo {

const std::vector<int>& panelVariables()
{
    static const std::vector<int> vars = {
        59,  2,   3,   4,   602, 72,  74,  63,  23,   26, 79, 47, 56,  44, 53, 37,  75,  77,  847,
        848, 849, 850, 856, 790, 791, 792, 613, 1002, 41, 43, 52, 105, 29, 45, 346, 348, 339, 62,
    };
    return vars;
}

std::int32_t roundToInt32(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x);
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

namespace {

std::int32_t fold(std::int64_t v, std::int64_t range)
{
    v %= range;
    if (v < 0)
        v += range;
    return static_cast<std::int32_t>(v);
}

std::int32_t flag(bool on, std::int32_t value = 1) { return on ? value : 0; }

}  // namespace

std::int32_t encodeAirspeed(double knots) { return roundToInt32(knots * 100.0); }

std::int32_t encodeVerticalSpeed(double feetPerMinute) { return roundToInt32(feetPerMinute * 0.3048 / 60.0 * 25600.0); }

std::int32_t encodeAngle360(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    return fold(static_cast<std::int64_t>(std::llround(std::fmod(degrees, 360.0) * 100.0)), 36000);
}

std::int32_t encodeBank(double bankRightDeg) { return encodeAngle360(-bankRightDeg); }

std::int32_t encodePitch(double pitchUpDeg) { return roundToInt32(-pitchUpDeg * 100.0); }

std::int32_t encodeNeedleBearing(double headDeg)
{
    if (!std::isfinite(headDeg))
        return 0;
    const double tail = std::fmod(headDeg + 180.0, 360.0);
    return fold(std::llround(tail * 3276800.0 / 180.0), 6553600);
}

std::int32_t encodeTotalTemp(double celsius)
{
    // The panel computes Trunc(v × 256 / 10000) = Trunc(v × 16 / 625): the
    // smallest v (in size) that reaches the wanted whole degree.
    const std::int64_t t = std::clamp<std::int64_t>(std::llround(std::isfinite(celsius) ? celsius : 0.0), -1000, 1000);
    const std::int64_t magnitude = (625 * (t < 0 ? -t : t) + 15) / 16;
    return static_cast<std::int32_t>(t < 0 ? -magnitude : magnitude);
}

std::int32_t encodeDeviation(double dots)
{
    const double units = std::clamp(dots * 93.46 / 2.0, -127.0, 127.0);
    return roundToInt32(units);
}

std::int32_t packText(std::string_view text)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < text.size() && i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

Values encodeFlight(const FlightSample& s)
{
    Values v;
    v[var::Hours] = s.hours;
    v[var::Minutes] = s.minutes;
    v[var::Seconds] = s.seconds;
    v[var::Unused602] = 0;
    v[var::Airspeed] = encodeAirspeed(s.iasKt);
    v[var::Altitude] = roundToInt32(s.altitudeFt);
    v[var::Unused74] = 0;
    v[var::VerticalSpeed] = encodeVerticalSpeed(s.verticalSpeedFpm);
    v[var::Needle1Bearing] = encodeNeedleBearing(s.needle1BearingDeg);
    v[var::Needle2Bearing] = encodeNeedleBearing(s.needle2BearingDeg);
    v[var::Heading] = encodeAngle360(s.headingDeg);
    v[var::Needle1Active] = flag(s.needle1Active);
    v[var::Needle2Active] = flag(s.needle2Active);
    // Bit 7 of (v div 100) is the needle's park flag.
    v[var::Needle1Status] = flag(s.needle1Parked, 12800);
    v[var::Needle2Status] = flag(s.needle2Parked, 12800);
    v[var::Unused37] = 0;
    v[var::Pitch] = encodePitch(s.pitchUpDeg);
    v[var::Bank] = encodeBank(s.bankRightDeg);
    v[var::LocalizerDeviation] = encodeDeviation(s.lateralDeviationDots);
    v[var::GlideslopeDeviation] = encodeDeviation(s.ilsActive ? s.glideslopeDeviationDots : 0.0);
    v[var::LocalizerValid] = flag(s.localizerValid);
    v[var::GlideslopeValid] = flag(s.glideslopeValid);
    v[var::ILSActive] = flag(s.ilsActive, 100);
    v[var::FlightDirector] = flag(s.flightDirectorOn, 100);
    v[var::FDPitch] = encodePitch(s.fdPitchUpDeg);
    v[var::FDBank] = roundToInt32(-s.fdBankRightDeg * 100.0);  // signed, same sense as the bank
    v[var::DecisionHeight] = s.decisionHeightFt * 100;
    v[var::RadioAltitude] = roundToInt32(s.radioAltitudeFt);
    v[var::ToFrom] = s.toFrom;
    v[var::Course] = s.courseDeg;
    v[var::Unused52] = 0;
    v[var::HeadingBug] = s.headingBugDeg;
    v[var::DmeDistance] = roundToInt32(s.dmeNm * 100.0);  // hundredths of a mile; the panel keeps tenths
    v[var::NavSource] = packText(s.navSource);
    v[var::Unused346] = 0;
    v[var::TotalTemp] = encodeTotalTemp(s.totalTempC);
    v[var::OutsideTemp] = roundToInt32(s.outsideTempC * 10000.0);
    v[var::Mach] = roundToInt32(s.mach * 1000.0);
    return v;
}

void FlightSource::updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const
{
    (void)fromMs;  // the flight is a function of time: the latest state says it all
    out.push_back(encodeFlight(flight_.at(static_cast<double>(toMs) / 1000.0)));
}

}  // namespace demo
