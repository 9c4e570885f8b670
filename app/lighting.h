// The instrument lighting: one brightness for every viewer of the panel, from
// 5 to 100 %, set by [MAIN] BRIGHTNESS at start, by the brightness keys, and
// by the cockpit's dimmer knob, an IOCP variable named by [MAIN] DIMMER.
// Free of Qt so it can be checked without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ini.h"
#include "iocp/panel_state.h"

inline constexpr int kMinimumBrightness = 5;    // %
inline constexpr int kMaximumBrightness = 100;  // %
inline constexpr int kBrightnessStep = 5;       // % per key press

struct LightingConfig {
    int brightness = kMaximumBrightness;              // [MAIN] BRIGHTNESS, within the limits
    std::int32_t dimmerVariable = kNoDimmerVariable;  // [MAIN] DIMMER
    std::vector<std::string> messages;                // one line each for standard error: what was refused or limited
};

// [MAIN] BRIGHTNESS read as other integers are (a value that does not parse
// gives 100), a value outside 5 … 100 brought to the nearer limit, with a
// message. [MAIN] DIMMER: a variable number from 0 to 2147483647, the ones a
// registration line and a value line both carry; a negative number, one past
// the 32-bit range or a text that is no number is refused with a message, and
// the panel has no dimmer. An empty value is no dimmer.
LightingConfig readLightingConfig(const IniFile& ini);

// One start-up line, when the lighting is not the default (empty otherwise).
std::string describeLighting(const LightingConfig& lighting);

// The level one key press gives: the next multiple of the step up
// (direction > 0) or down, within the limits. A level off the steps (42 % from
// the file or the knob) goes to the step beside it (45 or 40).
int steppedBrightness(int level, int direction);

// The level a value of the dimmer's variable gives: 0 … 100 as it stands,
// below 5 gives 5, and above 100 gives 100 (the knob at its end of the scale).
int brightnessFromDimmer(std::int32_t value);

// The registration line with the dimmer's variable, at the end unless the
// line holds it already; without a dimmer the line as it is.
std::string registrationLineWithDimmer(std::string line, std::int32_t dimmerVariable);
