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

    // The EHSI's step of the render tick: source label, to/from arrow, DME,
    // selected heading, glideslope scale and pointer, course. The rose is
    // turned by the heading card step (heading_card.h); the deviation bar and
    // the glideslope pointer by the deviation step (attitude/deviation.h).
    void tick(const PanelState& s) override;

    // The values the read-outs, the bug and the course pointer show, as last
    // applied by the step.
    struct LastApplied {
        std::string navSource;
        std::int32_t dmeDistance = 0;
        std::int32_t headingBug = 0;
        std::int32_t course = 0;
    };
    const LastApplied& lastApplied() const { return last_; }

    // The rose, for the heading card step; the deviation bar and glideslope
    // pointer, for the deviation step.
    scene::Object* headingCard() const override { return rose_; }
    DeviationPointers deviationPointers() const override { return {deviationBar_, glideslopePointer_}; }
    scene::Object* localizerBar() const { return deviationBar_; }            // CentroFlechaVOR1
    scene::Object* glideslopePointer() const { return glideslopePointer_; }  // CuboILSEHSI

    // "00" + decimal form, last three characters: 7 → "007", 1234 → "234".
    static std::string threeDigitText(std::int32_t v);
    // Tenths of a nautical mile as shown: 125 → "12.5", 120 → "12",
    // -5 → "-0.5", 1009 → "100". Always "." as decimal separator.
    static std::string dmeText(std::int32_t tenths);

    // Objects the steps move, with their names in the scene.
    scene::Lines* toFromArrow() const { return toFromArrow_; }               // FlechaFromTo
    scene::Dummy* rose() const { return rose_; }                             // DummyEsferaEHSI
    scene::Dummy* headingBug() const { return headingBug_; }                 // BugHdg
    scene::Dummy* coursePointer() const { return coursePointer_; }           // DummyVOR1
    scene::FlatText* courseText() const { return courseText_; }              // TxCourse
    scene::FlatText* headingText() const { return headingText_; }            // TxHeading
    scene::FlatText* distanceText() const { return distanceText_; }          // TxDME
    scene::FlatText* distanceUnitText() const { return distanceUnitText_; }  // TxNM
    scene::FlatText* sourceText() const { return sourceText_; }              // TxSource
    scene::Dummy* glideslopeScale() const { return glideslopeScale_; }       // DummyILSVert
    // TachaILSEHSI
    scene::Dummy* glideslopeFailureCross() const { return glideslopeFailureCross_; }

private:
    void addToFromArrow();
    void addAircraftSymbol();
    void addRose();
    void addHeadingBug();
    void addCoursePointer();
    void addMask();
    void addReadouts(const scene::BitmapFont* font);
    void addGlideslopeScale(const scene::BitmapFont* font);
    void addLubberMark();

    scene::Lines* toFromArrow_ = nullptr;
    scene::Dummy* aircraftSymbol_ = nullptr;  // DummyAvionEHSI
    scene::Dummy* rose_ = nullptr;
    scene::Dummy* headingBug_ = nullptr;
    scene::Disk* roseDisk_ = nullptr;  // DiscoEHSI
    scene::Dummy* coursePointer_ = nullptr;
    scene::Lines* deviationBar_ = nullptr;
    scene::Disk* bezel_ = nullptr;            // BordeEHSI
    scene::Dummy* readouts_ = nullptr;        // DummyTextos
    scene::FlatText* courseLabel_ = nullptr;  // TxCRS
    scene::FlatText* courseText_ = nullptr;
    scene::FlatText* headingLabel_ = nullptr;  // TxHDG
    scene::FlatText* headingText_ = nullptr;
    scene::FlatText* distanceText_ = nullptr;
    scene::FlatText* distanceUnitText_ = nullptr;
    scene::FlatText* sourceText_ = nullptr;
    scene::Dummy* glideslopeScale_ = nullptr;
    scene::Dummy* glideslopePointer_ = nullptr;
    scene::Dummy* glideslopeFailureCross_ = nullptr;
    scene::Polygon* lubberMark_ = nullptr;  // FlechaSuperior
    LastApplied last_;
};
