/*
 * Builds one instrument per table row and moves them all from a single PanelState per tick. The
 * constructor fixes the step order once; each tick walks it, running an instrument's own step or
 * gathering parts from the whole set for a shared one. A cleared enabled flag skips an
 * instrument's own step, but for the shared steps it is only passed along with the part.
 */
#include "instruments/instrument_set.h"

#include <cstddef>
#include <span>

#include "instruments/standard/airspeed.h"
#include "instruments/standard/altimeter.h"
#include "instruments/standard/clock.h"

InstrumentSet::InstrumentSet(InstrumentAssets& assets) : tickOrder_(tickOrder())
{
    for (int i = 0; i < kInstrumentCount; ++i)
        instruments_[i] = instrumentRow(i).make(assets);
    for (const auto& instrument : instruments_)
        instrument->initLastApplied();
    enabled_.fill(true);
}

InstrumentSet::~InstrumentSet() = default;

Instrument* InstrumentSet::instrument(int id) const
{
    if (id < 0 || id >= kInstrumentCount)
        return nullptr;
    return instruments_[id].get();
}

void InstrumentSet::tick(const PanelState& s)
{
    for (const TickStep& step : tickOrder_) {
        switch (step.kind) {
        case TickStep::Kind::Instrument:
            // A skipped instrument keeps its last-applied values, so its first tick after being
            // enabled again compares against those.
            if (enabled_[step.instrument])
                instruments_[step.instrument]->tick(s);
            break;
        case TickStep::Kind::HeadingCard:
            runHeadingCardStep(s);
            break;
        case TickStep::Kind::Deviation:
            runDeviationStep(s);
            break;
        }
    }
}

void InstrumentSet::runHeadingCardStep(const PanelState& s)
{
    // Room for one card per instrument, so n cannot pass the end; the span covers just the n
    // filled entries, disabled instruments' cards included.
    std::array<HeadingCard, kInstrumentCount> cards{};
    std::size_t n = 0;
    for (int i = 0; i < kInstrumentCount; ++i)
        if (scene::Object* card = instruments_[i]->headingCard())
            cards[n++] = {card, enabled_[i]};
    headingCard_.tick(s, std::span(cards.data(), n));
}

void InstrumentSet::runDeviationStep(const PanelState& s)
{
    std::array<DeviationDisplay, kInstrumentCount> displays{};
    std::size_t n = 0;
    for (int i = 0; i < kInstrumentCount; ++i) {
        const DeviationPointers pointers = instruments_[i]->deviationPointers();
        // One pointer is enough for an entry, so the step can receive a display whose other
        // pointer is null.
        if (pointers.localizer || pointers.glideslope)
            displays[n++] = {pointers, enabled_[i]};
    }
    deviation_.tick(s, std::span(displays.data(), n));
}

InstrumentSet::TracedValues InstrumentSet::tracedValues() const
{
    // Throws std::bad_cast should a row build another class.
    return {dynamic_cast<const AirspeedInstrument&>(*instruments_[kIAS]).lastApplied().airspeed,
            dynamic_cast<const AltimeterInstrument&>(*instruments_[kALT]).lastApplied().altitude,
            headingCard_.lastApplied().heading,
            dynamic_cast<const ClockInstrument&>(*instruments_[kCLK]).lastApplied().seconds};
}
