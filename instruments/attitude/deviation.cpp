#include "instruments/attitude/deviation.h"

#include "iocp/panel_state.h"

void deviationBlock(PanelState& s, const DeviationTargets& t, bool eadiEnabled, bool ehsiEnabled)
{
    if (s.FLocalizerDeviation != s.FLastLocalizerDeviation) {
        const float x = float(double(s.FLocalizerDeviation) * kDeviationUnitsPerCount);
        if (ehsiEnabled && t.ehsiLocalizer)
            t.ehsiLocalizer->setPositionX(x);
        if (eadiEnabled && t.eadiLocalizer)
            t.eadiLocalizer->setPositionX(x);
        s.FLastLocalizerDeviation = s.FLocalizerDeviation;
    }
    if (s.FGlideslopeDeviation != s.FLastGlideslopeDeviation) {
        const float y = float(-(double(s.FGlideslopeDeviation) * kDeviationUnitsPerCount));
        if (eadiEnabled && t.eadiGlideslope)
            t.eadiGlideslope->setPositionY(y);
        if (ehsiEnabled && t.ehsiGlideslope)
            t.ehsiGlideslope->setPositionY(y);
        s.FLastGlideslopeDeviation = s.FGlideslopeDeviation;
    }
}
