// Electronic attitude director indicator: attitude picture turned by bank and
// slid by pitch behind the fixed aircraft symbol, bank and speed scales, flight
// director bars, ILS deviation scales, decision height and radio altitude
// read-outs and the runway symbol.
#pragma once

#include "instruments/instrument.h"
#include "scene/model.h"

struct PanelState;

class EadiInstrument : public Instrument {
public:
    explicit EadiInstrument(InstrumentAssets& assets);

    // The EADI block of the render tick (run while the main viewer is enabled):
    // decision height group and value, flight director bars, bank, pitch,
    // ILS scales, flight director and validity flags, radio altitude.
    void tick(PanelState& s);

    // The EADI side of the deviation step (see attitude/deviation.h).
    scene::Object* localizerPointer() const { return ilsHorizontal_; }
    scene::Object* glideslopePointer() const { return cuboIlsVertical_; }

    // Objects moved or switched by the block, by their design names.
    scene::Dummy* fondo() const { return fondo_; }                      // DummyFondoEADI
    scene::Dummy* horizonte() const { return horizonte_; }              // DummyHorizonteEADI
    scene::Dummy* horizonte2() const { return horizonte2_; }            // DummyHorizonteEADI2
    scene::Plane* picture() const { return picture_; }                  // Horizonte
    scene::Lines* horizonLine() const { return horizonLine_; }          // LineaHorizonte
    scene::Polygon* rollMarker() const { return rollMarker_; }          // RollMarker
    scene::Dummy* flightDirector() const { return flightDirector_; }    // DummyFlightDirector
    scene::Lines* fdHorizontal() const { return fdHorizontal_; }        // FDHorizontal
    scene::Lines* fdVertical() const { return fdVertical_; }            // FDVertical
    scene::Dummy* ilsVertical() const { return ilsVerticalGroup_; }     // DummyILSVertical
    scene::Dummy* ilsHorizontal() const { return ilsHorizontalGroup_; } // DummyILSHorizontal
    scene::Dummy* glideslopeCross() const { return tachaIlsVertical_; } // TachaILSVertical
    scene::Dummy* localizerCross() const { return tachaIlsHorizontal_; }// TachaILSHorizontal
    scene::Dummy* radioAltitudeGroup() const { return altitudRadar_; }  // AltitudRadar
    scene::FlatText* radioAltitudeText() const { return radioAltitud_; }// RadioAltitud
    scene::Dummy* decisionHeightGroup() const { return decisionHeight_; } // DecisionHeight
    scene::Lines* decisionHeightBox() const { return cuadroDh_; }       // CuadroDHWarning
    scene::FlatText* decisionHeightAlert() const { return dhWarning_; } // DHWarning
    scene::FlatText* decisionHeightText() const { return altitudDecision_; } // AltitudDecision
    scene::Lines* runway() const { return runway_; }                    // RunWay
    scene::Light* light() const { return light_; }                      // LuzEADI

private:
    void build(InstrumentAssets& assets);
    void decisionHeightVisibility(const PanelState& s);   // step 1
    void decisionHeightChange(PanelState& s);             // step 2
    void flightDirectorBank(PanelState& s);               // step 3
    void flightDirectorPitch(PanelState& s);              // step 4
    void bank(PanelState& s);                             // step 5
    void pitch(PanelState& s);                            // step 6
    void ilsScalesVisibility(const PanelState& s);        // step 7
    void flightDirectorVisibility(const PanelState& s);   // step 8
    void localizerValidity(const PanelState& s);          // step 9
    void glideslopeValidity(const PanelState& s);         // step 10
    void radioAltitudeChange(PanelState& s);              // step 11
    void decisionHeightAlert(const PanelState& s);

    scene::Dummy* fondo_ = nullptr;
    scene::Dummy* horizonte_ = nullptr;
    scene::Dummy* horizonte2_ = nullptr;
    scene::Plane* picture_ = nullptr;
    scene::Lines* horizonLine_ = nullptr;
    scene::Polygon* rollMarker_ = nullptr;
    scene::Dummy* flightDirector_ = nullptr;
    scene::Lines* fdHorizontal_ = nullptr;
    scene::Lines* fdVertical_ = nullptr;
    scene::Dummy* ilsVerticalGroup_ = nullptr;
    scene::Dummy* ilsHorizontalGroup_ = nullptr;
    scene::Dummy* cuboIlsVertical_ = nullptr;
    scene::Lines* ilsHorizontal_ = nullptr;
    scene::Dummy* tachaIlsVertical_ = nullptr;
    scene::Dummy* tachaIlsHorizontal_ = nullptr;
    scene::Dummy* altitudRadar_ = nullptr;
    scene::FlatText* radioAltitud_ = nullptr;
    scene::Dummy* decisionHeight_ = nullptr;
    scene::Lines* cuadroDh_ = nullptr;
    scene::FlatText* dhWarning_ = nullptr;
    scene::FlatText* altitudDecision_ = nullptr;
    scene::Lines* runway_ = nullptr;
    scene::Light* light_ = nullptr;
};
