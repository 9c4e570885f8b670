// The steps of the render tick that several instruments share, run over the
// given instruments as the instrument set runs them: each instrument with
// whether it is shown; a null instrument hands the step null parts.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>

#include "instruments/attitude/deviation.h"
#include "instruments/instrument.h"
#include "instruments/navigation/heading_card.h"

namespace test_support {

using ShownInstrument = std::pair<Instrument*, bool>;

inline void runHeadingCardStep(PanelState& s, std::initializer_list<ShownInstrument> instruments)
{
    std::array<HeadingCard, 8> cards{};
    std::size_t n = 0;
    for (const auto& [instrument, shown] : instruments)
        cards.at(n++) = {instrument ? instrument->headingCard() : nullptr, shown};
    headingCardStep(s, std::span(cards.data(), n));
}

inline void runDeviationStep(PanelState& s, std::initializer_list<ShownInstrument> instruments)
{
    std::array<DeviationDisplay, 8> displays{};
    std::size_t n = 0;
    for (const auto& [instrument, shown] : instruments)
        displays.at(n++) = {instrument ? instrument->deviationPointers() : DeviationPointers{}, shown};
    deviationStep(s, std::span(displays.data(), n));
}

}  // namespace test_support
