#include "instruments/standard/altimeter.h"

#include <cmath>

#include "instruments/builders.h"
#include "iocp/panel_state.h"

using scene::Vec3;
using namespace instruments;

namespace {

// Every drum stands with its axis along +x, built turned to 162°
// (Direction already includes that turn), where it shows its cell 0.
void setDrumAxis(scene::Cylinder* c)
{
    c->setUp({1, 0, 0});
    c->setDirection({0, -0.309017f, -0.951057f});
    c->setStoredAngles(0, 162, 0);
}

// A number drum of radius 1 standing at its cell 0.
scene::Cylinder* addDrum(scene::Scene& s, const char* name, Vec3 pos, Vec3 scale, float height, const char* material)
{
    auto* c = s.add<scene::Cylinder>(name);
    c->setPosition(pos);
    setDrumAxis(c);
    c->setScale(scale);
    c->topRadius = 1;
    c->bottomRadius = 1;
    c->height = height;
    c->slices = 64;
    c->stacks = 1;
    c->side = c->top = c->bottom = true;
    c->material().libraryMaterial = material;
    return c;
}

// The drums that show a digit per cell (ten-thousands, thousands, hundreds).
scene::Cylinder* addDigitDrum(scene::Scene& s, const char* name, Vec3 pos, const char* material)
{
    return addDrum(s, name, pos, {1.7f, 1, 1.7f}, 0.7f, material);
}

scene::LibraryMaterial drumStrip(const char* name, const char* file)
{
    scene::LibraryMaterial m;
    m.name = name;
    m.textureFile = file;
    m.textureMode = scene::TextureMode::Modulate;  // lit by LuzALT, default colours
    return m;
}

}  // namespace

AltimeterInstrument::AltimeterInstrument(InstrumentAssets& assets) : Instrument("SceneALT")
{
    assets.materials.add(drumStrip("Numeros", "alt_numeros.jpg"));
    {
        scene::LibraryMaterial m = drumStrip("Veintenas", "alt_veintenas.jpg");
        m.colors.shininess = 128;
        assets.materials.add(std::move(m));
    }
    assets.materials.add(drumStrip("DecenasMil", "alt_decenasmil.jpg"));
    addPictureMaterial(assets.materials, "Altimetro", "alt_dial.jpg", scene::TextureMode::Decal);

    scene::Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);

    // Twenties drum, behind the right part of the window.
    twentiesDrum_ = addDrum(s, "VeintenasALT", {1.13f, 1.05f, -1.65f}, {1.75f, 1.1f, 1.75f}, 1, "Veintenas");

    light_ = addLight(s.root(), "LuzALT", 4, {0, 0, 0, 1});

    dial_ = s.add<scene::Disk>("EsferaALT");
    dial_->outerRadius = 3;
    dial_->slices = 64;
    dial_->startAngle = 0;
    dial_->sweepAngle = 360;
    dial_->material().libraryMaterial = "Altimetro";

    // The needle group: the step turns it by its roll angle.
    needle_ = s.add<scene::Dummy>("DummyAgujaALT");
    needle_->setPosition(0, 0, 1);
    needle_->setScale(1, 0.95f, 1);
    needle_->setDirection({0, 0, 1});

    const scene::Color grey{0.3f, 0.3f, 0.3f, 1};
    const scene::Color white{1, 1, 1, 1};

    auto* shaft = needle_->add<scene::Polygon>("AgujaALT");
    shaft->nodes = {{-0.03f, 0, 0}, {0.03f, 0, 0}, {0.03f, 1.2f, 0}, {-0.03f, 1.2f, 0}};
    shaft->material().diffuse = grey;

    auto* arc = needle_->add<scene::Disk>("ArcoALT");
    arc->setPosition(0, 1.9f, 0.1f);
    arc->setScale(0.3f, 1.5f, 1);
    arc->outerRadius = 0.3f;
    arc->slices = 64;
    arc->startAngle = 90;
    arc->sweepAngle = 180;
    arc->material().diffuse = white;

    auto* tip = needle_->add<scene::Polygon>("PuntaALT");
    tip->nodes = {{-0.1f, 1.9f, 0.1f}, {0.1f, 1.9f, 0.1f}, {0, 2.4f, 0.1f}};
    tip->material().diffuse = white;

    auto* hub = needle_->add<scene::Disk>("Eje");
    hub->outerRadius = 0.1f;
    hub->slices = 16;
    hub->material().diffuse = grey;

    auto* outerShaft = needle_->add<scene::Polygon>("AgujaALT2");
    outerShaft->nodes = {{-0.03f, 1.2f, 0}, {0.03f, 1.2f, 0}, {0.03f, 1.5f, 0}, {-0.03f, 1.5f, 0}};
    outerShaft->material().diffuse = white;

    hundredsDrum_ = addDigitDrum(s, "CentenasALT", {0.39f, 1.05f, -1.6f}, "Numeros");
    thousandsDrum_ = addDigitDrum(s, "MilesALT", {-0.5f, 1.05f, -1.6f}, "Numeros");
    tenThousandsDrum_ = addDigitDrum(s, "DiezMilALT", {-1.16f, 1.05f, -1.6f}, "DecenasMil");

    needleShadow_ = addShadowPlane(s.root(), "SombraAgujaALT", 0.5f, 7, needle_, light_);

    // Black ring masking everything outside the dial.
    bezel_ = s.add<scene::Disk>("MarcoExteriorALT");
    bezel_->setPosition(0, 0, 0.01f);
    bezel_->innerRadius = 2.95f;
    bezel_->outerRadius = 6;
    bezel_->slices = 32;
    bezel_->material() = colours({0, 0, 0, 1}, {0, 0, 0, 1});

    camera_ = addCamera(s.root(), "CamaraALT", {.distance = 6, .target = dial_, .focalLength = 44, .looksDown = false});
}

AltimeterInstrument::Targets AltimeterInstrument::targetsFor(std::int32_t altitude)
{
    // Integer division and remainder truncate toward zero; a negative altitude
    // gives negative quotients, which select cells counted backward from 0.
    // |altitude / 10000| ≤ 214748, so 36 × q stays far inside 32 bits.
    Targets t{};
    const std::int32_t q10000 = altitude / 10000;
    const std::int32_t q1000 = (altitude % 10000) / 1000;
    const std::int32_t q100 = (altitude % 1000) / 100;
    t.tenThousands = kDrumZeroAngle - kDegreesPerCell * q10000;
    t.thousands = kDrumZeroAngle - kDegreesPerCell * q1000;
    t.hundreds = kDrumZeroAngle - kDegreesPerCell * q100;

    // Twenties: 00, 20, 40, 60, 80 sit on cells 0, 2, 4, 6, 8.
    // For a negative remainder (−99 … −1) the drum counts the twenties back
    // from the hundred, as the hundreds drum counts its cells backward:
    // −1 … −19 shows 00, −20 … −39 shows 80, −40 … −59 shows 60,
    // −60 … −79 shows 40 and −80 … −99 shows 20 (−150 reads 0 9 60).
    static constexpr std::int32_t kTwenties[5] = {162, 90, 18, 306, 234};
    const std::int32_t label = (altitude % 100) / 20;  // −4 … 4
    t.twenties = kTwenties[label >= 0 ? label : label + 5];

    const std::int32_t r = altitude % 1000;
    t.needle = static_cast<float>(static_cast<double>(r) * 0.36);
    return t;
}

void AltimeterInstrument::tick(const PanelState& s)
{
    const std::int32_t altitude = s.FAltitude;
    if (altitude == last_.altitude)
        return;

    const Targets t = targetsFor(altitude);
    // Needle: clockwise by A from 12 o'clock.
    needle_->setRollAngle(360.0f - t.needle);
    // The drums roll one after the other, left to right.
    turnDrum(tenThousandsDrum_, static_cast<float>(t.tenThousands));
    turnDrum(thousandsDrum_, static_cast<float>(t.thousands));
    turnDrum(hundredsDrum_, static_cast<float>(t.hundreds));
    turnDrum(twentiesDrum_, static_cast<float>(t.twenties));

    last_.altitude = altitude;
}

void AltimeterInstrument::turnDrum(scene::Cylinder* drum, float target)
{
    if (!drum || !std::isfinite(target))
        return;

    // a: the kept angle (−180 … 180) truncated, into 0 … 359.
    std::int32_t a = static_cast<std::int32_t>(drum->turnAngle());
    if (a < 0)
        a += 360;

    // b: the target truncated; a negative one made positive once, a target
    // above 359 left as it is. A target of 2^24 or more (never given by the
    // step, whose targets stay below 8 million) is first reduced by whole
    // turns, which does not move the drum: the conversion to an integer stays
    // defined and the drum, which keeps its angle in single precision, keeps
    // it exactly.
    double x = target;
    if (std::fabs(x) >= 16777216.0)
        x = std::fmod(x, 360.0);
    std::int32_t b = static_cast<std::int32_t>(x);
    if (b < 0)
        b += 360;

    // c: the way to go, the short way round. Exactly ±180 is left as it is.
    // Differences of more than one turn (far-out altitudes) are reduced by
    // whole turns as well, so a drum never rolls more than 10 steps.
    std::int64_t c = static_cast<std::int64_t>(b) - a;
    if (c > 180)
        c -= 360 * ((c - 180 + 359) / 360);
    else if (c < -180)
        c += 360 * ((-180 - c + 359) / 360);

    const std::int64_t n = c / kDrumStep;  // toward zero
    if (n > 0) {
        for (std::int64_t k = 1; k <= n; ++k) {
            drum->setTurnAngle(static_cast<float>(a + kDrumStep * k));
            drawNow();
        }
    } else if (n < 0) {
        for (std::int64_t k = 1; k <= -n; ++k) {
            drum->setTurnAngle(static_cast<float>(a - kDrumStep * k));
            drawNow();
        }
    }

    // Land exactly on the target; the tick's normal redraw shows it.
    if (a != b)
        drum->setTurnAngle(static_cast<float>(b));
}

void AltimeterInstrument::removeShadows()
{
    if (needleShadow_) {
        scene_.destroy(needleShadow_);
        needleShadow_ = nullptr;
    }
}
