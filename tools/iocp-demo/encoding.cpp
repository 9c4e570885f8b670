/*
 * Turns one moment of the flight into a full set of panel variables. FlightSource::updates samples
 * the flight at the end of the asked span, encodeFlight passes the fields through small scaling
 * functions, and the set is appended to the caller's list. Linear quantities go through
 * roundToInt32, which saturates, while angles kept within one turn go through fold, which wraps.
 * Signs are flipped where the panel counts the other way. Nothing is remembered between calls, so
 * the same time gives the same set.
 */
#include "tools/iocp-demo/encoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace demo {

std::int32_t roundToInt32(double x)
{
    // NaN fails both comparisons below and would reach the cast, where its result is undefined.
    if (std::isnan(x))
        return 0;
    const double r = std::round(x);
    // The limits are tested before the cast because converting a double outside the range is
    // undefined; infinities end here too.
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

namespace {

// The remainder takes the sign of v, so a negative one is lifted by a full range: with 36000, -1
// becomes 35999. range must be positive and fit 32 bits.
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

// Feet per minute become metres per second first: 1000 ft/min is 5.08 m/s, sent as 130048.
std::int32_t encodeVerticalSpeed(double feetPerMinute) { return roundToInt32(feetPerMinute * 0.3048 / 60.0 * 25600.0); }

std::int32_t encodeAngle360(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    // Taking fmod first keeps the value small enough for llround. The fold is still needed after
    // rounding: -90 gives -9000 and then 27000, and 359.996 rounds to 36000 and becomes 0.
    return fold(static_cast<std::int64_t>(std::llround(std::fmod(degrees, 360.0) * 100.0)), 36000);
}

std::int32_t encodeBank(double bankRightDeg) { return encodeAngle360(-bankRightDeg); }

std::int32_t encodePitch(double pitchUpDeg) { return roundToInt32(-pitchUpDeg * 100.0); }

std::int32_t encodeNeedleBearing(double headDeg)
{
    if (!std::isfinite(headDeg))
        return 0;
    // A head at 90 has its tail at 270, sent as 4915200. For headDeg below -180 the remainder is
    // negative, and fold brings it back into the turn.
    const double tail = std::fmod(headDeg + 180.0, 360.0);
    return fold(std::llround(tail * 3276800.0 / 180.0), 6553600);
}

std::int32_t encodeTotalTemp(double celsius)
{
    // The panel computes v × 256 / 10000 = v × 16 / 625, cut toward zero: the
    // smallest v (in size) that reaches the wanted whole degree.
    const std::int64_t t = std::clamp<std::int64_t>(std::llround(std::isfinite(celsius) ? celsius : 0.0), -1000, 1000);
    // Adding 15 before dividing by 16 rounds up. For 15 degrees, 9390 / 16 gives 586, which the
    // panel turns into 15, while 585 would give 14. Working on the size and restoring the sign
    // suits a cut toward zero on both sides.
    const std::int64_t magnitude = (625 * (t < 0 ? -t : t) + 15) / 16;
    return static_cast<std::int32_t>(t < 0 ? -magnitude : magnitude);
}

std::int32_t encodeDeviation(double dots)
{
    // Two dots give 93 after rounding; three would be 140.19 and are held at 127.
    const double units = std::clamp(dots * 93.46 / 2.0, -127.0, 127.0);
    return roundToInt32(units);
}

std::int32_t packText(std::string_view text)
{
    std::uint32_t v = 0;
    // Shorter text leaves the upper bytes zero and characters after the fourth are dropped. "VOR1"
    // becomes 0x31524F56. The unsigned char cast keeps a character above 127 from spreading its
    // sign into the other bytes.
    for (std::size_t i = 0; i < text.size() && i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

Values encodeFlight(const FlightSample& s)
{
    Values v;
    v[iocpvar::kHours] = s.hours;
    v[iocpvar::kMinutes] = s.minutes;
    v[iocpvar::kSeconds] = s.seconds;
    v[iocpvar::kClockUnused] = 0;
    v[iocpvar::kAirspeed] = encodeAirspeed(s.iasKt);
    v[iocpvar::kAltitude] = roundToInt32(s.altitudeFt);
    v[iocpvar::kAltimeterUnused] = 0;
    v[iocpvar::kVerticalSpeed] = encodeVerticalSpeed(s.verticalSpeedFpm);
    v[iocpvar::kNeedle1Bearing] = encodeNeedleBearing(s.needle1BearingDeg);
    v[iocpvar::kNeedle2Bearing] = encodeNeedleBearing(s.needle2BearingDeg);
    v[iocpvar::kHeading] = encodeAngle360(s.headingDeg);
    v[iocpvar::kNeedle1Active] = flag(s.needle1Active);
    v[iocpvar::kNeedle2Active] = flag(s.needle2Active);
    // Bit 7 of v / 100 is the needle's park flag.
    v[iocpvar::kNeedle1Status] = flag(s.needle1Parked, 12800);
    v[iocpvar::kNeedle2Status] = flag(s.needle2Parked, 12800);
    v[iocpvar::kRmiUnused] = 0;
    v[iocpvar::kPitch] = encodePitch(s.pitchUpDeg);
    v[iocpvar::kBank] = encodeBank(s.bankRightDeg);
    v[iocpvar::kLocalizerDeviation] = encodeDeviation(s.lateralDeviationDots);
    // Without an active ILS the deviation is sent as centred, whatever the sample holds.
    v[iocpvar::kGlideslopeDeviation] = encodeDeviation(s.ilsActive ? s.glideslopeDeviationDots : 0.0);
    v[iocpvar::kLocalizerValid] = flag(s.localizerValid);
    v[iocpvar::kGlideslopeValid] = flag(s.glideslopeValid);
    v[iocpvar::kIlsActive] = flag(s.ilsActive, 100);
    v[iocpvar::kFlightDirectorActive] = flag(s.flightDirectorOn, 100);
    v[iocpvar::kFlightDirectorPitch] = encodePitch(s.fdPitchUpDeg);
    // Left unfolded, unlike kBank: 10 degrees right is -1000 here but 35000 there.
    v[iocpvar::kFlightDirectorBank] = roundToInt32(-s.fdBankRightDeg * 100.0);  // signed, same sense as the bank
    v[iocpvar::kDecisionHeight] = s.decisionHeightFt * 100;
    v[iocpvar::kRadioAltitude] = roundToInt32(s.radioAltitudeFt);
    v[iocpvar::kToFrom] = s.toFrom;
    v[iocpvar::kCourse] = s.courseDeg;
    v[iocpvar::kEhsiUnused] = 0;
    v[iocpvar::kHeadingBug] = s.headingBugDeg;
    v[iocpvar::kDmeDistance] = roundToInt32(s.dmeNm * 100.0);  // hundredths of a mile; the panel keeps tenths
    v[iocpvar::kNavSource] = packText(s.navSource);
    v[iocpvar::kTasUnused] = 0;
    v[iocpvar::kTotalTemp] = encodeTotalTemp(s.totalTempC);
    v[iocpvar::kOutsideTemp] = roundToInt32(s.outsideTempC * 10000.0);
    v[iocpvar::kMach] = roundToInt32(s.mach * 1000.0);
    return v;
}

void FlightSource::updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const
{
    (void)fromMs;  // the flight is a function of time: the latest state says it all
    // Appends exactly one full set per call, whatever the span. Dividing as double keeps the
    // milliseconds: 1500 samples the flight at 1.5 s.
    out.push_back(encodeFlight(flight_.at(static_cast<double>(toMs) / 1000.0)));
}

}  // namespace demo
