// Localizer and glideslope deviation step of the render tick, shared by every
// instrument that shows deviation pointers (the EADI, the EHSI): one change
// test and one last-applied value per deviation move the pointers of all of
// them.
#pragma once

#include <cstdint>
#include <span>

#include "instruments/instrument.h"

struct PanelState;

// An instrument's deviation pointers and whether it is shown.
struct DeviationDisplay {
    DeviationPointers pointers;
    bool enabled = false;
};

// World units a pointer moves per deviation unit: 100 units move it 1.07.
constexpr double kDeviationUnitsPerCount = 1.07 / 100.0;

class DeviationStep {
public:
    // Runs every tick, whatever instrument is shown. Any change of a deviation
    // moves the pointers of the enabled displays (a positive localizer
    // deviation to the right, a positive glideslope deviation down; no limit)
    // and records the value as applied whichever displays are enabled. Null
    // pointers are skipped.
    void tick(const PanelState& s, std::span<const DeviationDisplay> displays);

    // The deviations the pointers show, as last applied.
    struct LastApplied {
        std::int32_t localizer = 0;
        std::int32_t glideslope = 0;
    };
    const LastApplied& lastApplied() const { return last_; }

private:
    LastApplied last_;
};
