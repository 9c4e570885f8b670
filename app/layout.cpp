/*
 * Does the arithmetic of adjusting a layout: taking it from the configuration, stepping zooms,
 * moving and resizing rectangles, and listing what differs from the saved state. The functions
 * keep no state and return new values, so the caller decides what to apply.
 */
#include "app/layout.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"

namespace {

int saturated(long long base, long long delta)
{
    // Both fit in 64 bits many times over: base is an int, delta a step of the
    // mouse or the keys, clamped first so that the sum cannot overflow.
    const long long limit = 1LL << 40;
    return saturatingCast<int>(base + std::clamp(delta, -limit, limit));
}

// A length of 20 shrunk by 10 stops at 16; one of 10 shrunk by 3 stays 10, and grown by 3 becomes
// 13.
int resizedLength(int length, long long delta)
{
    const int grown = saturated(length, delta);
    if (grown >= kMinimumViewerSize)
        return grown;
    // Never below the minimum, and a smaller viewer does not grow by shrinking.
    return delta < 0 ? std::min(length, kMinimumViewerSize) : grown;
}

}  // namespace

PanelLayout layoutOf(const PanelConfig& config)
{
    PanelLayout l;
    l.windowLeft = config.window.left;
    l.windowTop = config.window.top;
    for (int i = 0; i < kInstrumentCount; ++i) {
        l.viewers[i] = config.instruments[i].main;
        l.zoom[i] = config.instruments[i].zoom;
    }
    return l;
}

double stepZoom(double zoom, int steps)
{
    double base = zoom > 0 && std::isfinite(zoom) ? zoom : 0.02;
    // At a limit the zoom comes back as it was given, not as the substituted base, so such a step
    // makes no change to save.
    if ((steps < 0 && base <= kMinimumZoom) || (steps > 0 && base >= kMaximumZoom) || steps == 0)
        return zoom;
    // 1.1025 stepped up once gives 1.157625, kept as 1.1576. The clamp on steps keeps the power
    // finite.
    const double stepped = base * std::pow(1.05, std::clamp(steps, -1000, 1000));
    const double rounded = std::round(stepped * 10000.0) / 10000.0;
    // Only the limit in the direction of travel applies: 150 stepped down becomes 142.8571 and
    // does not jump to 100.
    return steps > 0 ? std::min(rounded, kMaximumZoom) : std::max(rounded, kMinimumZoom);
}

ViewRect movedRect(const ViewRect& r, long long dx, long long dy)
{
    ViewRect m = r;
    m.left = saturated(r.left, dx);
    m.top = saturated(r.top, dy);
    return m;
}

// The left and top edges stay put, so the right and bottom edges move.
ViewRect resizedRect(const ViewRect& r, long long dw, long long dh)
{
    ViewRect m = r;
    m.width = resizedLength(r.width, dw);
    m.height = resizedLength(r.height, dh);
    return m;
}

std::vector<IniChange> layoutChanges(const PanelLayout& saved, const PanelLayout& current,
                                     const std::array<bool, kInstrumentCount>& shown, char decimalSeparator)
{
    std::vector<IniChange> changes;
    if (current.windowLeft != saved.windowLeft)
        changes.push_back({"MAIN", "POSX", formatIniInteger(current.windowLeft)});
    if (current.windowTop != saved.windowTop)
        changes.push_back({"MAIN", "POSY", formatIniInteger(current.windowTop)});
    for (int i = 0; i < kInstrumentCount; ++i) {
        // Hidden instruments are skipped even if their values differ.
        if (!shown[i])
            continue;
        const char* code = instrumentRow(i).code;
        const ViewRect& was = saved.viewers[i];
        const ViewRect& now = current.viewers[i];
        if (now.left != was.left)
            changes.push_back({code, "LEFT", formatIniInteger(now.left)});
        if (now.top != was.top)
            changes.push_back({code, "TOP", formatIniInteger(now.top)});
        if (now.width != was.width)
            changes.push_back({code, "WIDTH", formatIniInteger(now.width)});
        if (now.height != was.height)
            changes.push_back({code, "HEIGHT", formatIniInteger(now.height)});
        // Exact comparison is enough here, because a zoom nobody stepped is still the same copied
        // double.
        if (current.zoom[i] != saved.zoom[i])
            changes.push_back({code, "ZOOM", formatIniFloat(current.zoom[i], decimalSeparator)});
    }
    return changes;
}
