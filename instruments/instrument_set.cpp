#include "instruments/instrument_set.h"

#include "instruments/attitude/eadi.h"
#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/heading_card.h"
#include "instruments/navigation/rmi.h"
#include "instruments/standard/airspeed.h"
#include "instruments/standard/altimeter.h"
#include "instruments/standard/clock.h"
#include "instruments/standard/tas.h"
#include "instruments/standard/vsi.h"

InstrumentSet::InstrumentSet(InstrumentAssets& assets, PanelState& state)
{
    // Built in the order of the design, which is the order fonts are first asked for.
    airspeed_ = std::make_unique<AirspeedInstrument>(assets);
    clock_ = std::make_unique<ClockInstrument>(assets);
    altimeter_ = std::make_unique<AltimeterInstrument>(assets);
    vsi_ = std::make_unique<VsiInstrument>(assets);
    rmi_ = std::make_unique<RmiInstrument>(assets);
    eadi_ = std::make_unique<EadiInstrument>(assets);
    ehsi_ = std::make_unique<EhsiInstrument>(assets);
    tas_ = std::make_unique<TasInstrument>(assets);
    rmi_->initState(state);
    deviationTargets_ = DeviationTargets{ehsi_->localizerBar(), ehsi_->glideslopePointer(), eadi_->localizerPointer(),
                                         eadi_->glideslopePointer()};
    enabled_.fill(true);
}

InstrumentSet::~InstrumentSet() = default;

Instrument* InstrumentSet::instrument(int id) const
{
    switch (id) {
    case kIAS:
        return airspeed_.get();
    case kCLK:
        return clock_.get();
    case kALT:
        return altimeter_.get();
    case kVSI:
        return vsi_.get();
    case kRMI:
        return rmi_.get();
    case kEADI:
        return eadi_.get();
    case kEHSI:
        return ehsi_.get();
    case kTAS:
        return tas_.get();
    default:
        return nullptr;
    }
}

void InstrumentSet::tick(PanelState& s)
{
    if (enabled_[kCLK])
        clock_->tick(s);
    if (enabled_[kEADI])
        eadi_->tick(s);
    if (enabled_[kIAS])
        airspeed_->tick(s);
    if (enabled_[kALT])
        altimeter_->tick(s);
    if (enabled_[kVSI])
        vsi_->tick(s);
    if (enabled_[kRMI])
        rmi_->tickNeedles(s);
    headingCardBlock(s, rmi_.get(), enabled_[kRMI], ehsi_.get(), enabled_[kEHSI]);
    if (enabled_[kEHSI])
        ehsi_->tick(s);
    deviationBlock(s, deviationTargets_, enabled_[kEADI], enabled_[kEHSI]);
    if (enabled_[kTAS])
        tas_->tick(s);
}
