#include "instruments/standard/clock.h"

#include <cmath>

#include "iocp/panel_state.h"

using namespace scene;

namespace {

Material flat(Color ambient, Color diffuse)
{
    Material m;
    m.ambient = ambient;
    m.diffuse = diffuse;
    return m;
}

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

ClockInstrument::ClockInstrument(InstrumentAssets& assets) : Instrument("SceneCLK")
{
    AddPictureMaterial(assets.materials, "FondoCLK", "clock_dial.jpg", TextureMode::Decal);

    Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);

    auto* fondo = s.add<Disk>("FondoCLK");
    fondo->outerRadius = 1.5f;
    fondo->innerRadius = 0;
    fondo->slices = 32;
    fondo->loops = 2;
    fondo->material().libraryMaterial = "FondoCLK";

    auto* exterior = s.add<Disk>("ExteriorCLK");
    exterior->setPosition(0, 0, 0.01f);
    exterior->innerRadius = 1.49f;
    exterior->outerRadius = 6;
    exterior->slices = 16;
    exterior->loops = 2;
    exterior->material() = flat(Color{0, 0, 0, 1}, Color{0, 0, 0, 1});

    auto* luz = s.add<Light>("LuzCLK");
    luz->setPosition(0, 0, 3.7f);
    luz->ambient = Color{0.4f, 0.4f, 0.4f, 1};
    luz->diffuse = Color{1, 1, 1, 1};
    luz->specular = Color{0, 0, 0, 1};
    luz->constAttenuation = 1;
    luz->linearAttenuation = 0;
    luz->quadraticAttenuation = 0;
    luz->spotCutOff = 180;

    // Hour hand.
    horas_ = s.add<Dummy>("DummyHoras");
    horas_->setPosition(0, 0, 0.1f);
    horas_->setScale(1.2f, 1.2f, 1);
    auto* horasBlanco = horas_->add<Polygon>("HorasBlanco");
    horasBlanco->nodes = {{0, 0.6f, 0}, {0.08f, 0.45f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0},
                          {-0.08f, 0.45f, 0}};
    horasBlanco->material() = flat(kDefaultAmbient, kWhite);
    auto* horasNegro = horas_->add<Polygon>("HorasNegro");
    horasNegro->setPosition(0, 0, 0.001f);
    horasNegro->nodes = {{0.055f, 0.225f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0}, {-0.055f, 0.225f, 0}};
    horasNegro->material() = flat(kInlay, kInlay);

    // Minute hand.
    minutos_ = s.add<Dummy>("DummyMinutos");
    minutos_->setPosition(0, 0, 2);
    minutos_->setScale(0.82f, 0.82f, 1);
    auto* minutosBlanco = minutos_->add<Polygon>("MinutosBlanco");
    minutosBlanco->nodes = {{0, 0.7f, 0}, {0.05f, 0.52f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0},
                            {-0.05f, 0.52f, 0}};
    minutosBlanco->material() = flat(kDefaultAmbient, kWhite);
    auto* minutosNegro = minutos_->add<Polygon>("MinutosNegro");
    minutosNegro->setPosition(0, 0, 0.001f);
    minutosNegro->nodes = {{0.04f, 0.225f, 0}, {0.03f, 0, 0}, {-0.03f, 0, 0}, {-0.04f, 0.225f, 0}};
    minutosNegro->material() = flat(kInlay, kInlay);

    AddShadowPlane(s.root(), "SombraMinutos", 0.11f, 2.5f, minutos_, luz, 0.3f);

    // Second hand.
    segundos_ = s.add<Dummy>("DummySegundos");
    segundos_->setPosition(0, 0, 2.5f);
    auto* hub = segundos_->add<Disk>("GLDisk10");
    hub->outerRadius = 0.03f;
    hub->slices = 16;
    hub->material() = flat(kDarkGrey, kDarkGrey);
    auto* counterweight = segundos_->add<Disk>("GLDisk11");
    counterweight->setPosition(0, -0.2f, 0);
    counterweight->outerRadius = 0.02f;
    counterweight->slices = 16;
    counterweight->material() = flat(kDarkGrey, kDarkGrey);
    auto* tail = segundos_->add<Plane>("GLPlane3");
    tail->setPosition(0, -0.05f, 0);
    tail->width = 0.02f;
    tail->height = 0.3f;
    tail->material() = flat(kDarkGrey, kDarkGrey);
    auto* pointer = segundos_->add<Plane>("GLPlane4");
    pointer->setPosition(0, 0.22f, 0);
    pointer->width = 0.02f;
    pointer->height = 0.5f;
    pointer->material() = flat(kDefaultAmbient, kWhite);

    AddShadowPlane(s.root(), "SombraSegundos", 2.001f, 1.5f, segundos_, luz, 0.3f);

    // Chronograph hand: nothing drives it.
    crono_ = s.add<Dummy>("DummyCrono");
    crono_->setPosition(0, 0, 2.25f);
    auto* stem = crono_->add<Plane>("GLPlane5");
    stem->setPosition(0, 0.2f, 0);
    stem->width = 0.02f;
    stem->height = 0.3f;
    stem->setScale(1, 1.1f, 1);
    stem->material() = flat(kDarkGrey, kDarkGrey);
    auto* arrow = crono_->add<Polygon>("GLPolygon1");
    arrow->setPosition(0, 0.38f, 0);
    arrow->nodes = {{-0.01f, 0, 0}, {0.01f, 0, 0},     {0.01f, 0.08f, 0}, {0.06f, 0.08f, 0},
                    {0, 0.18f, 0},  {-0.06f, 0.08f, 0}, {-0.01f, 0.08f, 0}};

    AddShadowPlane(s.root(), "SobraCrono", 2.001f, 1.5f, crono_, luz, 0.3f);

    auto* cam = s.add<Camera>("CamaraCLK");
    cam->setPosition(0, 0, 4.5f);
    cam->setDirection({0, 0, -1});
    cam->setUp({0, 1, 0});
    cam->style = CameraStyle::Perspective;
    cam->depthOfView = 100;
    camera_ = cam;
}

void ClockInstrument::tick(PanelState& s)
{
    if (s.FSeconds == s.FLastSeconds)
        return;

    // Second hand: 6° clockwise per second.
    segundos_->setRollAngle(reduced(-6.0 * double(s.FSeconds)));

    // Minute hand in whole degrees, one degree every 10 seconds. The test is
    // against the whole-degree part of the angle the object gives back, which
    // is reduced into −180 … 180: past half an hour the hand is set again each
    // second to the same place.
    const double m = -std::trunc(6.0 * double(s.FMinutes) + double(s.FSeconds) / 10.0);
    if (m != std::trunc(double(minutos_->rollAngle())))
        minutos_->setRollAngle(reduced(m));

    // Hour hand in whole degrees, one degree every 2 minutes.
    const double h = -std::trunc(30.0 * double(s.FHours) + double(s.FMinutes) / 2.0);
    if (h != std::trunc(double(horas_->rollAngle())))
        horas_->setRollAngle(reduced(h));

    s.FLastSeconds = s.FSeconds;
}

void ClockInstrument::removeShadows()
{
    scene_.destroy(scene_.find("SombraMinutos"));
}
