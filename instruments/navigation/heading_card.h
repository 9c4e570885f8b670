// Heading card step of the render tick, shared by every instrument that shows
// a card turned by the heading (the RMI's card, the EHSI's rose): one change
// test and one last-applied heading for all of them.
#pragma once

#include <cstdint>
#include <span>

#include "scene/model.h"

struct PanelState;

// Heading must move this much (hundredths of a degree) to turn the cards.
inline constexpr std::int64_t kHeadingCardThreshold = 50;

// A card and whether its instrument is shown.
struct HeadingCard {
    scene::Object* card = nullptr;
    bool enabled = false;
};

class HeadingCardStep {
public:
    // Runs every tick whatever instrument is shown. When FHeading differs from
    // the last applied heading by 50 or more (no wrap-around), turns every
    // enabled card counter-clockwise by FHeading / 100 degrees and records
    // FHeading as applied, even when no card is enabled. Null cards are
    // skipped.
    void tick(const PanelState& s, std::span<const HeadingCard> cards);

    // The heading the cards show, as last applied.
    struct LastApplied {
        std::int32_t heading = 0;
    };
    const LastApplied& lastApplied() const { return last_; }

private:
    LastApplied last_;
};
