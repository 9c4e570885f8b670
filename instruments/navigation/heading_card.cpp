#include "instruments/navigation/heading_card.h"

#include "instruments/builders.h"
#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "iocp/panel_state.h"

void headingCardBlock(PanelState& s, RmiInstrument* rmi, bool rmiEnabled, EhsiInstrument* ehsi, bool ehsiEnabled)
{
    if (!instruments::movedBy(s.FHeading, s.FLastHeading, kHeadingCardThreshold))
        return;
    const float roll = float(double(s.FHeading) / 100.0);
    if (rmiEnabled && rmi)
        rmi->card()->setRollAngle(roll);
    if (ehsiEnabled && ehsi)
        ehsi->rose()->setRollAngle(roll);
    s.FLastHeading = s.FHeading;
}
