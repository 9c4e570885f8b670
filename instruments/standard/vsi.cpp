#include "instruments/standard/vsi.h"

#include "instruments/builders.h"
#include "iocp/panel_state.h"

using namespace scene;
using namespace instruments;

VsiInstrument::VsiInstrument(InstrumentAssets& assets) : Instrument("SceneVSI")
{
    addPictureMaterial(assets.materials, "VSI", "vsi_dial.jpg", TextureMode::Decal);

    Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);

    addLight(s.root(), "LuzVSI", 4, Color{0, 0, 0, 1});

    // Needle pointing left (at the zero mark) at roll 0.
    needle_ = s.add<Dummy>("DummyAgujaVSI");
    auto* needleBody = needle_->add<Polygon>("AgujaVSI");
    needleBody->nodes = {{0, -0.04f, 0.1f}, {0, 0.04f, 0.1f},   {-2, 0.04f, 0.1f}, {-2, 0.15f, 0.1f},
                         {-2.3f, 0, 0.1f},  {-2, -0.15f, 0.1f}, {-2, -0.04f, 0.1f}};
    needleBody->material() = colours(Color{1, 1, 1, 1}, Color{1, 1, 1, 1});

    auto* dialFace = s.add<Plane>("FondoVSI");
    dialFace->width = 6;
    dialFace->height = 6;
    dialFace->material().libraryMaterial = "VSI";

    camera_ = addCamera(s.root(), "CamaraVSI", {.distance = 6, .focalLength = 44});
}

void VsiInstrument::tick(const PanelState& s)
{
    if (!movedBy(s.FVerticalSpeed, last_.verticalSpeed, 100))
        return;
    const float a = float(verticalSpeedAngle(verticalSpeedHundredthsFpm(s.FVerticalSpeed)));
    // Climb (0 or positive) turns the needle clockwise into the upper half,
    // descent counterclockwise into the lower half; the received value's sign
    // decides, not the converted one.
    if (s.FVerticalSpeed >= 0)
        needle_->setRollAngle(float(360.0 - double(a)));
    else
        needle_->setRollAngle(a);
    last_.verticalSpeed = s.FVerticalSpeed;
}
