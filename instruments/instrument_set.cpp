#include "instruments/instrument_set.h"

#include <cstddef>
#include <span>

#include "instruments/attitude/deviation.h"
#include "instruments/navigation/heading_card.h"

InstrumentSet::InstrumentSet(InstrumentAssets& assets, PanelState& state) : tickOrder_(tickOrder())
{
    for (int i = 0; i < kInstrumentCount; ++i)
        instruments_[i] = instrumentRow(i).make(assets);
    for (const auto& instrument : instruments_)
        instrument->initLastApplied(state);
    enabled_.fill(true);
}

InstrumentSet::~InstrumentSet() = default;

Instrument* InstrumentSet::instrument(int id) const
{
    if (id < 0 || id >= kInstrumentCount)
        return nullptr;
    return instruments_[id].get();
}

void InstrumentSet::tick(PanelState& s)
{
    for (const TickStep& step : tickOrder_) {
        switch (step.kind) {
        case TickStep::Kind::Instrument:
            if (enabled_[step.instrument])
                instruments_[step.instrument]->tick(s);
            break;
        case TickStep::Kind::HeadingCard:
            headingCardStep(s);
            break;
        case TickStep::Kind::Deviation:
            deviationStep(s);
            break;
        }
    }
}

void InstrumentSet::headingCardStep(PanelState& s) const
{
    std::array<HeadingCard, kInstrumentCount> cards{};
    std::size_t n = 0;
    for (int i = 0; i < kInstrumentCount; ++i)
        if (scene::Object* card = instruments_[i]->headingCard())
            cards[n++] = {card, enabled_[i]};
    ::headingCardStep(s, std::span(cards.data(), n));
}

void InstrumentSet::deviationStep(PanelState& s) const
{
    std::array<DeviationDisplay, kInstrumentCount> displays{};
    std::size_t n = 0;
    for (int i = 0; i < kInstrumentCount; ++i) {
        const DeviationPointers pointers = instruments_[i]->deviationPointers();
        if (pointers.localizer || pointers.glideslope)
            displays[n++] = {pointers, enabled_[i]};
    }
    ::deviationStep(s, std::span(displays.data(), n));
}
