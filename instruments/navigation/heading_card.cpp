/*
 * Rolls the enabled compass cards to the heading once it has moved far enough.
 */
#include "instruments/navigation/heading_card.h"

#include "instruments/builders.h"
#include "iocp/panel_state.h"

void HeadingCardStep::tick(const PanelState& s, std::span<const HeadingCard> cards)
{
    if (!instruments::movedBy(s.FHeading, last_.heading, kHeadingCardThreshold))
        return;
    const float roll = float(double(s.FHeading) / 100.0);
    for (const HeadingCard& c : cards)
        if (c.enabled && c.card)
            c.card->setRollAngle(roll);
    // Skipped ticks leave this unchanged, so slow drift adds up: from 0, 30 is ignored, 60 turns
    // the cards.
    last_.heading = s.FHeading;
}
