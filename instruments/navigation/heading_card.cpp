#include "instruments/navigation/heading_card.h"

#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "iocp/panel_state.h"

void HeadingCardBlock(PanelState& s, RmiInstrument* rmi, bool rmiEnabled,
                      EhsiInstrument* ehsi, bool ehsiEnabled)
{
    std::int64_t diff = std::int64_t(s.FHeading) - std::int64_t(s.FLastHeading);
    if (diff < 0)
        diff = -diff;
    if (diff < kHeadingCardThreshold)
        return;
    const float roll = float(double(s.FHeading) / 100.0);
    if (rmiEnabled && rmi)
        rmi->card->setRollAngle(roll);
    if (ehsiEnabled && ehsi)
        ehsi->rose->setRollAngle(roll);
    s.FLastHeading = s.FHeading;
}
