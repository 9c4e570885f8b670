// Airspeed indicator: one needle over a non-uniform 60–400 kt dial, a fixed
// red-striped maximum-speed needle, a fixed speed bug and their shadows.
#pragma once

#include <cstdint>

#include "instruments/instrument.h"

struct PanelState;

// The airspeed scale: v in hundredths of a knot to the needle's dial angle in
// degrees, clockwise from 12 o'clock. Inline so that the dial picture's
// generator places its marks with the very same numbers.
inline double airspeedAngle(std::int32_t v)
{
    const double x = v;
    if (v < 0)
        return 0;
    if (v <= 6000)
        return x * 6.5 / 6000;
    if (v <= 7000)
        return 7 * (x - 6000) / 1000 + 6.5;
    if (v <= 8000)
        return 14 * (x - 7000) / 1000 + 13.5;
    if (v <= 10000)
        return (x - 8000) * 27.5 / 2000 + 27.0;  // steps back by 0.48625° past 80 kt
    if (v <= 12000)
        return (x - 10000) * 27.5 / 2000 + 54.5;
    if (v <= 16000)
        return 56 * (x - 12000) / 4000 + 82;
    if (v <= 20000)
        return (x - 16000) * 56.5 / 4000 + 138;
    if (v <= 25000)
        return 69 * (x - 20000) / 5000 + 194.5;
    if (v <= 40000)
        return (x - 25000) * 62.5 / 15000 + 263.5;
    if (v <= 100000)
        return 24 * (x - 40000) / 60000 + 326;
    return 350;
}

class AirspeedInstrument : public Instrument {
public:
    explicit AirspeedInstrument(InstrumentAssets& assets);

    // The airspeed's step of the render tick: moves the needle when FAirspeed
    // has changed by at least half a knot (50) since the last applied value.
    void tick(const PanelState& s) override;

    // The value the needle shows, as last applied by the step.
    struct LastApplied {
        std::int32_t airspeed = 0;
    };
    const LastApplied& lastApplied() const { return last_; }
    // Starts the next tick from other last-applied values (tests).
    void setLastApplied(const LastApplied& last) { last_ = last; }

    // SHADOWS=0: hub, needle (both) and maximum-speed shadows go; the bug's stays.
    void removeShadows() override;

    scene::Dummy* needle() const { return needle_; }

private:
    static void addDialMaterial(scene::MaterialLibrary& materials);
    scene::Polygon* addNeedle();
    scene::Polygon* addLimitNeedle();
    scene::Disk* addHub();
    scene::Disk* addDialFace();
    void addSpeedBug(scene::Light* lamp);
    void addBezel();

    scene::Dummy* needle_ = nullptr;
    LastApplied last_;
};
