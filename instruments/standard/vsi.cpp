#include "instruments/standard/vsi.h"

#include "iocp/panel_state.h"

using namespace scene;

VsiInstrument::VsiInstrument(InstrumentAssets& assets) : Instrument("SceneVSI")
{
    AddPictureMaterial(assets.materials, "VSI", "vsi_dial.jpg", TextureMode::Decal);

    Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);

    auto* luz = s.add<Light>("LuzVSI");
    luz->setPosition(0, 0, 4);
    luz->ambient = Color{0, 0, 0, 1};
    luz->diffuse = Color{1, 1, 1, 1};
    luz->specular = Color{0, 0, 0, 1};
    luz->constAttenuation = 1;
    luz->linearAttenuation = 0;
    luz->quadraticAttenuation = 0;
    luz->spotCutOff = 180;

    // Needle pointing left (at the zero mark) at roll 0.
    aguja_ = s.add<Dummy>("DummyAgujaVSI");
    auto* aguja = aguja_->add<Polygon>("AgujaVSI");
    aguja->nodes = {{0, -0.04f, 0.1f},  {0, 0.04f, 0.1f},     {-2, 0.04f, 0.1f}, {-2, 0.15f, 0.1f},
                    {-2.3f, 0, 0.1f},   {-2, -0.15f, 0.1f},   {-2, -0.04f, 0.1f}};
    aguja->material().ambient = Color{1, 1, 1, 1};
    aguja->material().diffuse = Color{1, 1, 1, 1};

    auto* fondo = s.add<Plane>("FondoVSI");
    fondo->width = 6;
    fondo->height = 6;
    fondo->material().libraryMaterial = "VSI";

    auto* cam = s.add<Camera>("CamaraVSI");
    cam->setPosition(0, 0, 6);
    cam->setDirection({0, 0, -1});
    cam->setUp({0, 1, 0});
    cam->depthOfView = 100;
    cam->style = CameraStyle::Perspective;
    cam->setFocalLength(44);
    camera_ = cam;
}

void VsiInstrument::tick(PanelState& s)
{
    const std::int64_t diff = std::int64_t(s.FVerticalSpeed) - std::int64_t(s.FLastVerticalSpeed);
    if (diff < 100 && diff > -100)
        return;
    const float a = float(VerticalSpeedAngle(VerticalSpeedHundredthsFpm(s.FVerticalSpeed)));
    // Climb (0 or positive) turns the needle clockwise into the upper half,
    // descent counterclockwise into the lower half; the received value's sign
    // decides, not the converted one.
    if (s.FVerticalSpeed >= 0)
        aguja_->setRollAngle(float(360.0 - double(a)));
    else
        aguja_->setRollAngle(a);
    s.FLastVerticalSpeed = s.FVerticalSpeed;
}
