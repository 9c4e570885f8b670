#include "instruments/navigation/rmi.h"

#include <initializer_list>

using namespace scene;

namespace {

const Color kYellow{1, 1, 0, 1};
const Color kGreen{0.196078f, 0.8f, 0.196078f, 1};

std::vector<Vec3> nodes2d(std::initializer_list<std::pair<float, float>> pts)
{
    std::vector<Vec3> v;
    v.reserve(pts.size());
    for (auto [x, y] : pts)
        v.push_back(Vec3{x, y, 0});
    return v;
}

Color grey(float g) { return Color{g, g, g, 1}; }

// Fixed index mark of the bezel: white, lit, at height z.
Polygon* addMark(Object& root, const std::string& name, float z,
                 std::initializer_list<std::pair<float, float>> pts)
{
    auto* p = root.add<Polygon>(name);
    p->setPosition(0, 0, z);
    p->nodes = nodes2d(pts);
    p->material().ambient = grey(0.8f);
    p->material().diffuse = grey(1);
    return p;
}

FlatText* addLabel(Object& root, const std::string& name, const BitmapFont* font, float x, float y,
                   const char* text, Color color)
{
    auto* t = root.add<FlatText>(name);
    t->font = font;
    t->alignment = TextAlignment::Left;
    t->layout = TextLayout::Top;
    t->modulateColor = color;
    t->setPosition(x, y, 0.71f);
    t->setScale(0.03f, 0.03f, 1);
    t->setText(text);
    return t;
}

}  // namespace

RmiInstrument::RmiInstrument(InstrumentAssets& assets) : Instrument("SceneRMI")
{
    AddPictureMaterial(assets.materials, "FondoRMI", "rmi_fondo.jpg", TextureMode::Decal);
    AddPictureMaterial(assets.materials, "NumerosRMI", "rmi_numeros.jpg", TextureMode::Decal);
    scene_.setMaterialLibrary(&assets.materials);
    const BitmapFont* font = assets.font("FontsRMI", "Tahoma", 11);

    Object& root = scene_.root();

    addMark(root, "Derecha", 0.71f, {{2.8f, 0.15f}, {2.8f, -0.15f}, {2.6f, 0}});

    // Needle 2: green double-line arrow, head toward −Y of its frame; parked
    // across the dial toward the left.
    needle2 = root.add<Dummy>("DummyAguja2RMI");
    needle2->setPosition(0, 0, 0.4f);
    needle2->setRollAngle(kNeedle2ParkedRoll);
    auto* aguja2 = needle2->add<Lines>("Aguja2RMI");
    aguja2->lineWidth = 3;
    aguja2->antiAliased = true;
    aguja2->lineColor = kGreen;
    aguja2->nodes = nodes2d({{0, 2.1349f}, {0, 1.4555f}, {0.099f, 1.4555f}, {0.099f, -1.6014f},
                             {0.198f, -1.6014f}, {0, -2.2807f}, {-0.198f, -1.6014f},
                             {-0.099f, -1.6014f}, {-0.099f, 1.4555f}, {0, 1.4555f}});
    auto* hub2 = needle2->add<Disk>("GLDisk4");
    hub2->outerRadius = 0.3672f;
    hub2->setPosition(0, 0, 0.01f);
    hub2->material().ambient = grey(0.35f);
    hub2->material().diffuse = grey(0);

    // Needle 1: filled yellow bar, head toward −Y; parked toward the right.
    needle1 = root.add<Dummy>("DummyAguja1RMI");
    needle1->setPosition(0, 0, 0.6f);
    needle1->setRollAngle(kNeedle1ParkedRoll);
    auto* aguja1 = needle1->add<Polygon>("Aguja1RMI");
    aguja1->nodes = nodes2d({{0.06f, 2.0465f}, {0.06f, -1.5505f}, {0.15f, -1.5505f}, {0, -2.15f},
                             {-0.15f, -1.5505f}, {-0.06f, -1.5505f}, {-0.06f, 2.0465f}});
    aguja1->material().diffuse = kYellow;
    aguja1->material().ambient = grey(0.2f);
    auto* hub1 = needle1->add<Disk>("GLDisk3");
    hub1->outerRadius = 0.2f;
    hub1->setPosition(0, 0, 0.01f);
    hub1->material().ambient = grey(0.55f);
    hub1->material().diffuse = grey(0);

    // Compass card, turned by the heading.
    card = root.add<Dummy>("DummyEsferaRMI");
    auto* ring = card->add<Disk>("GLDisk1");
    ring->innerRadius = 2.2f;
    ring->outerRadius = 2.8f;
    ring->slices = 64;
    ring->setPosition(0, 0, 0.6f);
    ring->material().libraryMaterial = "FondoRMI";
    auto* numbers = card->add<Disk>("GLDisk5");
    numbers->outerRadius = 3;
    numbers->material().libraryMaterial = "NumerosRMI";

    light = root.add<Light>("LuzRMI");
    light->setPosition(0, 0, 2.5f);
    light->ambient = Color{0, 0, 0, 1};
    light->diffuse = Color{1, 1, 1, 1};
    light->specular = Color{0, 0, 0, 1};

    shadow1 = AddShadowPlane(root, "SombraAguja1RMI", 0.001f, 6, needle1, light);
    shadow2 = AddShadowPlane(root, "SombraAguja1RMI2", 0.401f, 6, needle1, light);

    auto* bezel = root.add<Disk>("MarcoExterior");
    bezel->innerRadius = 2.7f;
    bezel->outerRadius = 5;
    bezel->slices = 32;
    bezel->setPosition(0, 0, 0.7f);
    bezel->material().ambient = grey(0.05f);
    bezel->material().diffuse = grey(0.1f);

    auto* lubber = root.add<Polygon>("Arriba");
    lubber->setPosition(0, 0, 0.8f);
    lubber->nodes = nodes2d({{-0.25f, 2.9f}, {0.25f, 2.9f}, {0, 2.4f}});
    lubber->material().ambient = Color{0.85f, 0.53f, 0.1f, 1};
    lubber->material().diffuse = Color{1, 0.498039f, 0, 1};

    addMark(root, "Izquierda", 0.71f, {{-2.8f, 0.15f}, {-2.6f, 0}, {-2.8f, -0.15f}});
    addMark(root, "AbajoIzquierda", 0.71f,
            {{-2.0860f, -1.8738f}, {-1.8385f, -1.8385f}, {-1.8738f, -2.0860f}});
    addMark(root, "ArribaIzquierda", 0.71f,
            {{-1.8738f, 2.0860f}, {-1.8385f, 1.8385f}, {-2.0860f, 1.8738f}});
    addMark(root, "ArribaDerecha", 0.71f,
            {{1.8738f, 2.0860f}, {2.0860f, 1.8738f}, {1.8385f, 1.8385f}});
    addMark(root, "AbajoDerecha", 0.71f,
            {{2.0860f, -1.8738f}, {1.8738f, -2.0860f}, {1.8385f, -1.8385f}});
    addMark(root, "Abajo", 0.71f,
            {{-0.1f, -2.9f}, {-0.1f, -2.6f}, {0, -2.3f}, {0.1f, -2.6f}, {0.1f, -2.9f}});

    // Source labels: VOR below the dial, ADF down its sides, in each needle's colour.
    addLabel(root, "VOR1", font, -1.5f, -2.55f, "VOR", kYellow);
    addLabel(root, "VOR2", font, 0.8f, -2.55f, "VOR", kGreen);
    addLabel(root, "A1", font, -3, -0.3f, "A", kYellow);
    addLabel(root, "D1", font, -3, -0.65f, "D", kYellow);
    addLabel(root, "F1", font, -3, -1, "F", kYellow);
    addLabel(root, "A2", font, 2.8f, -0.3f, "A", kGreen);
    addLabel(root, "D2", font, 2.8f, -0.65f, "D", kGreen);
    addLabel(root, "F2", font, 2.8f, -1, "F", kGreen);

    camara = root.add<Camera>("CamaraRMI");
    camara->setPosition(0, 0, 6);
    camara->setDirection({0, 0, -1});
    camara->setUp({0, 1, 0});
    camara->targetObject = card;
    camara->style = CameraStyle::Perspective;
    camara->depthOfView = 100;
    camara->setFocalLength(37);  // the panel sets 50 × ZOOM at start-up
    camera_ = camara;
}

void RmiInstrument::initState(PanelState& s)
{
    s.FLastNeedle1Bearing = kNeedle1ParkValue;
    s.FLastNeedle2Bearing = kNeedle2ParkValue;
}

float RmiInstrument::bearingRoll(std::int32_t bearing)
{
    return float(-double(bearing) * 180.0 / 3276800.0);
}

RmiInstrument::Needle RmiInstrument::needle(int index) const
{
    if (index == 1)
        return Needle{needle1, &PanelState::FNeedle1Active, &PanelState::FNeedle1Bearing,
                      &PanelState::FLastNeedle1Bearing, &PanelState::FBitsVar44,
                      kNeedle1ParkedRoll, kNeedle1ParkValue};
    return Needle{needle2, &PanelState::FNeedle2Active, &PanelState::FNeedle2Bearing,
                  &PanelState::FLastNeedle2Bearing, &PanelState::FBitsVar53,
                  kNeedle2ParkedRoll, kNeedle2ParkValue};
}

void RmiInstrument::mount(const Needle& n, PanelState& s)
{
    const bool onCard = n.frame->parent() == card;
    const bool toCard = s.*n.active && !(s.*n.parkBits)[0];
    if (toCard && !onCard) {
        // Keeps its own position and roll, now relative to the card.
        n.frame->moveTo(card);
    } else if (!toCard && onCard) {
        n.frame->moveTo(card->parent());
        n.frame->setRollAngle(n.parkedRoll);
        s.*n.lastBearing = n.parkValue;
    }
}

void RmiInstrument::turn(const Needle& n, PanelState& s)
{
    if ((s.*n.parkBits)[0])
        return;
    const std::int32_t bearing = s.*n.bearing;
    if (!(s.*n.active) && bearing == 0)
        return;
    std::int64_t diff = std::int64_t(bearing) - std::int64_t(s.*n.lastBearing);
    if (diff < 0)
        diff = -diff;
    if (diff >= kBearingThreshold) {
        n.frame->setRollAngle(bearingRoll(bearing));
        s.*n.lastBearing = bearing;
    }
}

void RmiInstrument::tickNeedles(PanelState& s)
{
    const Needle n1 = needle(1), n2 = needle(2);
    mount(n1, s);
    mount(n2, s);
    turn(n1, s);
    turn(n2, s);
}

void RmiInstrument::removeShadows()
{
    if (shadow1)
        scene_.destroy(shadow1);
    if (shadow2)
        scene_.destroy(shadow2);
    shadow1 = nullptr;
    shadow2 = nullptr;
}
