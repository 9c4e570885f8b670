#include "instruments/standard/airspeed.h"

#include <iterator>

#include "instruments/builders.h"
#include "iocp/panel_state.h"

using namespace scene;
using namespace instruments;

namespace {

const Color kDefaultAmbient{0.2f, 0.2f, 0.2f, 1};

}  // namespace

// The parts are added in the order they are drawn: the needle, the
// maximum-speed needle, the hub and the dial, the light and the shadows, the
// speed bug and the bezel.
AirspeedInstrument::AirspeedInstrument(InstrumentAssets& assets) : Instrument("SceneIAS")
{
    addDialMaterial(assets.materials);
    scene_.setMaterialLibrary(&assets.materials);

    Polygon* needleBody = addNeedle();
    Polygon* limitNeedle = addLimitNeedle();
    Disk* hub = addHub();
    Disk* dialFace = addDialFace();

    Light* lamp = addLight(scene_.root(), "LuzSuperiorIAS", 4, Color{0.4f, 0.4f, 0.4f, 1});
    addShadowPlane(scene_.root(), "SombraCentroIAS", 2, 3, hub, lamp);
    addShadowPlane(scene_.root(), "SombraAgujaIAS", 0.5f, 6, needle_, lamp);
    addShadowPlane(scene_.root(), "SombraLimiteIAS", 0.01f, 6, limitNeedle, lamp);
    addShadowPlane(scene_.root(), "SombraAguja2IAS", 1.7f, 6, needleBody, lamp);

    addSpeedBug(lamp);
    addBezel();

    camera_ = addCamera(scene_.root(), "CamaraIAS", {.distance = 6, .target = dialFace, .focalLength = 44});
}

// The dial's picture, which the light modulates.
void AirspeedInstrument::addDialMaterial(MaterialLibrary& materials)
{
    LibraryMaterial dial;
    dial.name = "Fondo IAS";
    dial.colors.ambient = Color{0.117647f, 0.117647f, 0.117647f, 1};
    dial.colors.diffuse = Color{1, 1, 1, 1};
    dial.colors.specular = Color{1, 1, 1, 1};
    dial.textureFile = "ias_dial.jpg";
    dial.textureMode = TextureMode::Modulate;
    dial.minFilter = TextureFilter::NearestMipmapLinear;
    materials.add(dial);
}

// The moving needle; its right edge (local x = 0) is the pointer line.
// Returns its body, which casts a shadow of its own.
Polygon* AirspeedInstrument::addNeedle()
{
    needle_ = scene_.add<Dummy>("DummyAgujaIAS");
    needle_->setPosition(0, 0, 2);
    needle_->setScale(0.7f, 0.72f, 1);
    auto* needleBody = needle_->add<Polygon>("Aguja");
    needleBody->setScale(1.25f, 1.25f, 1);
    needleBody->nodes = {{0, 0, 0}, {0, 1.7f, 0}, {-0.18f, 1.4f, 0}, {-0.18f, 0, 0}};
    return needleBody;
}

// The maximum-speed needle, fixed just past 250 kt, with its red stripes.
// Returns the needle, which casts a shadow.
Polygon* AirspeedInstrument::addLimitNeedle()
{
    auto* limitFrame = scene_.add<Dummy>("DummyLimite");
    limitFrame->setPosition(0, 0, 1.5f);
    limitFrame->setRollAngle(-174);
    limitFrame->setScale(0.87f, 0.9f, 1);
    auto* limitNeedle = limitFrame->add<Polygon>("Limite");
    limitNeedle->nodes = {{0, 0, 0}, {2, 0, 0}, {1.7f, -0.18f, 0}, {0, -0.18f, 0}};
    const Material red = colours(Color{0.556863f, 0.137255f, 0.419608f, 1}, Color{1, 0, 0, 1});
    const Vec3 stripes[3][4] = {
        {{0.8f, -0.18f, 0.1f}, {0.95f, -0.18f, 0.1f}, {1.05f, 0, 0.1f}, {0.9f, 0, 0.1f}},
        {{1.1f, -0.18f, 0.1f}, {1.25f, -0.18f, 0.1f}, {1.35f, 0, 0.1f}, {1.2f, 0, 0.1f}},
        {{1.4f, -0.18f, 0.1f}, {1.55f, -0.18f, 0.1f}, {1.65f, 0, 0.1f}, {1.5f, 0, 0.1f}},
    };
    const char* stripeNames[3] = {"Rojo1", "Rojo2", "Rojo3"};
    for (int i = 0; i < 3; ++i) {
        auto* r = limitFrame->add<Polygon>(stripeNames[i]);
        r->nodes.assign(std::begin(stripes[i]), std::end(stripes[i]));
        r->material() = red;
    }
    return limitNeedle;
}

// The hub over the needles.
Disk* AirspeedInstrument::addHub()
{
    auto* hub = scene_.add<Disk>("Centro");
    hub->setPosition(0, 0, 2.5f);
    hub->outerRadius = 0.4f;
    hub->slices = 64;
    hub->material() = colours(kDefaultAmbient, Color{0, 0, 0, 1});
    return hub;
}

// The dial face, which the camera aims at.
Disk* AirspeedInstrument::addDialFace()
{
    auto* dialFace = scene_.add<Disk>("Fondo");
    dialFace->outerRadius = 3;
    dialFace->slices = 64;
    dialFace->material().libraryMaterial = "Fondo IAS";
    return dialFace;
}

// The speed bug at 6 o'clock, outer end raised 45° toward the viewer (its
// orientation vectors are given with the pitch already applied), and its
// shadow.
void AirspeedInstrument::addSpeedBug(Light* lamp)
{
    auto* bugFrame = scene_.add<Dummy>("DummyBugIAS");
    auto* bug = bugFrame->add<Polygon>("BugIAS");
    bug->setPosition(0, -2, 0);
    bug->setDirection({0, 0.707107f, 0.707107f});
    bug->setUp({0, 0.707107f, -0.707107f});
    bug->setStoredAngles(0, 0, 45);
    bug->setScale(0.5f, 0.5f, 0.5f);
    bug->nodes = {{-0.5f, -2, 0}, {0.5f, -2, 0},     {0.5f, -1.8f, 0},  {0.3f, -1.7f, 0}, {0.1f, -1.4f, 0},
                  {0, -1, 0},     {-0.1f, -1.4f, 0}, {-0.3f, -1.7f, 0}, {-0.5f, -1.8f, 0}};
    bug->material() = colours(Color{0.647059f, 0.164706f, 0.164706f, 1}, Color{1, 0.5f, 0, 1});

    addShadowPlane(scene_.root(), "SombraBugIAS", 0.3f, 6, bug, lamp);
}

// The black bezel around the dial.
void AirspeedInstrument::addBezel()
{
    auto* bezel = scene_.add<Disk>("Borde");
    bezel->setPosition(0, 0, 0.01f);
    bezel->innerRadius = 2.97f;
    bezel->outerRadius = 6;
    bezel->slices = 32;
    bezel->material() = colours(Color{0, 0, 0, 1}, Color{0, 0, 0, 1});
}

void AirspeedInstrument::tick(const PanelState& s)
{
    if (!movedBy(s.FAirspeed, last_.airspeed, 50))
        return;
    const float a = float(airspeedAngle(s.FAirspeed));
    // 360 − A turns the needle A degrees clockwise from 12 o'clock.
    needle_->setRollAngle(float(360.0 - double(a)));
    last_.airspeed = s.FAirspeed;
}

void AirspeedInstrument::removeShadows()
{
    for (const char* name : {"SombraCentroIAS", "SombraAgujaIAS", "SombraLimiteIAS", "SombraAguja2IAS"})
        scene_.destroy(scene_.find(name));
}
