// Electronic horizontal situation indicator: compass rose turned by the heading,
// selected-heading bug, course pointer with its deviation bar, to/from arrow,
// glideslope scale and the read-outs of course, heading, DME and source.
#pragma once

#include <cstdint>
#include <string>

#include "instruments/instrument.h"

struct PanelState;

class EhsiInstrument : public Instrument {
public:
    explicit EhsiInstrument(InstrumentAssets& assets);

    // The EHSI block of the render tick (source label, to/from arrow, DME,
    // selected heading, glideslope scale and pointer, course), run while the
    // main viewer is enabled. The heading card is turned by HeadingCardBlock
    // (heading_card.h); the deviation bar and glideslope pointer by the
    // deviation step (attitude/deviation.h).
    void tick(PanelState& s);

    // The EHSI side of the deviation step.
    scene::Object* localizerBar() const { return centroFlecha; }        // CentroFlechaVOR1
    scene::Object* glideslopePointer() const { return cuboIls; }        // CuboILSEHSI

    // "00" + decimal form, last three characters: 7 → "007", 1234 → "234".
    static std::string threeDigitText(std::int32_t v);
    // Tenths of a nautical mile as shown: 125 → "12.5", 120 → "12",
    // -5 → "-0.5", 1009 → "100". Always "." as decimal separator.
    static std::string dmeText(std::int32_t tenths);

    // Objects the blocks move (names as in the design).
    scene::Lines* flechaFromTo = nullptr;        // FlechaFromTo
    scene::Dummy* dummyAvion = nullptr;          // DummyAvionEHSI
    scene::Dummy* rose = nullptr;                // DummyEsferaEHSI
    scene::Dummy* bugHdg = nullptr;              // BugHdg
    scene::Disk* disco = nullptr;                // DiscoEHSI
    scene::Dummy* dummyVor1 = nullptr;           // DummyVOR1
    scene::Lines* centroFlecha = nullptr;        // CentroFlechaVOR1
    scene::Disk* borde = nullptr;                // BordeEHSI
    scene::Dummy* dummyTextos = nullptr;         // DummyTextos
    scene::FlatText* txCRS = nullptr;
    scene::FlatText* txCourse = nullptr;
    scene::FlatText* txHDG = nullptr;
    scene::FlatText* txHeading = nullptr;
    scene::FlatText* txDME = nullptr;
    scene::FlatText* txNM = nullptr;
    scene::FlatText* txSource = nullptr;
    scene::Dummy* dummyIlsVert = nullptr;        // DummyILSVert
    scene::Dummy* cuboIls = nullptr;             // CuboILSEHSI
    scene::Dummy* tachaIls = nullptr;            // TachaILSEHSI
    scene::Polygon* flechaSuperior = nullptr;    // FlechaSuperior
    scene::Camera* camara = nullptr;             // CamaraEHSI
};
