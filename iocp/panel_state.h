// The one record of received values and of the values last applied to the scenes.
//
// Field names: F<Name> is a value as received (or computed from received
// values, like FTrueAirspeed); FLast<Name> is the value the render tick last
// applied to the scenes, compared with F<Name> to decide whether to move them.
// The numbers beside the received fields are their IOCP variables
// (iocp/variables.h); a decoding written beside one is C++ integer arithmetic
// on the received value v (a division cuts toward zero).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// FDimmerVariable of a panel without a dimmer: variable numbers are never negative.
inline constexpr std::int32_t kNoDimmerVariable = -1;

// The received part: owned by iocp/. Written only by the decoder
// (parseResponse) and the session start, which clears the two needle flags
// (FDimmerVariable: by the window before any session); the instruments read it.
struct ReceivedValues {
    std::int32_t FHours = 0;           // 2
    std::int32_t FMinutes = 0;         // 3
    std::int32_t FSeconds = 0;         // 4
    std::int32_t FAirspeed = 0;        // 59, hundredths of a knot
    std::int32_t FAltitude = 0;        // 72, feet
    std::int32_t FVerticalSpeed = 0;   // 63, 1/25600 m/s
    std::int32_t FMach = 0;            // 62, Mach × 1000
    std::int32_t FOutsideTemp = 0;     // 339, °C × 10000
    std::int32_t FTotalTemp = 0;       // 348, v × 256 / 10000, the product wrapping in 32 bits
    bool FNeedle1Active = false;       // 47
    bool FNeedle2Active = false;       // 56
    std::int32_t FNeedle1Bearing = 0;  // 23
    std::int32_t FNeedle2Bearing = 0;  // 26
    // The RMI needles' status: element i is bit (7 − i) of the low byte of
    // v / 100; element 0 is the needle's park flag.
    std::array<bool, 8> FBitsVar44{};       // 44, needle 1
    std::array<bool, 8> FBitsVar53{};       // 53, needle 2
    std::int32_t FHeading = 0;              // 79, hundredths of a degree
    std::string FNavSource;                 // 45, intToChars(v)
    std::int32_t FToFrom = 0;               // 41
    std::int32_t FDmeDistance = 0;          // 29, v / 10
    std::int32_t FHeadingBug = 0;           // 105
    std::int32_t FCourse = 0;               // 43
    std::int32_t FBank = 0;                 // 77, hundredths of a degree
    std::int32_t FPitch = 0;                // 75
    std::int32_t FRadioAltitude = 0;        // 1002
    std::int32_t FDecisionHeight = 0;       // 613, v / 100
    bool FFDActive = false;                 // 790, v == 100
    std::int32_t FFDBank = 0;               // 792
    std::int32_t FFDPitch = 0;              // 791
    bool FILSActive = false;                // 856, v == 100
    bool FLocalizerValid = false;           // 849
    bool FGlideslopeValid = false;          // 850
    std::int32_t FLocalizerDeviation = 0;   // 847
    std::int32_t FGlideslopeDeviation = 0;  // 848
    // The instrument-light dimmer: the variable it comes on, which the window
    // sets from [MAIN] DIMMER before any session (kNoDimmerVariable: none), the
    // last value received on it, and how many values have arrived (wrapping),
    // so that the render tick sees a value that arrives again.
    std::int32_t FDimmerVariable = kNoDimmerVariable;
    std::int32_t FDimmer = 0;
    std::uint32_t FDimmerArrivals = 0;
};

// The applied part: owned by the instruments. Written and read only by the
// render tick's blocks (including the true airspeed the TAS block computes);
// iocp/ never touches it.
struct AppliedValues {
    std::int32_t FLastSeconds = 0;
    std::int32_t FLastAirspeed = 0;
    std::int32_t FLastAltitude = 0;
    std::int32_t FLastVerticalSpeed = 0;
    std::int32_t FLastTotalTemp = 0;
    std::int32_t FTrueAirspeed = 0;
    std::int32_t FLastTrueAirspeed = 0;
    std::int32_t FLastNeedle1Bearing = 0;
    std::int32_t FLastNeedle2Bearing = 0;
    std::int32_t FLastHeading = 0;
    std::string FLastNavSource;
    std::int32_t FLastDmeDistance = 0;
    std::int32_t FLastHeadingBug = 0;
    std::int32_t FLastCourse = 0;
    std::int32_t FLastBank = 0;
    std::int32_t FLastPitch = 0;
    std::int32_t FLastRadioAltitude = 0;
    std::int32_t FLastDecisionHeight = 0;
    std::int32_t FLastFDBankError = 0;
    std::int32_t FLastFDPitchError = 0;
    std::int32_t FLastLocalizerDeviation = 0;
    std::int32_t FLastGlideslopeDeviation = 0;
};

// Both parts in one record, which the session and the render tick share.
struct PanelState : ReceivedValues, AppliedValues {};
