// TAS and TAT read-out: total air temperature on the left, true airspeed in
// knots on the right, orange seven-segment digits on black. Scene SceneTAS.
#pragma once

#include <cstdint>

#include "instruments/instrument.h"

struct PanelState;

class TasInstrument : public Instrument {
public:
    explicit TasInstrument(InstrumentAssets& assets);

    // The read-outs' step of the render tick: shows a changed total air
    // temperature, computes the true airspeed and shows it when it changed.
    void tick(const PanelState& s) override;

    // The values the read-outs show, as last applied by the step.
    struct LastApplied {
        std::int32_t totalTemp = 0;
        std::int32_t trueAirspeed = 0;
    };
    const LastApplied& lastApplied() const { return last_; }
    // The true airspeed the last tick computed from FMach and FOutsideTemp.
    std::int32_t computedTrueAirspeed() const { return computedTrueAirspeed_; }

    // True airspeed in whole knots from Mach × 1000 and the outside air
    // temperature in °C × 10000, rounded to nearest with ties to even.
    static std::int32_t trueAirspeed(std::int32_t mach, std::int32_t outsideTemp);

    // Nearest integer, halves to the even neighbour (whatever the
    // floating-point environment); NaN gives 0, values beyond the 32-bit
    // range give its ends.
    static std::int32_t roundHalfEven(double v);

    // The read-outs, with their names in the scene.
    scene::Dummy* readouts() const { return readouts_; }                             // DummyTAS
    scene::FlatText* trueAirspeedText() const { return trueAirspeedText_; }          // TextoTAS
    scene::FlatText* totalTemperatureText() const { return totalTemperatureText_; }  // TextoTAT

private:
    scene::Dummy* readouts_ = nullptr;
    scene::FlatText* trueAirspeedText_ = nullptr;
    scene::FlatText* totalTemperatureText_ = nullptr;
    LastApplied last_;
    std::int32_t computedTrueAirspeed_ = 0;
};
