/*
 * Builds a scene with two orange texts and keeps them in step with the panel state. The
 * constructor creates both texts, and each tick compares its values with last_, rewriting a text
 * only on a difference. True airspeed is derived from Mach and outside temperature, then rounded
 * to whole knots before that comparison.
 */
#include "instruments/standard/tas.h"

#include <cmath>
#include <limits>
#include <string>

#include "instruments/builders.h"
#include "iocp/panel_state.h"

std::int32_t TasInstrument::roundHalfEven(double v)
{
    // Both limits are exact in a double, and converting a value outside them to a 32-bit integer
    // would be undefined.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // NaN fails every ordered comparison, so it would slip past both range checks to the cast.
    if (std::isnan(v))
        return 0;
    if (v <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (v >= hi)
        return std::numeric_limits<std::int32_t>::max();
    const double f = std::floor(v);
    const double frac = v - f;
    double r = f;
    // A tie moves up only from an odd floor: 2.5 gives 2, 3.5 gives 4, −2.5 (floor −3) gives −2.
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
    readouts_ = s.add<scene::Dummy>("DummyTAS");

    const scene::Vec3 textScale{0.02f, 0.02f, 1};
    // The initial zeros stay until a nonzero value arrives, because last_ also starts at 0.
    trueAirspeedText_ = instruments::addText(*readouts_, "TextoTAS", font, {1.3f, 0, 0}, textScale, "000",
                                             scene::TextAlignment::Center, scene::TextLayout::Center, orange);
    totalTemperatureText_ = instruments::addText(*readouts_, "TextoTAT", font, {-0.25f, 0, 0}, textScale, "00",
                                                 scene::TextAlignment::Right, scene::TextLayout::Center, orange);

    camera_ = instruments::addCamera(
        s.root(), "CamaraTAS",
        {.distance = 5, .target = readouts_, .style = scene::CameraStyle::InfinitePerspective, .looksDown = false});
}

std::int32_t TasInstrument::trueAirspeed(std::int32_t mach, std::int32_t outsideTemp)
{
    const double m = mach / 1000.0;
    double t = outsideTemp / 10000.0 + 273.15;  // kelvin
    // A received temperature below absolute zero has no speed of sound: the
    // read-out shows 0 rather than the square root of a negative number.
    if (t < 0)
        t = 0;
    // Mach 800 and 150000 (15 °C, 288.15 K) give about 529.18, shown as 529.
    const double v = std::sqrt(t) * (38.967854 * m);
    return roundHalfEven(v);
}

void TasInstrument::tick(const PanelState& s)
{
    if (s.FTotalTemp != last_.totalTemp) {
        totalTemperatureText_->setText(std::to_string(s.FTotalTemp));
        last_.totalTemp = s.FTotalTemp;
    }

    computedTrueAirspeed_ = trueAirspeed(s.FMach, s.FOutsideTemp);
    if (computedTrueAirspeed_ != last_.trueAirspeed) {
        trueAirspeedText_->setText(std::to_string(computedTrueAirspeed_));
        last_.trueAirspeed = computedTrueAirspeed_;
    }
}
