#include "instruments/attitude/eadi.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "iocp/panel_state.h"

using namespace scene;

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kYellow{1, 1, 0, 1};
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kMagenta{1, 0, 1, 1};
const Color kLightBlue{0, 0.498f, 1, 1};
const Color kOrange{1, 0.5f, 0, 1};
const Color kSpeedGreen{0.196f, 0.8f, 0.196f, 1};

constexpr std::int64_t kAttitudeThreshold = 50;  // hundredths of a degree

struct XY {
    float x, y;
};

Material blackMaterial()
{
    Material m;
    m.ambient = Color{0, 0, 0, 1};
    m.diffuse = Color{0, 0, 0, 1};
    return m;
}

Material whiteMaterial()
{
    Material m;
    m.ambient = Color{1, 1, 1, 1};
    m.diffuse = Color{1, 1, 1, 1};
    return m;
}

std::vector<Vec3> nodesAt(std::initializer_list<XY> xy, float z = 0)
{
    std::vector<Vec3> out;
    out.reserve(xy.size());
    for (const XY& p : xy)
        out.push_back(Vec3{p.x, p.y, z});
    return out;
}

Lines* addLines(Object* parent, const std::string& name, std::vector<Vec3> nodes, Color colour,
                float width, bool antiAliased, Vec3 position = {})
{
    auto* l = parent->add<Lines>(name);
    l->nodes = std::move(nodes);
    l->lineColor = colour;
    l->lineWidth = width;
    l->antiAliased = antiAliased;
    l->setPosition(position);
    return l;
}

Polygon* addPolygon(Object* parent, const std::string& name, std::vector<Vec3> nodes,
                    const Material& material, Vec3 position = {})
{
    auto* p = parent->add<Polygon>(name);
    p->nodes = std::move(nodes);
    p->material() = material;
    p->setPosition(position);
    return p;
}

Plane* addPlane(Object* parent, const std::string& name, Vec3 position, float width, float height,
                const Material& material)
{
    auto* p = parent->add<Plane>(name);
    p->setPosition(position);
    p->width = width;
    p->height = height;
    p->material() = material;
    return p;
}

// Small ring of the ILS scales in the default material.
Disk* addDot(Object* parent, const std::string& name, Vec3 position)
{
    auto* d = parent->add<Disk>(name);
    d->setPosition(position);
    d->innerRadius = 0.04f;
    d->outerRadius = 0.06f;
    d->slices = 16;
    d->loops = 2;
    d->startAngle = 0;
    d->sweepAngle = 360;
    return d;
}

FlatText* addText(Object* parent, const std::string& name, const BitmapFont* font, Vec3 position,
                  Vec3 scale, const std::string& text, TextAlignment alignment, Color colour)
{
    auto* t = parent->add<FlatText>(name);
    t->font = font;
    t->setPosition(position);
    t->setScale(scale);
    t->setText(text);
    t->alignment = alignment;
    t->layout = TextLayout::Center;
    t->modulateColor = colour;
    return t;
}

// The red cross that takes a scale's pointer's place while its signal is invalid.
void addCrossLines(Object* cross, const std::string& first, const std::string& second)
{
    addLines(cross, first, nodesAt({{2.4f, -1}, {2.1f, 1}}), kRed, 2, false);
    addLines(cross, second, nodesAt({{2.4f, 1}, {2.1f, -1}}), kRed, 2, false);
}

std::int64_t absDiff(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

// Command errors are kept in 32-bit last-applied fields; an error beyond that
// range moves the bar exactly as far as the nearest representable one (both
// are far past the stop), so saturating keeps the picture and the bookkeeping.
std::int32_t saturate32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

void showIf(Object* o, bool visible)
{
    if (o->visible() != visible)
        o->setVisible(visible);
}

// Decimal text of an integer; at most 11 characters, so it stays in the
// string's own small buffer (no allocation on the tick).
std::string decimal(std::int32_t v) { return std::to_string(v); }

}  // namespace

EadiInstrument::EadiInstrument(InstrumentAssets& assets) : Instrument("SceneEADI")
{
    scene_.setMaterialLibrary(&assets.materials);
    build(assets);
}

void EadiInstrument::build(InstrumentAssets& assets)
{
    assets.materials.add(LibraryMaterial{
        .name = "EADI",
        .colors = {},
        .textureFile = "eadi.jpg",
        .textureMode = TextureMode::Decal,
        .minFilter = TextureFilter::LinearMipmapLinear,
        .magFilter = TextureFilter::Linear,
        .image = nullptr,
        .serial = 0,
    });
    const BitmapFont* font = assets.font ? assets.font("FontsEADI", "Verdana", 11) : nullptr;
    const Material black = blackMaterial();

    // ------------------------------------------------------------ fixed face
    fondo_ = scene_.add<Dummy>("DummyFondoEADI");

    // Glideslope scale, right of the window.
    ilsVerticalGroup_ = fondo_->add<Dummy>("DummyILSVertical");
    ilsVerticalGroup_->setPosition(0, 0, 0.01f);
    addLines(ilsVerticalGroup_, "ILSVOK",
             nodesAt({{-2.5f, -0.07f}, {-2.15f, -0.07f}, {-2.15f, 0.07f}, {-2.5f, 0.07f},
                      {-2.5f, -0.07f}}),
             kWhite, 2, false, Vec3{4.55f, 0, 0});
    addDot(ilsVerticalGroup_, "ILSVH1", Vec3{2.225f, 0.5f, 0});
    addDot(ilsVerticalGroup_, "ILSVH2", Vec3{2.225f, 1, 0});
    addDot(ilsVerticalGroup_, "ILSVL1", Vec3{2.225f, -0.5f, 0});
    addDot(ilsVerticalGroup_, "ILSVL2", Vec3{2.225f, -1, 0});
    cuboIlsVertical_ = ilsVerticalGroup_->add<Dummy>("CuboILSVertical");
    addText(cuboIlsVertical_, "LetraG", font, Vec3{2.57f, 0, -0.01f}, Vec3{0.02f, 0.02f, 0.02f},
            "G", TextAlignment::Center, kGreen);
    addLines(cuboIlsVertical_, "ILSVertical",
             nodesAt({{2.7f, -0.17f}, {2.7f, 0.17f}, {2.55f, 0.17f}, {2.42f, 0.09f},
                      {2.42f, -0.09f}, {2.55f, -0.17f}, {2.7f, -0.17f}}),
             kGreen, 2, true, Vec3{0, 0, 0.01f});
    tachaIlsVertical_ = ilsVerticalGroup_->add<Dummy>("TachaILSVertical");
    tachaIlsVertical_->setPosition(-0.025f, 0, 0);
    tachaIlsVertical_->setScale(1, 1.1f, 1);
    addCrossLines(tachaIlsVertical_, "GLLines2", "GLLines3");

    // Localizer scale, below the window.
    ilsHorizontalGroup_ = fondo_->add<Dummy>("DummyILSHorizontal");
    ilsHorizontalGroup_->setPosition(0, -2.25f, 0.01f);
    addDot(ilsHorizontalGroup_, "ILSHR1", Vec3{0.5f, 0, 0});
    addDot(ilsHorizontalGroup_, "ILSHR2", Vec3{1, 0, 0});
    addDot(ilsHorizontalGroup_, "ILSHL1", Vec3{-0.5f, 0, 0});
    addDot(ilsHorizontalGroup_, "ILSHL2", Vec3{-1, 0, 0});
    addLines(ilsHorizontalGroup_, "ILSHOK", nodesAt({{0, -0.24f}, {0, 0.24f}}), kWhite, 2, false);
    ilsHorizontal_ = addLines(ilsHorizontalGroup_, "ILSHorizontal",
                              nodesAt({{0, -0.18f}, {0.1f, 0}, {0, 0.18f}, {-0.1f, 0}, {0, -0.18f}}),
                              kGreen, 2, false, Vec3{0, 0, 0.01f});
    tachaIlsHorizontal_ = ilsHorizontalGroup_->add<Dummy>("TachaILSHorizontal");
    tachaIlsHorizontal_->setPosition(0, -2.25f, 0);
    tachaIlsHorizontal_->setRollAngle(90);  // a quarter turn counter-clockwise
    tachaIlsHorizontal_->setScale(1, 1.1f, 1);
    addCrossLines(tachaIlsHorizontal_, "GLLines4", "GLLines5");

    // Aircraft symbol and the black face around the circular window.
    addLines(fondo_, "BordeMorro",
             nodesAt({{-0.04f, -0.04f}, {-0.04f, 0.04f}, {0.04f, 0.04f}, {0.04f, -0.04f},
                      {-0.04f, -0.04f}},
                     0.01f),
             kYellow, 2, true);
    auto* ring = fondo_->add<Disk>("GLDisk2");
    ring->setPosition(0, 0, -0.01f);
    ring->innerRadius = 2;
    ring->outerRadius = 8;
    ring->slices = 64;
    ring->sweepAngle = 360;
    ring->material() = black;
    addPlane(fondo_, "GLPlane1", Vec3{3.75f, 0, 0}, 4, 16, black);
    addPlane(fondo_, "GLPlane2", Vec3{-3.75f, 0, 0}, 4, 16, black);
    addPolygon(fondo_, "AlaIzquierda",
               nodesAt({{-1.16f, -0.04f}, {-1.16f, 0.04f}, {-0.3f, 0.04f}, {-0.3f, -0.15f},
                        {-0.4f, -0.15f}, {-0.4f, -0.04f}}),
               black);
    addLines(fondo_, "BordeAlaIzquierda",
             nodesAt({{-1.16f, -0.04f}, {-1.16f, 0.04f}, {-0.3f, 0.04f}, {-0.3f, -0.15f},
                      {-0.4f, -0.15f}, {-0.4f, -0.04f}, {-1.16f, -0.04f}},
                     0.01f),
             kYellow, 2, true);
    addPolygon(fondo_, "AlaDerecha",
               nodesAt({{1.16f, -0.05f}, {1.16f, 0.05f}, {0.3f, 0.05f}, {0.3f, -0.15f},
                        {0.4f, -0.15f}, {0.4f, -0.05f}}),
               black);
    addLines(fondo_, "BordeAlaDerecha",
             nodesAt({{1.16f, -0.04f}, {1.16f, 0.04f}, {0.3f, 0.04f}, {0.3f, -0.15f},
                      {0.4f, -0.15f}, {0.4f, -0.04f}, {1.16f, -0.04f}},
                     0.01f),
             kYellow, 2, true);
    addPlane(fondo_, "Morro", Vec3{0, 0, 0.1f}, 0.08f, 0.08f, black);

    // Bank scale: each mark drawn as if at the top and turned about the centre.
    auto* rollMarks = fondo_->add<Dummy>("RollMarks");
    struct Mark {
        const char* name;
        float roll;
        std::vector<Vec3> nodes;
        float width;
    };
    const auto tickMark = [](float top, float z = 0) { return nodesAt({{0, 2.05f}, {0, top}}, z); };
    const Mark marks[] = {
        {"Nivelado", 0, nodesAt({{0, 2}, {0.14f, 2.25f}, {-0.14f, 2.25f}, {0, 2}}), 3},
        {"I10", 10, tickMark(2.2f), 2},
        {"D10", -10, tickMark(2.2f), 2},
        {"I20", 20, tickMark(2.2f), 2},
        {"D20", -20, tickMark(2.2f), 2},
        {"I30", 30, tickMark(2.3f), 2},
        {"D30", -30, tickMark(2.3f), 2},
        {"I45", 45, nodesAt({{0, 2}, {0.1f, 2.17f}, {-0.1f, 2.17f}, {0, 2}}), 3},
        {"D45", -45, nodesAt({{0, 2}, {0.1f, 2.17f}, {-0.1f, 2.17f}, {0, 2}}), 3},
        {"I60", 60, tickMark(2.3f, 0.01f), 2},
        {"D60", -60, tickMark(2.3f, 0.01f), 2},
        {"I90", 0, nodesAt({{-2, 0}, {-1.55f, 0}}, 0.01f), 2},
        {"D90", 180, nodesAt({{-2, 0}, {-1.55f, 0}}, 0.01f), 2},
    };
    for (const Mark& m : marks) {
        Lines* l = addLines(rollMarks, m.name, m.nodes, kWhite, m.width, false);
        l->setRollAngle(m.roll);
    }

    // Speed scale (static).
    auto* speed = fondo_->add<Dummy>("SpeedControl");
    speed->setPosition(0.1f, 0, 0.01f);
    const auto diamond = [] {
        return nodesAt({{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}, {-0.1f, -0.1f}});
    };
    Lines* fast = addLines(speed, "SpeedFast", diamond(), kWhite, 2, true, Vec3{-2.325f, 0.525f, 0});
    fast->setRollAngle(45);
    fast->setScale(0.65f, 0.65f, 0.65f);
    addLines(speed, "SpeedOK",
             nodesAt({{-2.5f, -0.07f}, {-2.15f, -0.07f}, {-2.15f, 0.07f}, {-2.5f, 0.07f},
                      {-2.5f, -0.07f}}),
             kWhite, 2, false);
    Lines* slow = addLines(speed, "SpeedSlow", diamond(), kWhite, 2, true, Vec3{-2.325f, -0.525f, 0});
    slow->setRollAngle(45);
    slow->setScale(0.65f, 0.65f, 0.65f);
    addLines(speed, "Speed",
             nodesAt({{-2.5f, -0.07f}, {-2.05f, -0.07f}, {-2.05f, 0.07f}, {-2.5f, 0.07f},
                      {-2.5f, -0.07f}}),
             kSpeedGreen, 2, false, Vec3{-0.5f, 0, 0});
    addText(speed, "LetraF", font, Vec3{-2.325f, 1.05f, 0}, Vec3{0.025f, 0.025f, 0.025f}, "F",
            TextAlignment::Center, kWhite);
    addText(speed, "LetraS", font, Vec3{-2.325f, -1.05f, 0}, Vec3{0.025f, 0.025f, 0.025f}, "S",
            TextAlignment::Center, kWhite);

    // Radio altitude read-out.
    const Vec3 textScale{0.02f, 0.02f, 0.025f};
    altitudRadar_ = fondo_->add<Dummy>("AltitudRadar");
    altitudRadar_->setPosition(0, 0, 0.01f);
    radioAltitud_ = addText(altitudRadar_, "RadioAltitud", font, Vec3{2.325f, -2.25f, 0}, textScale,
                            "2500", TextAlignment::Right, kLightBlue);
    addText(altitudRadar_, "RA", font, Vec3{2.4f, -2.25f, 0}, textScale, "RA", TextAlignment::Left,
            kWhite);

    // Decision height read-out and its alert box.
    decisionHeight_ = fondo_->add<Dummy>("DecisionHeight");
    decisionHeight_->setPosition(0, 0, 0.01f);
    cuadroDh_ = addLines(decisionHeight_, "CuadroDHWarning",
                         nodesAt({{1.175f, -2.4f}, {1.625f, -2.4f}, {1.625f, -2.1f}, {1.175f, -2.1f},
                                  {1.175f, -2.4f}}),
                         kWhite, 3, false, Vec3{0, 0, 0.02f});
    dhWarning_ = addText(decisionHeight_, "DHWarning", font, Vec3{1.4f, -2.25f, 0.01f}, textScale,
                         "DH", TextAlignment::Center, kOrange);
    altitudDecision_ = addText(decisionHeight_, "AltitudDecision", font, Vec3{-2.5f, -2.25f, 0},
                               textScale, "0", TextAlignment::Right, kLightBlue);
    addText(decisionHeight_, "TextoDH", font, Vec3{-2.45f, -2.25f, 0}, textScale, "DH",
            TextAlignment::Left, kWhite);

    // ------------------------------------------------------------ light (never shines)
    light_ = scene_.add<Light>("LuzEADI");
    light_->setPosition(0, 0, 6);
    light_->shining = false;
    light_->constAttenuation = 1;
    light_->spotCutOff = 180;

    // ------------------------------------------------------------ moving picture
    horizonte_ = scene_.add<Dummy>("DummyHorizonteEADI");
    horizonte_->setPosition(0, 0, -0.1f);
    runway_ = addLines(horizonte_, "RunWay",
                       nodesAt({{-0.4f, -0.15f}, {0.4f, -0.15f}, {0.4f, -0.3f}, {0.25f, -0.3f},
                                {0.05f, -0.15f}, {-0.05f, -0.15f}, {-0.25f, -0.3f}, {-0.4f, -0.3f},
                                {-0.4f, -0.15f}}),
                       kYellow, 2, false, Vec3{0, 0, 0.101f});
    horizonte2_ = horizonte_->add<Dummy>("DummyHorizonteEADI2");
    Material pictureMaterial;
    pictureMaterial.libraryMaterial = "EADI";
    picture_ = addPlane(horizonte2_, "Horizonte", Vec3{0, 0, 0}, 6, 18.4f, pictureMaterial);
    horizonLine_ = addLines(horizonte2_, "LineaHorizonte", nodesAt({{-2.375f, 0}, {2.375f, 0}}),
                            kWhite, 2, true, Vec3{0, 0, 0.01f});
    rollMarker_ = addPolygon(horizonte_, "RollMarker", nodesAt({{-0.14f, 1.75f}, {0.14f, 1.75f}, {0, 2}}),
                             whiteMaterial(), Vec3{0, 0, 0.01f});

    // ------------------------------------------------------------ flight director
    flightDirector_ = scene_.add<Dummy>("DummyFlightDirector");
    flightDirector_->setPosition(0, 0, 0.2f);
    fdHorizontal_ = addLines(flightDirector_, "FDHorizontal", nodesAt({{-1.1f, 0}, {1.1f, 0}}),
                             kMagenta, 3, false);
    fdVertical_ = addLines(flightDirector_, "FDVertical", nodesAt({{0, -1.1f}, {0, 1.1f}}),
                           kMagenta, 3, false);

    // ------------------------------------------------------------ camera
    auto* camera = scene_.add<Camera>("CamaraEADI");
    camera->setPosition(0, 0, 4.2f);
    camera->setDirection(Vec3{0, 0, -1});
    camera->setUp(Vec3{0, 1, 0});
    camera->targetObject = fondo_;
    camera->style = CameraStyle::InfinitePerspective;
    camera->depthOfView = 100;
    camera->sceneScale = 1;
    camera->nearPlaneBias = 1;
    camera->setFocalLength(50);
    camera_ = camera;
}

// ---------------------------------------------------------------- render tick

void EadiInstrument::tick(PanelState& s)
{
    decisionHeightVisibility(s);
    decisionHeightChange(s);
    flightDirectorBank(s);
    flightDirectorPitch(s);
    bank(s);
    pitch(s);
    ilsScalesVisibility(s);
    flightDirectorVisibility(s);
    localizerValidity(s);
    glideslopeValidity(s);
    radioAltitudeChange(s);
}

void EadiInstrument::decisionHeightVisibility(const PanelState& s)
{
    showIf(decisionHeight_, s.FDecisionHeight > 0);
}

// The box from 100 units above the decision height downward, the orange "DH"
// in it once below the decision height.
void EadiInstrument::decisionHeightAlert(const PanelState& s)
{
    const std::int64_t above = std::int64_t(s.FRadioAltitude) - std::int64_t(s.FDecisionHeight);
    showIf(cuadroDh_, above <= 100);
    showIf(dhWarning_, s.FRadioAltitude < s.FDecisionHeight);
}

void EadiInstrument::decisionHeightChange(PanelState& s)
{
    if (s.FDecisionHeight == s.FLastDecisionHeight)
        return;
    altitudDecision_->setText(decimal(s.FDecisionHeight));
    decisionHeightAlert(s);
    s.FLastDecisionHeight = s.FDecisionHeight;
}

void EadiInstrument::flightDirectorBank(PanelState& s)
{
    // The bank as a signed angle, then the error of the command against it.
    const std::int64_t b = s.FBank <= 18000 ? std::int64_t(s.FBank) : std::int64_t(s.FBank) - 36000;
    const std::int32_t e = saturate32(std::int64_t(s.FFDBank) - b);
    if (absDiff(e, s.FLastFDBankError) < kAttitudeThreshold)
        return;
    // 30 degrees of error move the bar its full 1.4 units; a positive error moves it left.
    fdVertical_->setPositionX(float(std::clamp(-1.4 * double(e) / 3000.0, -1.4, 1.4)));
    s.FLastFDBankError = e;
}

void EadiInstrument::flightDirectorPitch(PanelState& s)
{
    const std::int32_t e = saturate32(std::int64_t(s.FFDPitch) - std::int64_t(s.FPitch));
    if (absDiff(e, s.FLastFDPitchError) < kAttitudeThreshold)
        return;
    // 35 degrees of error move the bar its full 1.4 units; a positive error moves it down.
    fdHorizontal_->setPositionY(float(std::clamp(-1.4 * double(e) / 3500.0, -1.4, 1.4)));
    s.FLastFDPitchError = e;
}

void EadiInstrument::bank(PanelState& s)
{
    if (absDiff(s.FBank, s.FLastBank) < kAttitudeThreshold)
        return;
    // Absolute angle: the picture stands turned clockwise by the bank.
    horizonte_->setRollAngle(float(360.0 - double(s.FBank) / 100.0));
    s.FLastBank = s.FBank;
}

void EadiInstrument::pitch(PanelState& s)
{
    if (absDiff(s.FPitch, s.FLastPitch) < kAttitudeThreshold)
        return;
    // 12.5 degrees of pitch per world unit, along the turned picture's own Y axis.
    horizonte2_->setPositionY(float((double(s.FPitch) / 100.0) / 12.5));
    s.FLastPitch = s.FPitch;
}

void EadiInstrument::ilsScalesVisibility(const PanelState& s)
{
    // Only the glideslope scale is compared; both scales are set together.
    if (ilsVerticalGroup_->visible() != s.FILSActive) {
        ilsVerticalGroup_->setVisible(s.FILSActive);
        ilsHorizontalGroup_->setVisible(s.FILSActive);
    }
}

void EadiInstrument::flightDirectorVisibility(const PanelState& s)
{
    showIf(flightDirector_, s.FFDActive);
}

void EadiInstrument::localizerValidity(const PanelState& s)
{
    const bool valid = s.FLocalizerValid;
    if (ilsHorizontal_->visible() != valid || tachaIlsHorizontal_->visible() == valid) {
        tachaIlsHorizontal_->setVisible(!valid);
        ilsHorizontal_->setVisible(valid);
    }
}

void EadiInstrument::glideslopeValidity(const PanelState& s)
{
    const bool valid = s.FGlideslopeValid;
    if (cuboIlsVertical_->visible() != valid || tachaIlsVertical_->visible() == valid) {
        tachaIlsVertical_->setVisible(!valid);
        cuboIlsVertical_->setVisible(valid);
    }
}

void EadiInstrument::radioAltitudeChange(PanelState& s)
{
    if (s.FRadioAltitude == s.FLastRadioAltitude)
        return;
    const std::int32_t ra = s.FRadioAltitude;
    decisionHeightAlert(s);

    // The runway rises over the last 200 units, 0.0075 units per unit.
    if (ra >= 0 && ra <= 200) {
        runway_->setPositionY(float(-(double(ra) * 1.5 / 200.0)));
        showIf(runway_, true);
    } else {
        showIf(runway_, false);
    }

    // Read-out in whole tens, truncated toward zero.
    const std::int32_t n = ra / 10 * 10;
    if (n >= -20 && n <= 2500) {
        radioAltitud_->setText(decimal(n));
        showIf(radioAltitud_, true);
    } else {
        showIf(radioAltitud_, false);
    }
    s.FLastRadioAltitude = ra;
}
