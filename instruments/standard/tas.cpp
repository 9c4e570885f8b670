#include "instruments/standard/tas.h"

#include <cmath>
#include <limits>
#include <string>

#include "iocp/panel_state.h"

std::int32_t TasInstrument::roundHalfEven(double v)
{
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(v))
        return 0;
    if (v <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (v >= hi)
        return std::numeric_limits<std::int32_t>::max();
    const double f = std::floor(v);
    const double frac = v - f;
    double r = f;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0))
        r = f + 1;
    return static_cast<std::int32_t>(r);
}

TasInstrument::TasInstrument(InstrumentAssets& assets) : Instrument("SceneTAS")
{
    const scene::BitmapFont* font = assets.font ? assets.font("TASFont", "7 Segment", 53) : nullptr;
    const scene::Color orange{1, 0.5f, 0, 1};

    scene::Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);  // no pictures, but the one library like every scene
    dummy = s.add<scene::Dummy>("DummyTAS");

    textoTAS = dummy->add<scene::FlatText>("TextoTAS");
    textoTAS->setPosition(1.3f, 0, 0);
    textoTAS->setScale(0.02f, 0.02f, 1);
    textoTAS->font = font;
    textoTAS->setText("000");
    textoTAS->alignment = scene::TextAlignment::Center;
    textoTAS->layout = scene::TextLayout::Center;
    textoTAS->modulateColor = orange;

    textoTAT = dummy->add<scene::FlatText>("TextoTAT");
    textoTAT->setPosition(-0.25f, 0, 0);
    textoTAT->setScale(0.02f, 0.02f, 1);
    textoTAT->font = font;
    textoTAT->setText("00");
    textoTAT->alignment = scene::TextAlignment::Right;
    textoTAT->layout = scene::TextLayout::Center;
    textoTAT->modulateColor = orange;

    camera_ = s.add<scene::Camera>("CamaraTAS");
    camera_->setPosition(0, 0, 5);
    camera_->targetObject = dummy;
    camera_->depthOfView = 100;
    camera_->style = scene::CameraStyle::InfinitePerspective;
    camera_->setFocalLength(50);
}

std::int32_t TasInstrument::trueAirspeed(std::int32_t mach, std::int32_t outsideTemp)
{
    const double m = mach / 1000.0;
    double t = outsideTemp / 10000.0 + 273.15;  // kelvin
    // A received temperature below absolute zero has no speed of sound: the
    // read-out shows 0 rather than the square root of a negative number.
    if (t < 0)
        t = 0;
    const double v = std::sqrt(t) * (38.967854 * m);
    return roundHalfEven(v);
}

void TasInstrument::tick(PanelState& s)
{
    if (s.FTotalTemp != s.FLastTotalTemp) {
        textoTAT->setText(std::to_string(s.FTotalTemp));
        s.FLastTotalTemp = s.FTotalTemp;
    }

    s.FTrueAirspeed = trueAirspeed(s.FMach, s.FOutsideTemp);
    if (s.FTrueAirspeed != s.FLastTrueAirspeed) {
        textoTAS->setText(std::to_string(s.FTrueAirspeed));
        s.FLastTrueAirspeed = s.FTrueAirspeed;
    }
}
