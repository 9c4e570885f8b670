// Localizer and glideslope deviation step, shared by the EHSI and the EADI: one
// change test and one last-applied value per deviation move the pointers of
// both displays.
#pragma once

#include "scene/model.h"

struct PanelState;

struct DeviationTargets {
    scene::Object* ehsiLocalizer = nullptr;   // CentroFlechaVOR1 (EHSI deviation bar)
    scene::Object* ehsiGlideslope = nullptr;  // CuboILSEHSI (EHSI glideslope pointer)
    scene::Object* eadiLocalizer = nullptr;   // ILSHorizontal (EADI localizer pointer)
    scene::Object* eadiGlideslope = nullptr;  // CuboILSVertical (EADI glideslope pointer)
};

// World units a pointer moves per deviation unit: 100 units move it 1.07.
constexpr double kDeviationUnitsPerCount = 1.07 / 100.0;

// Runs every tick, whatever the viewers. Any change of a deviation moves the
// pointers of the displays whose main viewer is enabled (a positive localizer
// deviation to the right, a positive glideslope deviation down; no limit) and
// stores the value as last applied whichever viewers are enabled. Null targets
// are skipped.
void deviationBlock(PanelState& s, const DeviationTargets& targets, bool eadiEnabled, bool ehsiEnabled);
