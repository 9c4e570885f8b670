#include "instruments/standard/altimeter.h"

#include <cmath>

#include "iocp/panel_state.h"

using scene::Vec3;

namespace {

// Every drum stands with its axis along +x; the design stores it turned to 162°
// (Direction already includes that turn), where it shows its cell 0.
void setDrumAxis(scene::Cylinder* c)
{
    c->setUp({1, 0, 0});
    c->setDirection({0, -0.309017f, -0.951057f});
    c->setStoredAngles(0, 162, 0);
}

scene::Cylinder* addDigitDrum(scene::Scene& s, const char* name, Vec3 pos, const char* material)
{
    auto* c = s.add<scene::Cylinder>(name);
    c->setPosition(pos);
    setDrumAxis(c);
    c->setScale(1.7f, 1, 1.7f);
    c->topRadius = 1;
    c->bottomRadius = 1;
    c->height = 0.7f;
    c->slices = 64;
    c->stacks = 1;
    c->side = c->top = c->bottom = true;
    c->material().libraryMaterial = material;
    return c;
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
    {
        scene::LibraryMaterial m;
        m.name = "Altimetro";
        m.textureFile = "alt_dial.jpg";
        m.textureMode = scene::TextureMode::Decal;
        assets.materials.add(std::move(m));
    }

    scene::Scene& s = scene_;
    s.setMaterialLibrary(&assets.materials);

    // Twenties drum, behind the right part of the window.
    veintenas = s.add<scene::Cylinder>("VeintenasALT");
    veintenas->setPosition(1.13f, 1.05f, -1.65f);
    setDrumAxis(veintenas);
    veintenas->setScale(1.75f, 1.1f, 1.75f);
    veintenas->topRadius = 1;
    veintenas->bottomRadius = 1;
    veintenas->height = 1;
    veintenas->slices = 64;
    veintenas->stacks = 1;
    veintenas->side = veintenas->top = veintenas->bottom = true;
    veintenas->material().libraryMaterial = "Veintenas";

    luz = s.add<scene::Light>("LuzALT");
    luz->setPosition(0, 0, 4);
    luz->ambient = {0, 0, 0, 1};
    luz->diffuse = {1, 1, 1, 1};
    luz->specular = {0, 0, 0, 1};
    luz->constAttenuation = 1;
    luz->spotCutOff = 180;

    esfera = s.add<scene::Disk>("EsferaALT");
    esfera->outerRadius = 3;
    esfera->slices = 64;
    esfera->startAngle = 0;
    esfera->sweepAngle = 360;
    esfera->material().libraryMaterial = "Altimetro";

    // The needle group: the block turns it by its roll angle.
    dummyAguja = s.add<scene::Dummy>("DummyAgujaALT");
    dummyAguja->setPosition(0, 0, 1);
    dummyAguja->setScale(1, 0.95f, 1);
    dummyAguja->setDirection({0, 0, 1});

    const scene::Color grey{0.3f, 0.3f, 0.3f, 1};
    const scene::Color white{1, 1, 1, 1};

    auto* shaft = dummyAguja->add<scene::Polygon>("AgujaALT");
    shaft->nodes = {{-0.03f, 0, 0}, {0.03f, 0, 0}, {0.03f, 1.2f, 0}, {-0.03f, 1.2f, 0}};
    shaft->material().diffuse = grey;

    auto* arc = dummyAguja->add<scene::Disk>("ArcoALT");
    arc->setPosition(0, 1.9f, 0.1f);
    arc->setScale(0.3f, 1.5f, 1);
    arc->outerRadius = 0.3f;
    arc->slices = 64;
    arc->startAngle = 90;
    arc->sweepAngle = 180;
    arc->material().diffuse = white;

    auto* tip = dummyAguja->add<scene::Polygon>("PuntaALT");
    tip->nodes = {{-0.1f, 1.9f, 0.1f}, {0.1f, 1.9f, 0.1f}, {0, 2.4f, 0.1f}};
    tip->material().diffuse = white;

    auto* hub = dummyAguja->add<scene::Disk>("Eje");
    hub->outerRadius = 0.1f;
    hub->slices = 16;
    hub->material().diffuse = grey;

    auto* outerShaft = dummyAguja->add<scene::Polygon>("AgujaALT2");
    outerShaft->nodes = {{-0.03f, 1.2f, 0}, {0.03f, 1.2f, 0}, {0.03f, 1.5f, 0}, {-0.03f, 1.5f, 0}};
    outerShaft->material().diffuse = white;

    centenas = addDigitDrum(s, "CentenasALT", {0.39f, 1.05f, -1.6f}, "Numeros");
    miles = addDigitDrum(s, "MilesALT", {-0.5f, 1.05f, -1.6f}, "Numeros");
    diezMil = addDigitDrum(s, "DiezMilALT", {-1.16f, 1.05f, -1.6f}, "DecenasMil");

    sombraAguja = AddShadowPlane(s.root(), "SombraAgujaALT", 0.5f, 7, dummyAguja, luz);

    // Black ring masking everything outside the dial.
    marcoExterior = s.add<scene::Disk>("MarcoExteriorALT");
    marcoExterior->setPosition(0, 0, 0.01f);
    marcoExterior->innerRadius = 2.95f;
    marcoExterior->outerRadius = 6;
    marcoExterior->slices = 32;
    marcoExterior->material().ambient = {0, 0, 0, 1};
    marcoExterior->material().diffuse = {0, 0, 0, 1};

    camera_ = s.add<scene::Camera>("CamaraALT");
    camera_->setPosition(0, 0, 6);
    camera_->targetObject = esfera;
    camera_->depthOfView = 100;
    camera_->style = scene::CameraStyle::Perspective;
    camera_->setFocalLength(44);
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

void AltimeterInstrument::tick(PanelState& s)
{
    const std::int32_t altitude = s.FAltitude;
    if (altitude == s.FLastAltitude)
        return;

    const Targets t = targetsFor(altitude);
    // Needle: clockwise by A from 12 o'clock.
    dummyAguja->setRollAngle(360.0f - t.needle);
    // The drums roll one after the other, left to right.
    TurnDrum(diezMil, static_cast<float>(t.tenThousands));
    TurnDrum(miles, static_cast<float>(t.thousands));
    TurnDrum(centenas, static_cast<float>(t.hundreds));
    TurnDrum(veintenas, static_cast<float>(t.twenties));

    s.FLastAltitude = altitude;
}

void AltimeterInstrument::TurnDrum(scene::Cylinder* drum, float target)
{
    if (!drum || !std::isfinite(target))
        return;

    // a: the kept angle (−180 … 180) truncated, into 0 … 359.
    std::int32_t a = static_cast<std::int32_t>(drum->turnAngle());
    if (a < 0)
        a += 360;

    // b: the target truncated; a negative one made positive once, a target
    // above 359 left as it is. A target of 2^24 or more (never given by the
    // block, whose targets stay below 8 million) is first reduced by whole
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
            if (refreshMain)
                refreshMain();
        }
    } else if (n < 0) {
        for (std::int64_t k = 1; k <= -n; ++k) {
            drum->setTurnAngle(static_cast<float>(a - kDrumStep * k));
            if (refreshMain)
                refreshMain();
        }
    }

    // Land exactly on the target; the tick's normal redraw shows it.
    if (a != b)
        drum->setTurnAngle(static_cast<float>(b));
}

void AltimeterInstrument::removeShadows()
{
    if (sombraAguja) {
        scene_.destroy(sombraAguja);
        sombraAguja = nullptr;
    }
}
