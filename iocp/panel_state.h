// The one record of the values received from the server. The instruments read
// it at every render tick; what they last applied to their scenes is theirs
// (instruments/), not kept here.
//
// Field names: F<Name> is a value as received. The numbers beside the fields
// are their IOCP variables (iocp/variables.h); a decoding written beside one
// is C++ integer arithmetic on the received value v (a division cuts toward
// zero).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The dimmer variable of a panel without a dimmer ([MAIN] DIMMER not set):
// variable numbers are never negative.
inline constexpr std::int32_t kNoDimmerVariable = -1;

// Owned by iocp/: written only by the decoder (parseResponse) and the session
// start, which clears the two needle flags; the instruments and the lighting
// read it.
struct PanelState {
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
    // The instrument-light dimmer: the last value received on the variable
    // [MAIN] DIMMER names (the decoder is told which), and how many values have
    // arrived (wrapping), so that the render tick sees a value that arrives
    // again.
    std::int32_t FDimmer = 0;
    std::uint32_t FDimmerArrivals = 0;
};
