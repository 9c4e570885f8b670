// The IOCP variable numbers the panel registers, by name: the one vocabulary
// of the link. The instruments' registration lists, the decoder and the demo
// server's encoder use these names; the numbers are the server's.
#pragma once

#include <array>
#include <cstdint>

namespace iocpvar {

// Clock
inline constexpr std::int32_t kHours = 2;
inline constexpr std::int32_t kMinutes = 3;
inline constexpr std::int32_t kSeconds = 4;
inline constexpr std::int32_t kClockUnused = 602;  // registered, not kept
// Air data
inline constexpr std::int32_t kAirspeed = 59;
inline constexpr std::int32_t kAltitude = 72;
inline constexpr std::int32_t kAltimeterUnused = 74;  // registered, not kept
inline constexpr std::int32_t kVerticalSpeed = 63;
inline constexpr std::int32_t kMach = 62;
inline constexpr std::int32_t kOutsideTemp = 339;
inline constexpr std::int32_t kTotalTemp = 348;
inline constexpr std::int32_t kTasUnused = 346;  // registered, not kept
// RMI
inline constexpr std::int32_t kNeedle1Bearing = 23;
inline constexpr std::int32_t kNeedle2Bearing = 26;
inline constexpr std::int32_t kNeedle1Active = 47;
inline constexpr std::int32_t kNeedle2Active = 56;
// Status bits of each needle's source; bit 7 of v / 100 is the needle's park
// flag, the only bit the RMI reads.
inline constexpr std::int32_t kNeedle1Status = 44;
inline constexpr std::int32_t kNeedle2Status = 53;
inline constexpr std::int32_t kRmiUnused = 37;  // registered, not kept
// Heading and navigation
inline constexpr std::int32_t kHeading = 79;
inline constexpr std::int32_t kToFrom = 41;
inline constexpr std::int32_t kCourse = 43;
inline constexpr std::int32_t kEhsiUnused = 52;  // registered, not kept
inline constexpr std::int32_t kHeadingBug = 105;
inline constexpr std::int32_t kDmeDistance = 29;
inline constexpr std::int32_t kNavSource = 45;
// Attitude
inline constexpr std::int32_t kPitch = 75;
inline constexpr std::int32_t kBank = 77;
inline constexpr std::int32_t kFlightDirectorActive = 790;
inline constexpr std::int32_t kFlightDirectorPitch = 791;
inline constexpr std::int32_t kFlightDirectorBank = 792;
inline constexpr std::int32_t kDecisionHeight = 613;
inline constexpr std::int32_t kRadioAltitude = 1002;
// Deviation
inline constexpr std::int32_t kLocalizerDeviation = 847;
inline constexpr std::int32_t kGlideslopeDeviation = 848;
inline constexpr std::int32_t kLocalizerValid = 849;
inline constexpr std::int32_t kGlideslopeValid = 850;
inline constexpr std::int32_t kIlsActive = 856;

// Every variable the panel registers, in the order of its registration line
// with every instrument shown. The decoder keeps each of them in a field of
// the panel state but the five marked "registered, not kept", and no other
// number.
inline constexpr std::array kAllVariables = {
    kAirspeed,
    kHours,
    kMinutes,
    kSeconds,
    kClockUnused,
    kAltitude,
    kAltimeterUnused,
    kVerticalSpeed,
    kNeedle1Bearing,
    kNeedle2Bearing,
    kHeading,
    kNeedle1Active,
    kNeedle2Active,
    kNeedle1Status,
    kNeedle2Status,
    kRmiUnused,
    kPitch,
    kBank,
    kLocalizerDeviation,
    kGlideslopeDeviation,
    kLocalizerValid,
    kGlideslopeValid,
    kIlsActive,
    kFlightDirectorActive,
    kFlightDirectorPitch,
    kFlightDirectorBank,
    kDecisionHeight,
    kRadioAltitude,
    kToFrom,
    kCourse,
    kEhsiUnused,
    kHeadingBug,
    kDmeDistance,
    kNavSource,
    kTasUnused,
    kTotalTemp,
    kOutsideTemp,
    kMach,
};

}  // namespace iocpvar
