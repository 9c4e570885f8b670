// Fuzz target of the configuration file: any bytes as the INI text, read into
// the panel's configuration and brought within what the display can draw.
// Nothing may crash or overflow, and every value must end within its limits:
// finite focal lengths, sizes from 0 to the limits, places within X's range,
// the second viewer where the rules put it, and at most one line of report;
// the instrument lights within their limits; the lines that say what did not
// parse printable, one line each.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/config.h"
#include "app/ini.h"

namespace {

[[noreturn]] void failure(const char* what, int instrument = -1)
{
    std::fprintf(stderr, "ini config fuzz: %s (instrument %d)\n", what, instrument);
    std::abort();
}

bool placeWithinX(int v) { return v >= kXMinPlace && v <= kXMaxPlace; }

void checkRect(const ViewRect& r, int maxWidth, int maxHeight, int instrument, const char* what)
{
    if (r.width < 0 || r.width > maxWidth || r.height < 0 || r.height > maxHeight)
        failure(what, instrument);
    if (!placeWithinX(r.left) || !placeWithinX(r.top))
        failure(what, instrument);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the decimal separator and the next two the viewer
    // limits (from 1 up to X's size), the rest is the file.
    if (size < 3)
        return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    DrawLimits limits;
    limits.viewerWidth = 1 + (data[1] * 129) % kXMaxSize;
    limits.viewerHeight = 1 + (data[2] * 129) % kXMaxSize;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    const IniFile ini = IniFile::parse(text);
    PanelConfig c = readPanelConfig(ini, separator);
    for (int i = 0; i < kInstrumentCount; ++i)
        if (!std::isfinite(c.instruments[i].focalLength))
            failure("focal length not finite", i);

    const PanelConfig before = c;
    const std::string report = limitPanelConfig(c, limits);
    if (report.find('\n') != std::string::npos || report.find('\r') != std::string::npos)
        failure("report is not one line");

    checkRect(c.window, limits.windowWidth, limits.windowHeight, -1, "window beyond the limits");
    bool changed = !(c.window == before.window);
    for (int i = 0; i < kInstrumentCount; ++i) {
        const InstrumentConfig& ic = c.instruments[i];
        checkRect(ic.main, limits.viewerWidth, limits.viewerHeight, i, "viewer beyond the limits");
        changed = changed || !(ic.main == before.instruments[i].main);
        if (ic.copyShown != before.instruments[i].copyShown)
            failure("copy shown changed", i);
        if (ic.copyShown) {
            if (!ic.shown || !ic.hasCopy)
                failure("copy of a hidden instrument or of one without a copy", i);
            checkRect(ic.copy, limits.viewerWidth, limits.viewerHeight, i, "copy beyond the limits");
            const std::int64_t left = std::int64_t(ic.main.left) + c.window.width / 2;
            changed = changed || left < kXMinPlace || left > kXMaxPlace;
            if (ic.copy.left != std::clamp<std::int64_t>(left, kXMinPlace, kXMaxPlace) || ic.copy.top != ic.main.top ||
                ic.copy.width != ic.main.width || ic.copy.height != ic.main.height)
                failure("copy not beside the main viewer", i);
        }
        // A size that fits is kept as read.
        const ViewRect& read = before.instruments[i].main;
        if (read.width >= 0 && read.width <= limits.viewerWidth && ic.main.width != read.width)
            failure("width that fits was changed", i);
        if (read.height >= 0 && read.height <= limits.viewerHeight && ic.main.height != read.height)
            failure("height that fits was changed", i);
    }
    if (changed != !report.empty())
        failure("report does not match what was limited");

    // The lighting: a level within 5 … 100, a dimmer variable the link can
    // carry or none, and each message one line.
    const LightingConfig& lighting = c.lighting;
    if (lighting.brightness < kMinimumBrightness || lighting.brightness > kMaximumBrightness)
        failure("brightness beyond its limits");
    if (lighting.dimmerVariable < 0 && lighting.dimmerVariable != kNoDimmerVariable)
        failure("dimmer variable negative");
    for (const std::string& message : lighting.messages)
        if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos)
            failure("lighting message is not one line");
    // A value that did not parse: one line of printable text, its value cut.
    for (const std::string& message : c.messages) {
        if (message.empty() || message.size() > 200)
            failure("configuration message empty or too long");
        for (const char ch : message)
            if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126)
                failure("configuration message with an unprintable byte");
    }
    return 0;
}
