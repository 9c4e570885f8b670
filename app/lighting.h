// The instrument lighting: one brightness for every viewer of the panel, from
// 5 to 100 %, set by [MAIN] BRIGHTNESS at start, by the brightness keys, and
// by the cockpit's dimmer knob, an IOCP variable named by [MAIN] DIMMER.
// Free of Qt so it can be checked without a display.
#pragma once

#include <cstdint>
#include <optional>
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
// gives 100, with the message every key gives), a value outside 5 … 100
// brought to the nearer limit, with a message. [MAIN] DIMMER: a variable
// number from 0 to 2147483647, the ones a registration line and a value line
// both carry; a negative number, one past the 32-bit range or a text that is
// no number is refused with a message, and the panel has no dimmer. An empty
// value is no dimmer.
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

// The dimmer knob as the render ticks see it. A potentiometer read by an
// interface card flickers by a count or two, the server sends every flicker,
// and every change of level draws every viewer once, whole. So the knob's
// level (brightnessFromDimmer) is shown
//   - at once when it differs from the level shown by kDimmerJump (3) or more:
//     a real turn, 50 to 20, shows at the next render tick;
//   - otherwise only once the knob has held it for kDimmerSettleMs (1 s): a
//     knob flickering between 50 and 51 (or 49, 50 and 51) changes nothing,
//     and a knob that stopped a count or two away is shown as it stands a
//     second later.
// A slow turn is thus followed every third count at once, and exactly once it
// stops. Values below 5 all give 5 and above 100 all give 100, so a flicker
// there changes nothing either.
inline constexpr int kDimmerJump = 3;                  // % from the level shown
inline constexpr std::int64_t kDimmerSettleMs = 1000;  // ms a smaller change must hold

class DimmerKnob {
public:
    // One render tick at nowMs (any clock's milliseconds that never go back):
    // the dimmer's last value and the count of values arrived so far
    // (PanelState's FDimmer and FDimmerArrivals), and the level shown now
    // (which a key press may have set). Returns the level to show, or nothing
    // to leave the shown one. A tick that sees more than one new value counts
    // the knob as moved since the last tick, whatever it reads now.
    std::optional<int> tick(std::int32_t value, std::uint32_t arrivals, int shown, std::int64_t nowMs);

    // A key press set the level: what the knob sent before it is passed over
    // (a change still settling never applies); the next value counts again.
    void overrideByKey() { waiting_ = false; }

private:
    std::uint32_t arrivals_ = 0;
    bool waiting_ = false;    // level_ differs from the level shown and has not been shown
    int level_ = 0;           // the knob's last level, while waiting_
    std::int64_t since_ = 0;  // when the knob came to level_
};

// The registration line with the dimmer's variable, at the end unless the
// line holds it already; without a dimmer the line as it is.
std::string registrationLineWithDimmer(std::string line, std::int32_t dimmerVariable);
