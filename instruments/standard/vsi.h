// Vertical speed indicator: zero at 9 o'clock, climb on the upper half and
// descent on the lower half, one white needle.
#pragma once

#include <cmath>
#include <cstdint>

#include "instruments/instrument.h"

struct PanelState;

// Received vertical speed (1/25600 m/s) to hundredths of a foot per minute,
// without sign: the product by 60 wraps in 32 bits, the rest is real arithmetic
// truncated toward zero. Inline so the dial generator shares it.
inline std::int32_t verticalSpeedHundredthsFpm(std::int32_t v)
{
    const auto perMinute = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 60u);
    const double w = std::trunc(double(perMinute) * 3.280839598 / 256.0);
    return static_cast<std::int32_t>(std::fabs(w));  // at most about 2.75e7
}

// The vertical speed scale: w in hundredths of a foot per minute to the
// needle's angle in degrees from 9 o'clock (same on both halves).
inline double verticalSpeedAngle(std::int32_t w)
{
    const double x = w;
    if (w <= 0)
        return 0;
    if (w <= 100000)
        return 70 * x / 100000;
    if (w <= 200000)
        return 40 * (x - 100000) / 100000 + 70;
    if (w <= 400000)
        return 35 * (x - 200000) / 200000 + 110;
    if (w <= 500000)
        return 15 * (x - 400000) / 100000 + 145;
    if (w <= 600000)
        return 10 * (x - 500000) / 100000 + 160;
    if (w <= 700000)
        return 5 * (x - 600000) / 100000 + 170;
    return 175;
}

class VsiInstrument : public Instrument {
public:
    explicit VsiInstrument(InstrumentAssets& assets);

    // The vertical speed's step of the render tick: moves the needle when
    // FVerticalSpeed has changed by at least 100 since the last applied value.
    void tick(const PanelState& s) override;

    // The value the needle shows, as last applied by the step.
    struct LastApplied {
        std::int32_t verticalSpeed = 0;
    };
    const LastApplied& lastApplied() const { return last_; }
    // Starts the next tick from other last-applied values (tests).
    void setLastApplied(const LastApplied& last) { last_ = last; }

    scene::Dummy* needle() const { return needle_; }

private:
    scene::Dummy* needle_ = nullptr;
    LastApplied last_;
};
