// Analogue panel clock: hour, minute and second hands over a printed dial, a
// chronograph hand that stays at 12, and the shadows of the hands.
#pragma once

#include <cstdint>

#include "instruments/instrument.h"

struct PanelState;

class ClockInstrument : public Instrument {
public:
    explicit ClockInstrument(InstrumentAssets& assets);

    // The clock's step of the render tick: on any change of FSeconds turns the
    // second hand, and the minute and hour hands in whole degrees.
    void tick(const PanelState& s) override;

    // The second the hands show, as last applied by the step.
    struct LastApplied {
        std::int32_t seconds = 0;
    };
    const LastApplied& lastApplied() const { return last_; }
    // Starts the next tick from other last-applied values (tests).
    void setLastApplied(const LastApplied& last) { last_ = last; }

    // SHADOWS=0: only the minute hand's shadow goes.
    void removeShadows() override;

    scene::Dummy* hourHand() const { return hourHand_; }
    scene::Dummy* minuteHand() const { return minuteHand_; }
    scene::Dummy* secondHand() const { return secondHand_; }
    scene::Dummy* chronoHand() const { return chronoHand_; }

private:
    void addDial();
    void addHourHand();
    void addMinuteHand(scene::Light* lamp);
    void addSecondHand(scene::Light* lamp);
    void addChronographHand(scene::Light* lamp);

    scene::Dummy* hourHand_ = nullptr;
    scene::Dummy* minuteHand_ = nullptr;
    scene::Dummy* secondHand_ = nullptr;
    scene::Dummy* chronoHand_ = nullptr;
    LastApplied last_;
};
