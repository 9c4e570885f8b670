#include "instruments/navigation/rmi.h"

#include <initializer_list>

#include "instruments/builders.h"

using namespace scene;
using namespace instruments;

namespace {

const Color kYellow{1, 1, 0, 1};
const Color kGreen{0.196078f, 0.8f, 0.196078f, 1};

Color grey(float g) { return Color{g, g, g, 1}; }

// Fixed index mark of the bezel: white, lit, at height z.
Polygon* addMark(Object& root, const std::string& name, float z, std::initializer_list<std::pair<float, float>> pts)
{
    auto* p = root.add<Polygon>(name);
    p->setPosition(0, 0, z);
    p->nodes = nodesAt(pts);
    p->material() = colours(grey(0.8f), grey(1));
    return p;
}

FlatText* addLabel(Object& root, const std::string& name, const BitmapFont* font, float x, float y, const char* text,
                   Color color)
{
    return addText(root, name, font, {x, y, 0.71f}, {0.03f, 0.03f, 1}, text, TextAlignment::Left, TextLayout::Top,
                   color);
}

}  // namespace

// The parts are added in the order they are drawn: the right index mark, the
// needles (2 under 1), the compass card, the light and needle 1's shadows, the
// bezel with the lubber mark, the other index marks and the source labels.
RmiInstrument::RmiInstrument(InstrumentAssets& assets) : Instrument("SceneRMI")
{
    addPictureMaterial(assets.materials, "FondoRMI", "rmi_fondo.jpg", TextureMode::Decal);
    addPictureMaterial(assets.materials, "NumerosRMI", "rmi_numeros.jpg", TextureMode::Decal);
    scene_.setMaterialLibrary(&assets.materials);
    const BitmapFont* font = assets.font("FontsRMI", "Tahoma", 11);

    addMark(scene_.root(), "Derecha", 0.71f, {{2.8f, 0.15f}, {2.8f, -0.15f}, {2.6f, 0}});
    addNeedle2();
    addNeedle1();
    addCard();
    addLightAndShadows();
    addBezel();
    addIndexMarks();
    addSourceLabels(font);

    // The panel sets the focal length to 50 × ZOOM at start-up.
    camera_ = addCamera(scene_.root(), "CamaraRMI", {.distance = 6, .target = card_, .focalLength = 37});
}

// Needle 2: green double-line arrow, head toward −Y of its frame; parked
// across the dial toward the left.
void RmiInstrument::addNeedle2()
{
    needle2_ = scene_.root().add<Dummy>("DummyAguja2RMI");
    needle2_->setPosition(0, 0, 0.4f);
    needle2_->setRollAngle(kNeedle2ParkedRoll);
    addLines(*needle2_, "Aguja2RMI",
             nodesAt({{0, 2.1349f},
                      {0, 1.4555f},
                      {0.099f, 1.4555f},
                      {0.099f, -1.6014f},
                      {0.198f, -1.6014f},
                      {0, -2.2807f},
                      {-0.198f, -1.6014f},
                      {-0.099f, -1.6014f},
                      {-0.099f, 1.4555f},
                      {0, 1.4555f}}),
             kGreen, 3, true);
    auto* hub2 = needle2_->add<Disk>("GLDisk4");
    hub2->outerRadius = 0.3672f;
    hub2->setPosition(0, 0, 0.01f);
    hub2->material() = colours(grey(0.35f), grey(0));
}

// Needle 1: filled yellow bar, head toward −Y; parked toward the right.
void RmiInstrument::addNeedle1()
{
    needle1_ = scene_.root().add<Dummy>("DummyAguja1RMI");
    needle1_->setPosition(0, 0, 0.6f);
    needle1_->setRollAngle(kNeedle1ParkedRoll);
    auto* needle1Bar = needle1_->add<Polygon>("Aguja1RMI");
    needle1Bar->nodes = nodesAt({{0.06f, 2.0465f},
                                 {0.06f, -1.5505f},
                                 {0.15f, -1.5505f},
                                 {0, -2.15f},
                                 {-0.15f, -1.5505f},
                                 {-0.06f, -1.5505f},
                                 {-0.06f, 2.0465f}});
    needle1Bar->material() = colours(grey(0.2f), kYellow);
    auto* hub1 = needle1_->add<Disk>("GLDisk3");
    hub1->outerRadius = 0.2f;
    hub1->setPosition(0, 0, 0.01f);
    hub1->material() = colours(grey(0.55f), grey(0));
}

// The compass card, turned by the heading: the ring and the numbers.
void RmiInstrument::addCard()
{
    card_ = scene_.root().add<Dummy>("DummyEsferaRMI");
    auto* ring = card_->add<Disk>("GLDisk1");
    ring->innerRadius = 2.2f;
    ring->outerRadius = 2.8f;
    ring->slices = 64;
    ring->setPosition(0, 0, 0.6f);
    ring->material().libraryMaterial = "FondoRMI";
    auto* numbers = card_->add<Disk>("GLDisk5");
    numbers->outerRadius = 3;
    numbers->material().libraryMaterial = "NumerosRMI";
}

// The light, and needle 1's shadows: one low on the card, one over needle 2.
void RmiInstrument::addLightAndShadows()
{
    Object& root = scene_.root();
    light_ = addLight(root, "LuzRMI", 2.5f, Color{0, 0, 0, 1});

    needle1Shadow_ = addShadowPlane(root, "SombraAguja1RMI", 0.001f, 6, needle1_, light_);
    needle1UpperShadow_ = addShadowPlane(root, "SombraAguja1RMI2", 0.401f, 6, needle1_, light_);
}

// The fixed bezel and the lubber mark at its top.
void RmiInstrument::addBezel()
{
    Object& root = scene_.root();
    auto* bezel = root.add<Disk>("MarcoExterior");
    bezel->innerRadius = 2.7f;
    bezel->outerRadius = 5;
    bezel->slices = 32;
    bezel->setPosition(0, 0, 0.7f);
    bezel->material() = colours(grey(0.05f), grey(0.1f));

    auto* lubber = root.add<Polygon>("Arriba");
    lubber->setPosition(0, 0, 0.8f);
    lubber->nodes = nodesAt({{-0.25f, 2.9f}, {0.25f, 2.9f}, {0, 2.4f}});
    lubber->material() = colours(Color{0.85f, 0.53f, 0.1f, 1}, Color{1, 0.498039f, 0, 1});
}

// The bezel's index marks but the right one (added first, under the
// needles).
void RmiInstrument::addIndexMarks()
{
    Object& root = scene_.root();
    addMark(root, "Izquierda", 0.71f, {{-2.8f, 0.15f}, {-2.6f, 0}, {-2.8f, -0.15f}});
    addMark(root, "AbajoIzquierda", 0.71f, {{-2.0860f, -1.8738f}, {-1.8385f, -1.8385f}, {-1.8738f, -2.0860f}});
    addMark(root, "ArribaIzquierda", 0.71f, {{-1.8738f, 2.0860f}, {-1.8385f, 1.8385f}, {-2.0860f, 1.8738f}});
    addMark(root, "ArribaDerecha", 0.71f, {{1.8738f, 2.0860f}, {2.0860f, 1.8738f}, {1.8385f, 1.8385f}});
    addMark(root, "AbajoDerecha", 0.71f, {{2.0860f, -1.8738f}, {1.8738f, -2.0860f}, {1.8385f, -1.8385f}});
    addMark(root, "Abajo", 0.71f, {{-0.1f, -2.9f}, {-0.1f, -2.6f}, {0, -2.3f}, {0.1f, -2.6f}, {0.1f, -2.9f}});
}

// Source labels: VOR below the dial, ADF down its sides, in each needle's
// colour.
void RmiInstrument::addSourceLabels(const BitmapFont* font)
{
    Object& root = scene_.root();
    addLabel(root, "VOR1", font, -1.5f, -2.55f, "VOR", kYellow);
    addLabel(root, "VOR2", font, 0.8f, -2.55f, "VOR", kGreen);
    addLabel(root, "A1", font, -3, -0.3f, "A", kYellow);
    addLabel(root, "D1", font, -3, -0.65f, "D", kYellow);
    addLabel(root, "F1", font, -3, -1, "F", kYellow);
    addLabel(root, "A2", font, 2.8f, -0.3f, "A", kGreen);
    addLabel(root, "D2", font, 2.8f, -0.65f, "D", kGreen);
    addLabel(root, "F2", font, 2.8f, -1, "F", kGreen);
}

void RmiInstrument::initLastApplied()
{
    last_.needle1Bearing = kNeedle1ParkValue;
    last_.needle2Bearing = kNeedle2ParkValue;
}

float RmiInstrument::bearingRoll(std::int32_t bearing) { return float(-double(bearing) * 180.0 / 3276800.0); }

RmiInstrument::Needle RmiInstrument::needle(int index) const
{
    if (index == 1)
        return Needle{needle1_,
                      &PanelState::FNeedle1Active,
                      &PanelState::FNeedle1Bearing,
                      &LastApplied::needle1Bearing,
                      &PanelState::FBitsVar44,
                      kNeedle1ParkedRoll,
                      kNeedle1ParkValue};
    return Needle{needle2_,
                  &PanelState::FNeedle2Active,
                  &PanelState::FNeedle2Bearing,
                  &LastApplied::needle2Bearing,
                  &PanelState::FBitsVar53,
                  kNeedle2ParkedRoll,
                  kNeedle2ParkValue};
}

void RmiInstrument::mount(const Needle& n, const PanelState& s)
{
    const bool onCard = n.frame->parent() == card_;
    const bool toCard = s.*n.active && !(s.*n.parkBits)[0];
    if (toCard && !onCard) {
        // Keeps its own position and roll, now relative to the card.
        n.frame->moveTo(card_);
    } else if (!toCard && onCard) {
        n.frame->moveTo(card_->parent());
        n.frame->setRollAngle(n.parkedRoll);
        last_.*n.lastBearing = n.parkValue;
    }
}

void RmiInstrument::turn(const Needle& n, const PanelState& s)
{
    if ((s.*n.parkBits)[0])
        return;
    const std::int32_t bearing = s.*n.bearing;
    if (!(s.*n.active) && bearing == 0)
        return;
    if (movedBy(bearing, last_.*n.lastBearing, kBearingThreshold)) {
        n.frame->setRollAngle(bearingRoll(bearing));
        last_.*n.lastBearing = bearing;
    }
}

void RmiInstrument::tick(const PanelState& s)
{
    const Needle n1 = needle(1), n2 = needle(2);
    mount(n1, s);
    mount(n2, s);
    turn(n1, s);
    turn(n2, s);
}

void RmiInstrument::removeShadows()
{
    if (needle1Shadow_)
        scene_.destroy(needle1Shadow_);
    if (needle1UpperShadow_)
        scene_.destroy(needle1UpperShadow_);
    needle1Shadow_ = nullptr;
    needle1UpperShadow_ = nullptr;
}
