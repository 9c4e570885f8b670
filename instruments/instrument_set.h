// The eight instruments of the panel and the render tick that moves them.
// Free of Qt widgets and OpenGL: the window places viewers on the scenes, the
// fault tests run the same tick without a display.
#pragma once

#include <array>
#include <memory>

#include "instruments/attitude/deviation.h"
#include "instruments/instrument.h"
#include "instruments/instrument_table.h"

struct PanelState;
class ClockInstrument;
class AirspeedInstrument;
class AltimeterInstrument;
class VsiInstrument;
class TasInstrument;
class RmiInstrument;
class EhsiInstrument;
class EadiInstrument;

class InstrumentSet {
public:
    // Builds every instrument's scene with the shared assets and prepares the
    // state for the first tick. Every instrument starts enabled.
    explicit InstrumentSet(InstrumentAssets& assets, PanelState& state);
    ~InstrumentSet();
    InstrumentSet(const InstrumentSet&) = delete;
    InstrumentSet& operator=(const InstrumentSet&) = delete;

    // The instrument of that InstrumentId; null outside the table.
    Instrument* instrument(int id) const;

    // Whether an instrument's main viewer is shown: its block runs only then.
    void setEnabled(int id, bool enabled) { enabled_.at(id) = enabled; }
    bool enabled(int id) const { return enabled_.at(id); }

    // The render tick: every block in its order, each instrument's block only
    // while its main viewer is enabled; the heading card and the deviation
    // blocks run every tick.
    void tick(PanelState& s);

    ClockInstrument& clock() const { return *clock_; }
    AirspeedInstrument& airspeed() const { return *airspeed_; }
    AltimeterInstrument& altimeter() const { return *altimeter_; }
    VsiInstrument& vsi() const { return *vsi_; }
    RmiInstrument& rmi() const { return *rmi_; }
    EadiInstrument& eadi() const { return *eadi_; }
    EhsiInstrument& ehsi() const { return *ehsi_; }
    TasInstrument& tas() const { return *tas_; }

private:
    std::unique_ptr<AirspeedInstrument> airspeed_;
    std::unique_ptr<ClockInstrument> clock_;
    std::unique_ptr<AltimeterInstrument> altimeter_;
    std::unique_ptr<VsiInstrument> vsi_;
    std::unique_ptr<RmiInstrument> rmi_;
    std::unique_ptr<EadiInstrument> eadi_;
    std::unique_ptr<EhsiInstrument> ehsi_;
    std::unique_ptr<TasInstrument> tas_;
    DeviationTargets deviationTargets_{};
    std::array<bool, kInstrumentCount> enabled_{};
};
