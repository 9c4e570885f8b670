// Electronic attitude director indicator: attitude picture turned by bank and
// slid by pitch behind the fixed aircraft symbol, bank and speed scales, flight
// director bars, ILS deviation scales, decision height and radio altitude
// read-outs and the runway symbol.
#pragma once

#include <cstdint>

#include "instruments/instrument.h"
#include "scene/model.h"

struct PanelState;

class EadiInstrument : public Instrument {
public:
    explicit EadiInstrument(InstrumentAssets& assets);

    // The EADI's step of the render tick: decision height group and value,
    // flight director bars, bank, pitch, ILS scales, flight director and
    // validity flags, radio altitude. The ILS pointers are moved by the
    // deviation step (attitude/deviation.h).
    void tick(const PanelState& s) override;

    // The values the step last applied to the scene: the attitude, the flight
    // director's errors against it, the decision height and the radio altitude.
    struct LastApplied {
        std::int32_t bank = 0;
        std::int32_t pitch = 0;
        std::int32_t fdBankError = 0;
        std::int32_t fdPitchError = 0;
        std::int32_t decisionHeight = 0;
        std::int32_t radioAltitude = 0;
    };
    const LastApplied& lastApplied() const { return last_; }

    // The ILS pointers, for the deviation step.
    DeviationPointers deviationPointers() const override { return {localizerPointer_, glideslopePointer_}; }
    scene::Object* localizerPointer() const { return localizerPointer_; }    // ILSHorizontal
    scene::Object* glideslopePointer() const { return glideslopePointer_; }  // CuboILSVertical

    // Objects moved or switched by the step, with their names in the scene.
    scene::Dummy* dialFace() const { return dialFace_; }                           // DummyFondoEADI
    scene::Dummy* horizon() const { return horizon_; }                             // DummyHorizonteEADI
    scene::Dummy* pitchFrame() const { return pitchFrame_; }                       // DummyHorizonteEADI2
    scene::Plane* picture() const { return picture_; }                             // Horizonte
    scene::Lines* horizonLine() const { return horizonLine_; }                     // LineaHorizonte
    scene::Polygon* rollMarker() const { return rollMarker_; }                     // RollMarker
    scene::Dummy* flightDirector() const { return flightDirector_; }               // DummyFlightDirector
    scene::Lines* fdHorizontal() const { return fdHorizontal_; }                   // FDHorizontal
    scene::Lines* fdVertical() const { return fdVertical_; }                       // FDVertical
    scene::Dummy* ilsVertical() const { return glideslopeScale_; }                 // DummyILSVertical
    scene::Dummy* ilsHorizontal() const { return localizerScale_; }                // DummyILSHorizontal
    scene::Dummy* glideslopeCross() const { return glideslopeFailureCross_; }      // TachaILSVertical
    scene::Dummy* localizerCross() const { return localizerFailureCross_; }        // TachaILSHorizontal
    scene::Dummy* radioAltitudeGroup() const { return radioAltitudeGroup_; }       // AltitudRadar
    scene::FlatText* radioAltitudeText() const { return radioAltitudeText_; }      // RadioAltitud
    scene::Dummy* decisionHeightGroup() const { return decisionHeightGroup_; }     // DecisionHeight
    scene::Lines* decisionHeightBox() const { return decisionHeightBox_; }         // CuadroDHWarning
    scene::FlatText* decisionHeightAlert() const { return decisionHeightAlert_; }  // DHWarning
    scene::FlatText* decisionHeightText() const { return decisionHeightText_; }    // AltitudDecision
    scene::Lines* runway() const { return runway_; }                               // RunWay
    scene::Light* light() const { return light_; }                                 // LuzEADI

private:
    void addIlsScales(const scene::BitmapFont* font);
    void addAircraftSymbolAndMask();
    void addBankScale();
    void addSpeedScale(const scene::BitmapFont* font);
    void addReadouts(const scene::BitmapFont* font);
    void addLight();
    void addAttitudePicture();
    void addFlightDirector();

    void decisionHeightVisibility(const PanelState& s);
    void decisionHeightChange(const PanelState& s);
    void flightDirectorBank(const PanelState& s);
    void flightDirectorPitch(const PanelState& s);
    void bank(const PanelState& s);
    void pitch(const PanelState& s);
    void ilsScalesVisibility(const PanelState& s);
    void flightDirectorVisibility(const PanelState& s);
    void localizerValidity(const PanelState& s);
    void glideslopeValidity(const PanelState& s);
    void radioAltitudeChange(const PanelState& s);
    void decisionHeightAlert(const PanelState& s);

    scene::Dummy* dialFace_ = nullptr;
    scene::Dummy* horizon_ = nullptr;
    scene::Dummy* pitchFrame_ = nullptr;
    scene::Plane* picture_ = nullptr;
    scene::Lines* horizonLine_ = nullptr;
    scene::Polygon* rollMarker_ = nullptr;
    scene::Dummy* flightDirector_ = nullptr;
    scene::Lines* fdHorizontal_ = nullptr;
    scene::Lines* fdVertical_ = nullptr;
    scene::Dummy* glideslopeScale_ = nullptr;
    scene::Dummy* localizerScale_ = nullptr;
    scene::Dummy* glideslopePointer_ = nullptr;
    scene::Lines* localizerPointer_ = nullptr;
    scene::Dummy* glideslopeFailureCross_ = nullptr;
    scene::Dummy* localizerFailureCross_ = nullptr;
    scene::Dummy* radioAltitudeGroup_ = nullptr;
    scene::FlatText* radioAltitudeText_ = nullptr;
    scene::Dummy* decisionHeightGroup_ = nullptr;
    scene::Lines* decisionHeightBox_ = nullptr;
    scene::FlatText* decisionHeightAlert_ = nullptr;
    scene::FlatText* decisionHeightText_ = nullptr;
    scene::Lines* runway_ = nullptr;
    scene::Light* light_ = nullptr;
    LastApplied last_;
};
