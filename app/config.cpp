/*
 * Builds the PanelConfig from the INI entries, fits its rectangles to the display and words the
 * start-up lines. readPanelConfig begins with the defaults and replaces them key by key;
 * limitPanelConfig then changes the same struct in place. Both place second viewers through
 * copyViewerRect, so a copy follows its main viewer and the window's width, and both must settle
 * those two first.
 */
#include "app/config.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/saturate.h"

namespace {

// Clamps r into the limits; says what changed (as "name WxH+L+T -> WxH+L+T")
// into report.
void limitRect(ViewRect& r, int maxWidth, int maxHeight, const char* name, std::string& report)
{
    const ViewRect was = r;
    // std::clamp is undefined when its upper bound is below the lower one, so a negative limit
    // counts as 0.
    r.width = std::clamp(r.width, 0, std::max(0, maxWidth));
    r.height = std::clamp(r.height, 0, std::max(0, maxHeight));
    r.left = std::clamp(r.left, kXMinPlace, kXMaxPlace);
    r.top = std::clamp(r.top, kXMinPlace, kXMaxPlace);
    // An unchanged rectangle adds nothing, which lets limitPanelConfig take an empty report to
    // mean that nothing was limited.
    if (r == was)
        return;
    auto text = [](const ViewRect& v) {
        // to_string writes the minus sign itself, so a plus is added for places from 0 up:
        // 800x600+10-5.
        return std::to_string(v.width) + "x" + std::to_string(v.height) + (v.left < 0 ? "" : "+") +
               std::to_string(v.left) + (v.top < 0 ? "" : "+") + std::to_string(v.top);
    };
    report += (report.empty() ? "" : ", ") + std::string(name) + " " + text(was) + " -> " + text(r);
}

}  // namespace

float focalLengthFor(double zoom)
{
    // The conversion to float is defined only for a value that fits one.
    const double focal = 50.0 * zoom;
    // A ZOOM of 1e37 gives 5e38, above the largest float (about 3.4e38), and so returns 0;
    // infinities and NaN do too.
    if (!std::isfinite(focal) || std::fabs(focal) > double(std::numeric_limits<float>::max()))
        return 0.0f;
    return float(focal);
}

ViewRect defaultViewerRect(int instrument) { return instrumentRow(instrument).rect; }

ViewRect copyViewerRect(const ViewRect& main, int windowWidth)
{
    ViewRect copy = main;
    // The sum is made in 64 bits, where two ints cannot overflow: left 100 with a window 1634 wide
    // gives 917.
    copy.left = saturatingCast<int>(std::int64_t(main.left) + std::int64_t(windowWidth) / 2);
    return copy;
}

PanelConfig readPanelConfig(const IniFile& ini, char sep)
{
    PanelConfig c;  // every key's default
    std::vector<std::string>& m = c.messages;
    c.renderInterval = ini.readInteger("RENDER", "TIME", c.renderInterval, m);
    c.host = ini.readString("IOCPSERVER", "HOST", c.host);
    c.port = ini.readInteger("IOCPSERVER", "PORT", c.port, m);
    // Just the value 1 turns this on; 2 or -1 parses without a message and leaves it off.
    c.connectAtStart = ini.readInteger("IOCPSERVER", "CONNECT", c.connectAtStart ? 1 : 0, m) == 1;
    // The window is read before the instruments because their copies are placed by its width.
    c.window.width = ini.readInteger("MAIN", "WIDTH", c.window.width, m);
    c.window.height = ini.readInteger("MAIN", "HEIGHT", c.window.height, m);
    c.window.left = ini.readInteger("MAIN", "POSX", c.window.left, m);
    c.window.top = ini.readInteger("MAIN", "POSY", c.window.top, m);

    for (int i = 0; i < kInstrumentCount; ++i) {
        const InstrumentRow& row = instrumentRow(i);
        InstrumentConfig& ic = c.instruments[i];
        ic.code = row.code;
        ic.hasCopy = row.hasCopy();
        ic.hasShadowsKey = row.hasShadowsKey;
        ic.zoom = ini.readFloat(row.code, "ZOOM", 1.0, sep, m);
        ic.focalLength = focalLengthFor(ic.zoom);
        ic.shown = ini.readInteger(row.code, "ENABLED", 1, m) == 1;
        // DUAL and SHADOWS are keys only of the rows that have them.
        const bool dual = row.hasCopy() && ini.readInteger(row.code, "DUAL", 0, m) == 1;
        // DUAL was looked up above even for a hidden instrument, so a value that does not parse is
        // still reported.
        ic.copyShown = ic.shown && dual;
        ic.main.width = ini.readInteger(row.code, "WIDTH", row.rect.width, m);
        ic.main.height = ini.readInteger(row.code, "HEIGHT", row.rect.height, m);
        ic.main.left = ini.readInteger(row.code, "LEFT", row.rect.left, m);
        ic.main.top = ini.readInteger(row.code, "TOP", row.rect.top, m);
        // Needs the four values of ic.main read above; otherwise ic.copy keeps its default.
        if (ic.copyShown)
            ic.copy = copyViewerRect(ic.main, c.window.width);
        ic.removeShadows = row.hasShadowsKey && ini.readInteger(row.code, "SHADOWS", 1, m) == 0;
    }
    c.lighting = readLightingConfig(ini);
    return c;
}

std::vector<std::string> describePanelConfig(const PanelConfig& c)
{
    std::string link = "IOCP server " + c.host + ":" + std::to_string(c.port) + ", ";
    if (c.renderInterval > 0)
        link += "render interval " + std::to_string(c.renderInterval) + " ms";
    else
        link += "render interval " + std::to_string(c.renderInterval) + " ms: the instruments never move";
    if (c.connectAtStart)
        link += "; connecting at start (CONNECT=1)";
    std::string shown, copies;
    for (const InstrumentConfig& ic : c.instruments) {
        if (ic.shown)
            shown += std::string(shown.empty() ? "" : " ") + ic.code;
        if (ic.copyShown)
            copies += std::string(copies.empty() ? "" : " ") + ic.code;
    }
    std::vector<std::string> lines = c.messages;
    lines.push_back(link);
    lines.push_back("instruments shown: " + (shown.empty() ? std::string("none") : shown) +
                    "; second copies: " + (copies.empty() ? std::string("none") : copies));
    return lines;
}

std::string limitPanelConfig(PanelConfig& c, const DrawLimits& limits)
{
    std::string report;
    // The window comes first: if its width drops from 4000 to 3840, the copies below shift by
    // 1920, not 2000.
    limitRect(c.window, limits.windowWidth, limits.windowHeight, "MAIN", report);
    for (InstrumentConfig& ic : c.instruments) {
        limitRect(ic.main, limits.viewerWidth, limits.viewerHeight, ic.code, report);
        if (ic.copyShown) {
            // The copy is placed anew from the limited main viewer, so the report shows it as
            // limited from this new place, and a copy that merely followed its main viewer gets no
            // entry.
            ic.copy = copyViewerRect(ic.main, c.window.width);
            limitRect(ic.copy, limits.viewerWidth, limits.viewerHeight, (std::string(ic.code) + "2").c_str(), report);
        }
    }
    if (report.empty())
        return report;
    return "limited to what the display can draw (viewers up to " + std::to_string(limits.viewerWidth) + "x" +
           std::to_string(limits.viewerHeight) + ", window up to " + std::to_string(limits.windowWidth) + "x" +
           std::to_string(limits.windowHeight) + "): " + report;
}
