/*
 * Turns each changed deviation into a pointer offset, localizer along X and glideslope along Y,
 * for all enabled displays.
 */
#include "instruments/attitude/deviation.h"

#include "iocp/panel_state.h"

void DeviationStep::tick(const PanelState& s, std::span<const DeviationDisplay> displays)
{
    // The last value starts at 0, so a first deviation of 0 moves nothing.
    if (s.FLocalizerDeviation != last_.localizer) {
        const float x = float(double(s.FLocalizerDeviation) * kDeviationUnitsPerCount);
        for (const DeviationDisplay& d : displays)
            if (d.enabled && d.pointers.localizer)
                d.pointers.localizer->setPositionX(x);
        last_.localizer = s.FLocalizerDeviation;
    }
    if (s.FGlideslopeDeviation != last_.glideslope) {
        // Negated as a double, so the lowest 32-bit value cannot overflow; 50 gives -0.535.
        const float y = float(-(double(s.FGlideslopeDeviation) * kDeviationUnitsPerCount));
        for (const DeviationDisplay& d : displays)
            if (d.enabled && d.pointers.glideslope)
                d.pointers.glideslope->setPositionY(y);
        last_.glideslope = s.FGlideslopeDeviation;
    }
}
