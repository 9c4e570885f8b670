// The part of the panel's configuration that the user fits to the cockpit with
// the mouse: the window's place and each instrument's viewer and zoom. Free of
// Qt so it can be checked without a display.
#pragma once

#include <array>
#include <vector>

#include "app/config.h"
#include "app/ini_update.h"

struct PanelLayout {
    int windowLeft = 0, windowTop = 0;                 // MAIN POSX, POSY
    std::array<ViewRect, kInstrumentCount> viewers{};  // LEFT, TOP, WIDTH, HEIGHT
    std::array<double, kInstrumentCount> zoom{};       // ZOOM
    bool operator==(const PanelLayout&) const = default;
};

PanelLayout layoutOf(const PanelConfig& config);

// The smallest viewer the mouse and keys make.
constexpr int kMinimumViewerSize = 16;
// Zoom limits of a step: a step never crosses them (a zoom the file put outside
// them stays until a step goes back toward them).
constexpr double kMinimumZoom = 0.01, kMaximumZoom = 100.0;

// The zoom after a number of steps of 5 % each (up for positive steps, down for
// negative ones), rounded to four decimals so that the file holds a short
// number. A zoom not above 0, which draws as the focal length 1, steps from 0.02.
double stepZoom(double zoom, int steps);

// A rectangle moved or resized by a number of pixels, saturated at the limits
// of int; a size never goes below kMinimumViewerSize (nor grows a smaller one
// when it shrinks).
ViewRect movedRect(const ViewRect& r, long long dx, long long dy);
ViewRect resizedRect(const ViewRect& r, long long dw, long long dh);

// The INI changes that take a file from the saved layout to the current one:
// only the values that differ, for shown instruments, and POSX/POSY of MAIN.
// ZOOM is written with the given decimal separator.
std::vector<IniChange> layoutChanges(const PanelLayout& saved, const PanelLayout& current,
                                     const std::array<bool, kInstrumentCount>& shown, char decimalSeparator);
