// The panel's instruments, built from the instrument table, and the render
// tick that moves them. Free of Qt widgets and OpenGL: the window places
// viewers on the scenes, the fault tests run the same tick without a display.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "instruments/instrument.h"
#include "instruments/instrument_table.h"

struct PanelState;

class InstrumentSet {
public:
    // Builds every row's instrument with the shared assets, in table order,
    // and sets the last-applied values of the state to what the scenes show.
    // Every instrument starts enabled.
    InstrumentSet(InstrumentAssets& assets, PanelState& state);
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
    void tick(PanelState& s);

private:
    void headingCardStep(PanelState& s) const;
    void deviationStep(PanelState& s) const;

    std::array<std::unique_ptr<Instrument>, kInstrumentCount> instruments_;
    std::array<bool, kInstrumentCount> enabled_{};
    std::vector<TickStep> tickOrder_;
};
