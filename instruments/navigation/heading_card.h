// Heading card step of the render tick, shared by the RMI card and the EHSI rose.
#pragma once

#include <cstdint>

struct PanelState;
class RmiInstrument;
class EhsiInstrument;

// Heading must move this much (hundredths of a degree) to turn the cards.
inline constexpr std::int64_t kHeadingCardThreshold = 50;

// Runs every tick whatever viewer is enabled. When FHeading differs from
// FLastHeading by 50 or more (no wrap-around), turns the RMI card (only if
// rmiEnabled) and the EHSI rose (only if ehsiEnabled) counter-clockwise by
// FHeading / 100 degrees and stores FLastHeading, even when neither viewer is
// enabled. Null instruments are skipped.
void headingCardBlock(PanelState& s, RmiInstrument* rmi, bool rmiEnabled, EhsiInstrument* ehsi, bool ehsiEnabled);
