#include "instruments/navigation/heading_card.h"

#include "instruments/builders.h"
#include "iocp/panel_state.h"

void headingCardStep(PanelState& s, std::span<const HeadingCard> cards)
{
    if (!instruments::movedBy(s.FHeading, s.FLastHeading, kHeadingCardThreshold))
        return;
    const float roll = float(double(s.FHeading) / 100.0);
    for (const HeadingCard& c : cards)
        if (c.enabled && c.card)
            c.card->setRollAngle(roll);
    s.FLastHeading = s.FHeading;
}
