#include "instruments/attitude/deviation.h"

#include "iocp/panel_state.h"

void deviationStep(PanelState& s, std::span<const DeviationDisplay> displays)
{
    if (s.FLocalizerDeviation != s.FLastLocalizerDeviation) {
        const float x = float(double(s.FLocalizerDeviation) * kDeviationUnitsPerCount);
        for (const DeviationDisplay& d : displays)
            if (d.enabled && d.pointers.localizer)
                d.pointers.localizer->setPositionX(x);
        s.FLastLocalizerDeviation = s.FLocalizerDeviation;
    }
    if (s.FGlideslopeDeviation != s.FLastGlideslopeDeviation) {
        const float y = float(-(double(s.FGlideslopeDeviation) * kDeviationUnitsPerCount));
        for (const DeviationDisplay& d : displays)
            if (d.enabled && d.pointers.glideslope)
                d.pointers.glideslope->setPositionY(y);
        s.FLastGlideslopeDeviation = s.FGlideslopeDeviation;
    }
}
