#include "instruments/standard/clock.h"

#include <cmath>

#include "instruments/builders.h"
#include "iocp/panel_state.h"

using namespace scene;
using namespace instruments;

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kDefaultAmbient{0.2f, 0.2f, 0.2f, 1};
const Color kInlay{0.15f, 0.15f, 0.15f, 1};
const Color kDarkGrey{0.1f, 0.1f, 0.1f, 1};

// The angle reduced into −180 … 180 (truncated quotient by 360), as the object
// keeps it, but in double precision so that far out-of-range received values
// still give the exact angle.
float reduced(double degrees)
{
    double r = degrees - 360.0 * std::trunc(degrees / 360.0);
    if (r > 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    return float(r);
}

}  // namespace

// The parts are added in the order they are drawn: the dial and the bezel,
// the light, then the hands with their shadows, hour, minute, second and
// chronograph.
ClockInstrument::ClockInstrument(InstrumentAssets& assets) : Instrument("SceneCLK")
{
    addPictureMaterial(assets.materials, "FondoCLK", "clock_dial.jpg", TextureMode::Decal);
    scene_.setMaterialLibrary(&assets.materials);

    addDial();
    Light* lamp = addLight(scene_.root(), "LuzCLK", 3.7f, Color{0.4f, 0.4f, 0.4f, 1});
    addHourHand();
    addMinuteHand(lamp);
    addSecondHand(lamp);
    addChronographHand(lamp);

    camera_ = addCamera(scene_.root(), "CamaraCLK", {.distance = 4.5f});
}

// The printed dial and the black bezel around it.
void ClockInstrument::addDial()
{
    auto* dialFace = scene_.add<Disk>("FondoCLK");
    dialFace->outerRadius = 1.5f;
    dialFace->innerRadius = 0;
    dialFace->slices = 32;
    dialFace->loops = 2;
    dialFace->material().libraryMaterial = "FondoCLK";

    auto* bezel = scene_.add<Disk>("ExteriorCLK");
    bezel->setPosition(0, 0, 0.01f);
    bezel->innerRadius = 1.49f;
    bezel->outerRadius = 6;
    bezel->slices = 16;
    bezel->loops = 2;
    bezel->material() = colours(Color{0, 0, 0, 1}, Color{0, 0, 0, 1});
}

// The hour hand, white with a dark inlay.
void ClockInstrument::addHourHand()
{
    hourHand_ = scene_.add<Dummy>("DummyHoras");
    hourHand_->setPosition(0, 0, 0.1f);
    hourHand_->setScale(1.2f, 1.2f, 1);
    auto* hourWhite = hourHand_->add<Polygon>("HorasBlanco");
    hourWhite->nodes = {{0, 0.6f, 0}, {0.08f, 0.45f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0}, {-0.08f, 0.45f, 0}};
    hourWhite->material() = colours(kDefaultAmbient, kWhite);
    auto* hourInlay = hourHand_->add<Polygon>("HorasNegro");
    hourInlay->setPosition(0, 0, 0.001f);
    hourInlay->nodes = {{0.055f, 0.225f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0}, {-0.055f, 0.225f, 0}};
    hourInlay->material() = colours(kInlay, kInlay);
}

// The minute hand, white with a dark inlay, and its shadow.
void ClockInstrument::addMinuteHand(Light* lamp)
{
    minuteHand_ = scene_.add<Dummy>("DummyMinutos");
    minuteHand_->setPosition(0, 0, 2);
    minuteHand_->setScale(0.82f, 0.82f, 1);
    auto* minuteWhite = minuteHand_->add<Polygon>("MinutosBlanco");
    minuteWhite->nodes = {{0, 0.7f, 0}, {0.05f, 0.52f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0}, {-0.05f, 0.52f, 0}};
    minuteWhite->material() = colours(kDefaultAmbient, kWhite);
    auto* minuteInlay = minuteHand_->add<Polygon>("MinutosNegro");
    minuteInlay->setPosition(0, 0, 0.001f);
    minuteInlay->nodes = {{0.04f, 0.225f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0}, {-0.04f, 0.225f, 0}};
    minuteInlay->material() = colours(kInlay, kInlay);

    addShadowPlane(scene_.root(), "SombraMinutos", 0.11f, 2.5f, minuteHand_, lamp, 0.3f);
}

// The second hand (hub, counterweight, tail and pointer) and its shadow.
void ClockInstrument::addSecondHand(Light* lamp)
{
    secondHand_ = scene_.add<Dummy>("DummySegundos");
    secondHand_->setPosition(0, 0, 2.5f);
    auto* hub = secondHand_->add<Disk>("GLDisk10");
    hub->outerRadius = 0.03f;
    hub->slices = 16;
    hub->material() = colours(kDarkGrey, kDarkGrey);
    auto* counterweight = secondHand_->add<Disk>("GLDisk11");
    counterweight->setPosition(0, -0.2f, 0);
    counterweight->outerRadius = 0.02f;
    counterweight->slices = 16;
    counterweight->material() = colours(kDarkGrey, kDarkGrey);
    auto* tail = secondHand_->add<Plane>("GLPlane3");
    tail->setPosition(0, -0.05f, 0);
    tail->width = 0.02f;
    tail->height = 0.3f;
    tail->material() = colours(kDarkGrey, kDarkGrey);
    auto* pointer = secondHand_->add<Plane>("GLPlane4");
    pointer->setPosition(0, 0.22f, 0);
    pointer->width = 0.02f;
    pointer->height = 0.5f;
    pointer->material() = colours(kDefaultAmbient, kWhite);

    addShadowPlane(scene_.root(), "SombraSegundos", 2.001f, 1.5f, secondHand_, lamp, 0.3f);
}

// The chronograph hand, which nothing drives, and its shadow.
void ClockInstrument::addChronographHand(Light* lamp)
{
    chronoHand_ = scene_.add<Dummy>("DummyCrono");
    chronoHand_->setPosition(0, 0, 2.25f);
    auto* stem = chronoHand_->add<Plane>("GLPlane5");
    stem->setPosition(0, 0.2f, 0);
    stem->width = 0.02f;
    stem->height = 0.3f;
    stem->setScale(1, 1.1f, 1);
    stem->material() = colours(kDarkGrey, kDarkGrey);
    auto* arrow = chronoHand_->add<Polygon>("GLPolygon1");
    arrow->setPosition(0, 0.38f, 0);
    arrow->nodes = {{-0.01f, 0, 0}, {0.01f, 0, 0},      {0.01f, 0.08f, 0}, {0.06f, 0.08f, 0},
                    {0, 0.18f, 0},  {-0.06f, 0.08f, 0}, {-0.01f, 0.08f, 0}};

    addShadowPlane(scene_.root(), "SobraCrono", 2.001f, 1.5f, chronoHand_, lamp, 0.3f);
}

void ClockInstrument::tick(const PanelState& s)
{
    if (s.FSeconds == last_.seconds)
        return;

    // Second hand: 6° clockwise per second.
    secondHand_->setRollAngle(reduced(-6.0 * double(s.FSeconds)));

    // Minute hand in whole degrees, one degree every 10 seconds. The test is
    // against the whole-degree part of the angle the object gives back, which
    // is reduced into −180 … 180: past half an hour the hand is set again each
    // second to the same place.
    const double m = -std::trunc(6.0 * double(s.FMinutes) + double(s.FSeconds) / 10.0);
    if (m != std::trunc(double(minuteHand_->rollAngle())))
        minuteHand_->setRollAngle(reduced(m));

    // Hour hand in whole degrees, one degree every 2 minutes.
    const double h = -std::trunc(30.0 * double(s.FHours) + double(s.FMinutes) / 2.0);
    if (h != std::trunc(double(hourHand_->rollAngle())))
        hourHand_->setRollAngle(reduced(h));

    last_.seconds = s.FSeconds;
}

void ClockInstrument::removeShadows() { scene_.destroy(scene_.find("SombraMinutos")); }
