/*
 * Turns the INI values, the brightness keys and the dimmer variable into a brightness within the
 * limits. Refused or limited settings are collected as messages in the config, not printed here.
 * DimmerKnob::tick holds the only state kept between calls: a new arrival becomes a waiting level,
 * which is later dropped or returned once, and the caller passes in the level shown on every tick.
 */
#include "app/lighting.h"

#include <algorithm>
#include <cstdlib>

#include "iocp/panel_state.h"
#include "iocp/registration.h"

namespace {

// A number as the reader writes one (an optional sign, then decimal digits, or
// 0x and hexadecimal digits), if perhaps too large for 32 bits.
bool looksLikeNumber(const std::string& text)
{
    // i ends up past the sign and any 0x prefix; if nothing follows, as in "-" or "0x", the text
    // is not a number.
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    const bool hex = text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
    if (hex)
        i += 2;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return false;
    }
    return true;
}

}  // namespace

LightingConfig readLightingConfig(const IniFile& ini)
{
    LightingConfig c;
    const std::int32_t brightness = ini.readInteger("MAIN", "BRIGHTNESS", kMaximumBrightness, c.messages);
    c.brightness = std::clamp<std::int32_t>(brightness, kMinimumBrightness, kMaximumBrightness);
    if (c.brightness != brightness)
        c.messages.push_back("[MAIN] BRIGHTNESS=" + std::to_string(brightness) + " is outside " +
                             std::to_string(kMinimumBrightness) + " to " + std::to_string(kMaximumBrightness) + ": " +
                             std::to_string(c.brightness) + " % used");

    const std::string* dimmer = ini.find("MAIN", "DIMMER");
    if (!dimmer || dimmer->empty())
        return c;
    std::int32_t variable = 0;
    const bool number = parseIniInteger(*dimmer, variable);
    if (number && variable >= 0) {
        c.dimmerVariable = variable;
    } else if (number || looksLikeNumber(*dimmer)) {
        // Two cases share this message: a negative such as -5, which parses, and a well-formed
        // number that parseIniInteger does not take. A text such as "abc" gets the other one.
        c.messages.push_back("[MAIN] DIMMER=" + printableIniValue(*dimmer) +
                             " refused: IOCP variable numbers go from 0 to 2147483647; the panel has no dimmer");
    } else {
        c.messages.push_back(
            unparsedIniValueMessage("MAIN", "DIMMER", *dimmer, "a variable number", "the panel has no dimmer"));
    }
    return c;
}

std::string describeLighting(const LightingConfig& c)
{
    if (c.brightness == kMaximumBrightness && c.dimmerVariable == kNoDimmerVariable)
        return {};
    std::string line = "instrument lights at " + std::to_string(c.brightness) + " %";
    if (c.dimmerVariable != kNoDimmerVariable)
        line += "; dimmer on IOCP variable " + std::to_string(c.dimmerVariable);
    return line;
}

int steppedBrightness(int level, int direction)
{
    level = std::clamp(level, kMinimumBrightness, kMaximumBrightness);
    // Integer division finds the step. Up from 42: 42 / 5 = 8, plus 1, gives 45. Down rounds up
    // first: 46 / 5 = 9, less 1, gives 40. From 45 itself, down also gives 40. At the ends this
    // yields 105 or 0, which the clamp below brings back.
    const int next = direction > 0 ? (level / kBrightnessStep + 1) * kBrightnessStep
                                   : ((level + kBrightnessStep - 1) / kBrightnessStep - 1) * kBrightnessStep;
    return std::clamp(next, kMinimumBrightness, kMaximumBrightness);
}

int brightnessFromDimmer(std::int32_t value)
{
    return int(std::clamp<std::int32_t>(value, kMinimumBrightness, kMaximumBrightness));
}

std::optional<int> DimmerKnob::tick(std::int32_t value, std::uint32_t arrivals, int shown, std::int64_t nowMs)
{
    if (arrivals != arrivals_) {
        const int level = brightnessFromDimmer(value);
        // One value since the last tick, the level waiting already: the knob
        // holds it still. (The count wraps; the difference stays right.)
        const bool held = waiting_ && level == level_ && arrivals - arrivals_ == 1u;
        // Another level, or several values since the last tick, starts the settling time again; a
        // single repeat of the same level lets it run on.
        if (!held)
            since_ = nowMs;
        arrivals_ = arrivals;
        level_ = level;
        waiting_ = true;
    }
    if (!waiting_)
        return std::nullopt;
    // The knob came back to the level shown, for example 50, 51, 50, so the pending change is
    // forgotten.
    if (level_ == shown) {
        waiting_ = false;
        return std::nullopt;
    }
    // With 50 shown, 53 is returned at once, while 52 waits until nowMs is 1000 past since_. That
    // is why tick must also be called when no value has arrived.
    if (std::abs(level_ - shown) >= kDimmerJump || nowMs - since_ >= kDimmerSettleMs) {
        waiting_ = false;
        return level_;
    }
    return std::nullopt;
}

std::string registrationLineWithDimmer(std::string line, std::int32_t dimmerVariable)
{
    if (dimmerVariable != kNoDimmerVariable)
        appendVariableOnce(line, dimmerVariable);
    return line;
}
