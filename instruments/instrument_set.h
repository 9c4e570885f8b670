// The panel's instruments, built from the instrument table, and the render
// tick that moves them. Free of Qt widgets and OpenGL: the window places
// viewers on the scenes, the fault tests run the same tick without a display.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "instruments/attitude/deviation.h"
#include "instruments/instrument.h"
#include "instruments/instrument_table.h"
#include "instruments/navigation/heading_card.h"

struct PanelState;

class InstrumentSet {
public:
    // Builds every row's instrument with the shared assets, in table order,
    // and sets their last-applied values to what the scenes show. Every
    // instrument starts enabled.
    explicit InstrumentSet(InstrumentAssets& assets);
    ~InstrumentSet();
    InstrumentSet(const InstrumentSet&) = delete;
    InstrumentSet& operator=(const InstrumentSet&) = delete;

    // The instrument of that InstrumentId; null outside the table.
    Instrument* instrument(int id) const;

    // Whether an instrument is shown: its own step runs only then.
    void setEnabled(int id, bool enabled) { enabled_.at(id) = enabled; }
    bool enabled(int id) const { return enabled_.at(id); }

    // The render tick: every step in the table's tick order, each instrument's
    // own only while it is enabled; the shared steps (heading card, deviation)
    // run every tick and move the parts of the enabled instruments.
    void tick(const PanelState& s);

    // The shared steps, with the values they last applied.
    const HeadingCardStep& headingCardStep() const { return headingCard_; }
    const DeviationStep& deviationStep() const { return deviation_; }

    // The last-applied values that the measurement build prints with every
    // frame (app/panel_window.cpp, read by bench/panel/run.sh).
    struct TracedValues {
        std::int32_t airspeed, altitude, heading, seconds;
    };
    TracedValues tracedValues() const;

private:
    void runHeadingCardStep(const PanelState& s);
    void runDeviationStep(const PanelState& s);

    std::array<std::unique_ptr<Instrument>, kInstrumentCount> instruments_;
    std::array<bool, kInstrumentCount> enabled_{};
    std::vector<TickStep> tickOrder_;
    HeadingCardStep headingCard_;
    DeviationStep deviation_;
};
