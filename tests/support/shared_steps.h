// The steps of the render tick that several instruments share, run over the
// given instruments as the instrument set runs them: each instrument with
// whether it is shown; a null instrument hands the step null parts. The step
// keeps its last-applied values from one run to the next.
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

inline void runHeadingCardStep(HeadingCardStep& step, const PanelState& s,
                               std::initializer_list<ShownInstrument> instruments)
{
    std::array<HeadingCard, 8> cards{};
    std::size_t n = 0;
    for (const auto& [instrument, shown] : instruments)
        cards.at(n++) = {instrument ? instrument->headingCard() : nullptr, shown};
    step.tick(s, std::span(cards.data(), n));
}

inline void runDeviationStep(DeviationStep& step, const PanelState& s,
                             std::initializer_list<ShownInstrument> instruments)
{
    std::array<DeviationDisplay, 8> displays{};
    std::size_t n = 0;
    for (const auto& [instrument, shown] : instruments)
        displays.at(n++) = {instrument ? instrument->deviationPointers() : DeviationPointers{}, shown};
    step.tick(s, std::span(displays.data(), n));
}

}  // namespace test_support
