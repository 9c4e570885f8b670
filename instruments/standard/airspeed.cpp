#include "instruments/standard/airspeed.h"

#include <iterator>

#include "iocp/panel_state.h"

using namespace scene;

namespace {

const Color kDefaultAmbient{0.2f, 0.2f, 0.2f, 1};

Material colours(Color ambient, Color diffuse)
{
    Material m;
    m.ambient = ambient;
    m.diffuse = diffuse;
    return m;
}

}  // namespace

AirspeedInstrument::AirspeedInstrument(InstrumentAssets& assets) : Instrument("SceneIAS")
{
    LibraryMaterial dial;
    dial.name = "Fondo IAS";
    dial.colors.ambient = Color{0.117647f, 0.117647f, 0.117647f, 1};
    dial.colors.diffuse = Color{1, 1, 1, 1};
    dial.colors.specular = Color{1, 1, 1, 1};
    dial.textureFile = "ias_dial.jpg";
    dial.textureMode = TextureMode::Modulate;
    dial.minFilter = TextureFilter::NearestMipmapLinear;
    assets.materials.add(dial);

    Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);

    // Moving needle; its right edge (local x = 0) is the pointer line.
    aguja_ = s.add<Dummy>("DummyAgujaIAS");
    aguja_->setPosition(0, 0, 2);
    aguja_->setScale(0.7f, 0.72f, 1);
    auto* aguja = aguja_->add<Polygon>("Aguja");
    aguja->setScale(1.25f, 1.25f, 1);
    aguja->nodes = {{0, 0, 0}, {0, 1.7f, 0}, {-0.18f, 1.4f, 0}, {-0.18f, 0, 0}};

    // Maximum-speed needle, fixed just past 250 kt.
    auto* dummyLimite = s.add<Dummy>("DummyLimite");
    dummyLimite->setPosition(0, 0, 1.5f);
    dummyLimite->setRollAngle(-174);
    dummyLimite->setScale(0.87f, 0.9f, 1);
    auto* limite = dummyLimite->add<Polygon>("Limite");
    limite->nodes = {{0, 0, 0}, {2, 0, 0}, {1.7f, -0.18f, 0}, {0, -0.18f, 0}};
    const Material red = colours(Color{0.556863f, 0.137255f, 0.419608f, 1}, Color{1, 0, 0, 1});
    const Vec3 stripes[3][4] = {
        {{0.8f, -0.18f, 0.1f}, {0.95f, -0.18f, 0.1f}, {1.05f, 0, 0.1f}, {0.9f, 0, 0.1f}},
        {{1.1f, -0.18f, 0.1f}, {1.25f, -0.18f, 0.1f}, {1.35f, 0, 0.1f}, {1.2f, 0, 0.1f}},
        {{1.4f, -0.18f, 0.1f}, {1.55f, -0.18f, 0.1f}, {1.65f, 0, 0.1f}, {1.5f, 0, 0.1f}},
    };
    const char* stripeNames[3] = {"Rojo1", "Rojo2", "Rojo3"};
    for (int i = 0; i < 3; ++i) {
        auto* r = dummyLimite->add<Polygon>(stripeNames[i]);
        r->nodes.assign(std::begin(stripes[i]), std::end(stripes[i]));
        r->material() = red;
    }

    auto* centro = s.add<Disk>("Centro");
    centro->setPosition(0, 0, 2.5f);
    centro->outerRadius = 0.4f;
    centro->slices = 64;
    centro->material() = colours(kDefaultAmbient, Color{0, 0, 0, 1});

    auto* fondo = s.add<Disk>("Fondo");
    fondo->outerRadius = 3;
    fondo->slices = 64;
    fondo->material().libraryMaterial = "Fondo IAS";

    auto* luz = s.add<Light>("LuzSuperiorIAS");
    luz->setPosition(0, 0, 4);
    luz->ambient = Color{0.4f, 0.4f, 0.4f, 1};
    luz->diffuse = Color{1, 1, 1, 1};
    luz->specular = Color{0, 0, 0, 1};
    luz->constAttenuation = 1;
    luz->linearAttenuation = 0;
    luz->quadraticAttenuation = 0;
    luz->spotCutOff = 180;

    AddShadowPlane(s.root(), "SombraCentroIAS", 2, 3, centro, luz);
    AddShadowPlane(s.root(), "SombraAgujaIAS", 0.5f, 6, aguja_, luz);
    AddShadowPlane(s.root(), "SombraLimiteIAS", 0.01f, 6, limite, luz);
    AddShadowPlane(s.root(), "SombraAguja2IAS", 1.7f, 6, aguja, luz);

    // Speed bug at 6 o'clock, outer end raised 45° toward the viewer. The
    // design stores its orientation vectors with the pitch already applied.
    auto* dummyBug = s.add<Dummy>("DummyBugIAS");
    auto* bug = dummyBug->add<Polygon>("BugIAS");
    bug->setPosition(0, -2, 0);
    bug->setDirection({0, 0.707107f, 0.707107f});
    bug->setUp({0, 0.707107f, -0.707107f});
    bug->setStoredAngles(0, 0, 45);
    bug->setScale(0.5f, 0.5f, 0.5f);
    bug->nodes = {{-0.5f, -2, 0}, {0.5f, -2, 0},    {0.5f, -1.8f, 0},  {0.3f, -1.7f, 0},
                  {0.1f, -1.4f, 0}, {0, -1, 0},     {-0.1f, -1.4f, 0}, {-0.3f, -1.7f, 0},
                  {-0.5f, -1.8f, 0}};
    bug->material() = colours(Color{0.647059f, 0.164706f, 0.164706f, 1}, Color{1, 0.5f, 0, 1});

    AddShadowPlane(s.root(), "SombraBugIAS", 0.3f, 6, bug, luz);

    auto* borde = s.add<Disk>("Borde");
    borde->setPosition(0, 0, 0.01f);
    borde->innerRadius = 2.97f;
    borde->outerRadius = 6;
    borde->slices = 32;
    borde->material() = colours(Color{0, 0, 0, 1}, Color{0, 0, 0, 1});

    auto* cam = s.add<Camera>("CamaraIAS");
    cam->setPosition(0, 0, 6);
    cam->setDirection({0, 0, -1});
    cam->setUp({0, 1, 0});
    cam->targetObject = fondo;
    cam->depthOfView = 100;
    cam->style = CameraStyle::Perspective;
    cam->setFocalLength(44);
    camera_ = cam;
}

void AirspeedInstrument::tick(PanelState& s)
{
    const std::int64_t diff = std::int64_t(s.FAirspeed) - std::int64_t(s.FLastAirspeed);
    if (diff < 50 && diff > -50)
        return;
    const float a = float(AirspeedAngle(s.FAirspeed));
    // 360 − A turns the needle A degrees clockwise from 12 o'clock.
    aguja_->setRollAngle(float(360.0 - double(a)));
    s.FLastAirspeed = s.FAirspeed;
}

void AirspeedInstrument::removeShadows()
{
    for (const char* name : {"SombraCentroIAS", "SombraAgujaIAS", "SombraLimiteIAS", "SombraAguja2IAS"})
        scene_.destroy(scene_.find(name));
}
