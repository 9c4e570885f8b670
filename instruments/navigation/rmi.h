// Radio magnetic indicator: compass card turned by the heading inside a fixed
// bezel, and two bearing needles that are either mounted on the card or parked
// across the fixed dial.
#pragma once

#include <array>
#include <cstdint>

#include "instruments/instrument.h"
#include "iocp/panel_state.h"

class RmiInstrument : public Instrument {
public:
    explicit RmiInstrument(InstrumentAssets& assets);

    // Park values: the bearings whose rolls are the parked rolls (90 and −90).
    static constexpr std::int32_t kNeedle1ParkValue = -1638400;
    static constexpr std::int32_t kNeedle2ParkValue = 1638400;
    static constexpr float kNeedle1ParkedRoll = 90;
    static constexpr float kNeedle2ParkedRoll = -90;
    // A bearing must move this much (about 0.55°) to turn its needle.
    static constexpr std::int64_t kBearingThreshold = 10000;

    // The needles stand parked as built: the last-applied bearings are the
    // park values.
    void initLastApplied() override;

    // The RMI's step of the render tick, its needles: mounting of needle 1, of
    // needle 2, bearing of needle 1, of needle 2. The card is turned by the
    // heading card step (heading_card.h).
    void tick(const PanelState& s) override;

    // The bearings the needles show, as last applied by the step (a park
    // value once a needle is parked).
    struct LastApplied {
        std::int32_t needle1Bearing = 0;
        std::int32_t needle2Bearing = 0;
    };
    const LastApplied& lastApplied() const { return last_; }

    // The compass card, for the heading card step.
    scene::Object* headingCard() const override { return card_; }

    // Destroys needle 1's two shadow planes (SHADOWS=0).
    void removeShadows() override;

    // Needle roll in degrees for a bearing (3276800 units = half a turn).
    static float bearingRoll(std::int32_t bearing);

    // Objects the steps move, with their names in the scene.
    scene::Dummy* card() const { return card_; }        // DummyEsferaRMI
    scene::Dummy* needle1() const { return needle1_; }  // DummyAguja1RMI
    scene::Dummy* needle2() const { return needle2_; }  // DummyAguja2RMI
    scene::Light* light() const { return light_; }      // LuzRMI
    // Needle 1's shadows, SombraAguja1RMI low on the card and SombraAguja1RMI2
    // over needle 2 (null once removed).
    scene::ShadowPlane* needle1Shadow() const { return needle1Shadow_; }
    scene::ShadowPlane* needle1UpperShadow() const { return needle1UpperShadow_; }

private:
    struct Needle {
        scene::Dummy* frame;
        bool PanelState::*active;
        std::int32_t PanelState::*bearing;
        std::int32_t LastApplied::*lastBearing;
        std::array<bool, 8> PanelState::*parkBits;  // park flag: first element
        float parkedRoll;
        std::int32_t parkValue;
    };
    void addNeedle2();
    void addNeedle1();
    void addCard();
    void addLightAndShadows();
    void addBezel();
    void addIndexMarks();
    void addSourceLabels(const scene::BitmapFont* font);

    void mount(const Needle& n, const PanelState& s);
    void turn(const Needle& n, const PanelState& s);
    Needle needle(int index) const;

    scene::Dummy* card_ = nullptr;
    scene::Dummy* needle1_ = nullptr;
    scene::Dummy* needle2_ = nullptr;
    scene::Light* light_ = nullptr;
    scene::ShadowPlane* needle1Shadow_ = nullptr;
    scene::ShadowPlane* needle1UpperShadow_ = nullptr;
    LastApplied last_;
};
