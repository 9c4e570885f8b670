// Altimeter: a dial marked 0 to 9 with one needle turning once per 1000 feet,
// and four number drums (ten-thousands, thousands, hundreds and twenties of
// feet) seen through the window of the dial. Scene SceneALT.
#pragma once

#include <cstdint>

#include "instruments/instrument.h"

struct PanelState;

class AltimeterInstrument : public Instrument {
public:
    explicit AltimeterInstrument(InstrumentAssets& assets);

    // The altimeter's step of the render tick: moves needle and drums when
    // FAltitude differs from the last applied altitude, then records it.
    void tick(const PanelState& s) override;

    // The altitude needle and drums show, as last applied by the step.
    struct LastApplied {
        std::int32_t altitude = 0;
    };
    const LastApplied& lastApplied() const { return last_; }

    // Rolls a drum to the target turn angle (whole degrees) in steps of 18°,
    // having the main viewer draw at once after every one (setDrawNow), then
    // sets the target itself.
    void turnDrum(scene::Cylinder* drum, float target);

    // Destroys SombraAgujaALT (SHADOWS=0).
    void removeShadows() override;

    // Turn angle at which a drum shows its cell n (counted backward for a
    // negative n, wrapping after 10): 162 − 36 × n. Exposed for the tests.
    static constexpr std::int32_t kDrumZeroAngle = 162;
    static constexpr std::int32_t kDegreesPerCell = 36;
    static constexpr std::int32_t kDrumStep = 18;

    // Turn-angle targets of the four drums and the needle angle for an
    // altitude, as the step computes them.
    struct Targets {
        std::int32_t tenThousands, thousands, hundreds, twenties;
        float needle;  // clockwise degrees from 12 o'clock (may be negative)
    };
    static Targets targetsFor(std::int32_t altitude);

    // Objects the step moves, with their names in the scene.
    scene::Cylinder* twentiesDrum() const { return twentiesDrum_; }          // VeintenasALT
    scene::Light* light() const { return light_; }                           // LuzALT
    scene::Disk* dial() const { return dial_; }                              // EsferaALT
    scene::Dummy* needle() const { return needle_; }                         // DummyAgujaALT
    scene::Cylinder* hundredsDrum() const { return hundredsDrum_; }          // CentenasALT
    scene::Cylinder* thousandsDrum() const { return thousandsDrum_; }        // MilesALT
    scene::Cylinder* tenThousandsDrum() const { return tenThousandsDrum_; }  // DiezMilALT
    scene::ShadowPlane* needleShadow() const { return needleShadow_; }       // SombraAgujaALT, or null
    scene::Disk* bezel() const { return bezel_; }                            // MarcoExteriorALT

private:
    scene::Cylinder* twentiesDrum_ = nullptr;
    scene::Light* light_ = nullptr;
    scene::Disk* dial_ = nullptr;
    scene::Dummy* needle_ = nullptr;
    scene::Cylinder* hundredsDrum_ = nullptr;
    scene::Cylinder* thousandsDrum_ = nullptr;
    scene::Cylinder* tenThousandsDrum_ = nullptr;
    scene::ShadowPlane* needleShadow_ = nullptr;
    scene::Disk* bezel_ = nullptr;
    LastApplied last_;
};
