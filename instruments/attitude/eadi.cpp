#include "instruments/attitude/eadi.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "common/saturate.h"
#include "instruments/builders.h"
#include "iocp/panel_state.h"

using namespace scene;
using namespace instruments;

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kYellow{1, 1, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kMagenta{1, 0, 1, 1};
const Color kLightBlue{0, 0.498f, 1, 1};
const Color kOrange{1, 0.5f, 0, 1};
const Color kSpeedGreen{0.196f, 0.8f, 0.196f, 1};

constexpr std::int64_t kAttitudeThreshold = 50;  // hundredths of a degree

Polygon* addPolygon(Object& parent, const std::string& name, std::vector<Vec3> nodes, const Material& material,
                    Vec3 position = {})
{
    auto* p = parent.add<Polygon>(name);
    p->nodes = std::move(nodes);
    p->material() = material;
    p->setPosition(position);
    return p;
}

Plane* addPlane(Object& parent, const std::string& name, Vec3 position, float width, float height,
                const Material& material)
{
    auto* p = parent.add<Plane>(name);
    p->setPosition(position);
    p->width = width;
    p->height = height;
    p->material() = material;
    return p;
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

// The parts are added in the order they are drawn: the fixed face (ILS scales,
// aircraft symbol and mask, bank scale, speed scale, read-outs) first, then
// the light, the moving attitude picture and the flight director.
EadiInstrument::EadiInstrument(InstrumentAssets& assets) : Instrument("SceneEADI")
{
    scene_.setMaterialLibrary(&assets.materials);
    assets.materials.add(LibraryMaterial{
        .name = "EADI",
        .colors = {},
        .textureFile = "eadi.jpg",
        .textureMode = TextureMode::Decal,
        .minFilter = TextureFilter::LinearMipmapLinear,
        .magFilter = TextureFilter::Linear,
        .image = nullptr,
        .levels = nullptr,
        .serial = 0,
        .picturePath = {},
    });
    const BitmapFont* font = assets.font ? assets.font("FontsEADI", "Verdana", 11) : nullptr;

    dialFace_ = scene_.add<Dummy>("DummyFondoEADI");
    addIlsScales(font);
    addAircraftSymbolAndMask();
    addBankScale();
    addSpeedScale(font);
    addReadouts(font);
    addLight();
    addAttitudePicture();
    addFlightDirector();
    camera_ = addCamera(scene_.root(), "CamaraEADI",
                        {.distance = 4.2f, .target = dialFace_, .style = CameraStyle::InfinitePerspective});
}

// The glideslope scale right of the window and the localizer scale below it,
// each with its pointer and the red cross shown while its signal is invalid.
void EadiInstrument::addIlsScales(const BitmapFont* font)
{
    glideslopeScale_ = dialFace_->add<Dummy>("DummyILSVertical");
    glideslopeScale_->setPosition(0, 0, 0.01f);
    addLines(*glideslopeScale_, "ILSVOK",
             nodesAt({{-2.5f, -0.07f}, {-2.15f, -0.07f}, {-2.15f, 0.07f}, {-2.5f, 0.07f}, {-2.5f, -0.07f}}), kWhite, 2,
             false, Vec3{4.55f, 0, 0});
    addDot(*glideslopeScale_, "ILSVH1", Vec3{2.225f, 0.5f, 0});
    addDot(*glideslopeScale_, "ILSVH2", Vec3{2.225f, 1, 0});
    addDot(*glideslopeScale_, "ILSVL1", Vec3{2.225f, -0.5f, 0});
    addDot(*glideslopeScale_, "ILSVL2", Vec3{2.225f, -1, 0});
    glideslopePointer_ = glideslopeScale_->add<Dummy>("CuboILSVertical");
    addText(*glideslopePointer_, "LetraG", font, Vec3{2.57f, 0, -0.01f}, Vec3{0.02f, 0.02f, 0.02f}, "G",
            TextAlignment::Center, TextLayout::Center, kGreen);
    addLines(*glideslopePointer_, "ILSVertical",
             nodesAt({{2.7f, -0.17f},
                      {2.7f, 0.17f},
                      {2.55f, 0.17f},
                      {2.42f, 0.09f},
                      {2.42f, -0.09f},
                      {2.55f, -0.17f},
                      {2.7f, -0.17f}}),
             kGreen, 2, true, Vec3{0, 0, 0.01f});
    glideslopeFailureCross_ = glideslopeScale_->add<Dummy>("TachaILSVertical");
    glideslopeFailureCross_->setPosition(-0.025f, 0, 0);
    glideslopeFailureCross_->setScale(1, 1.1f, 1);
    addFailureCross(*glideslopeFailureCross_, "GLLines2", "GLLines3");

    // Localizer scale, below the window.
    localizerScale_ = dialFace_->add<Dummy>("DummyILSHorizontal");
    localizerScale_->setPosition(0, -2.25f, 0.01f);
    addDot(*localizerScale_, "ILSHR1", Vec3{0.5f, 0, 0});
    addDot(*localizerScale_, "ILSHR2", Vec3{1, 0, 0});
    addDot(*localizerScale_, "ILSHL1", Vec3{-0.5f, 0, 0});
    addDot(*localizerScale_, "ILSHL2", Vec3{-1, 0, 0});
    addLines(*localizerScale_, "ILSHOK", nodesAt({{0, -0.24f}, {0, 0.24f}}), kWhite, 2, false);
    localizerPointer_ = addLines(*localizerScale_, "ILSHorizontal",
                                 nodesAt({{0, -0.18f}, {0.1f, 0}, {0, 0.18f}, {-0.1f, 0}, {0, -0.18f}}), kGreen, 2,
                                 false, Vec3{0, 0, 0.01f});
    localizerFailureCross_ = localizerScale_->add<Dummy>("TachaILSHorizontal");
    localizerFailureCross_->setPosition(0, -2.25f, 0);
    localizerFailureCross_->setRollAngle(90);  // a quarter turn counter-clockwise
    localizerFailureCross_->setScale(1, 1.1f, 1);
    addFailureCross(*localizerFailureCross_, "GLLines4", "GLLines5");
}

// The fixed aircraft symbol (nose and wings) and the black face around the
// circular window.
void EadiInstrument::addAircraftSymbolAndMask()
{
    const Material black = colours(Color{0, 0, 0, 1}, Color{0, 0, 0, 1});
    addLines(*dialFace_, "BordeMorro",
             nodesAt({{-0.04f, -0.04f}, {-0.04f, 0.04f}, {0.04f, 0.04f}, {0.04f, -0.04f}, {-0.04f, -0.04f}}, 0.01f),
             kYellow, 2, true);
    auto* ring = dialFace_->add<Disk>("GLDisk2");
    ring->setPosition(0, 0, -0.01f);
    ring->innerRadius = 2;
    ring->outerRadius = 8;
    ring->slices = 64;
    ring->sweepAngle = 360;
    ring->material() = black;
    addPlane(*dialFace_, "GLPlane1", Vec3{3.75f, 0, 0}, 4, 16, black);
    addPlane(*dialFace_, "GLPlane2", Vec3{-3.75f, 0, 0}, 4, 16, black);
    addPolygon(
        *dialFace_, "AlaIzquierda",
        nodesAt({{-1.16f, -0.04f}, {-1.16f, 0.04f}, {-0.3f, 0.04f}, {-0.3f, -0.15f}, {-0.4f, -0.15f}, {-0.4f, -0.04f}}),
        black);
    addLines(*dialFace_, "BordeAlaIzquierda",
             nodesAt({{-1.16f, -0.04f},
                      {-1.16f, 0.04f},
                      {-0.3f, 0.04f},
                      {-0.3f, -0.15f},
                      {-0.4f, -0.15f},
                      {-0.4f, -0.04f},
                      {-1.16f, -0.04f}},
                     0.01f),
             kYellow, 2, true);
    addPolygon(
        *dialFace_, "AlaDerecha",
        nodesAt({{1.16f, -0.05f}, {1.16f, 0.05f}, {0.3f, 0.05f}, {0.3f, -0.15f}, {0.4f, -0.15f}, {0.4f, -0.05f}}),
        black);
    addLines(*dialFace_, "BordeAlaDerecha",
             nodesAt({{1.16f, -0.04f},
                      {1.16f, 0.04f},
                      {0.3f, 0.04f},
                      {0.3f, -0.15f},
                      {0.4f, -0.15f},
                      {0.4f, -0.04f},
                      {1.16f, -0.04f}},
                     0.01f),
             kYellow, 2, true);
    addPlane(*dialFace_, "Morro", Vec3{0, 0, 0.1f}, 0.08f, 0.08f, black);
}

// The bank scale: each mark drawn as if at the top and turned about the centre.
void EadiInstrument::addBankScale()
{
    auto* rollMarks = dialFace_->add<Dummy>("RollMarks");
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
        Lines* l = addLines(*rollMarks, m.name, m.nodes, kWhite, m.width, false);
        l->setRollAngle(m.roll);
    }
}

// The speed scale left of the window (fast and slow marks, nothing moves it).
void EadiInstrument::addSpeedScale(const BitmapFont* font)
{
    auto* speed = dialFace_->add<Dummy>("SpeedControl");
    speed->setPosition(0.1f, 0, 0.01f);
    const auto diamond = [] {
        return nodesAt({{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}, {-0.1f, -0.1f}});
    };
    Lines* fast = addLines(*speed, "SpeedFast", diamond(), kWhite, 2, true, Vec3{-2.325f, 0.525f, 0});
    fast->setRollAngle(45);
    fast->setScale(0.65f, 0.65f, 0.65f);
    addLines(*speed, "SpeedOK",
             nodesAt({{-2.5f, -0.07f}, {-2.15f, -0.07f}, {-2.15f, 0.07f}, {-2.5f, 0.07f}, {-2.5f, -0.07f}}), kWhite, 2,
             false);
    Lines* slow = addLines(*speed, "SpeedSlow", diamond(), kWhite, 2, true, Vec3{-2.325f, -0.525f, 0});
    slow->setRollAngle(45);
    slow->setScale(0.65f, 0.65f, 0.65f);
    addLines(*speed, "Speed",
             nodesAt({{-2.5f, -0.07f}, {-2.05f, -0.07f}, {-2.05f, 0.07f}, {-2.5f, 0.07f}, {-2.5f, -0.07f}}),
             kSpeedGreen, 2, false, Vec3{-0.5f, 0, 0});
    addText(*speed, "LetraF", font, Vec3{-2.325f, 1.05f, 0}, Vec3{0.025f, 0.025f, 0.025f}, "F", TextAlignment::Center,
            TextLayout::Center, kWhite);
    addText(*speed, "LetraS", font, Vec3{-2.325f, -1.05f, 0}, Vec3{0.025f, 0.025f, 0.025f}, "S", TextAlignment::Center,
            TextLayout::Center, kWhite);
}

// The radio altitude read-out, and the decision height read-out with its alert
// box, below the window.
void EadiInstrument::addReadouts(const BitmapFont* font)
{
    const Vec3 textScale{0.02f, 0.02f, 0.025f};
    radioAltitudeGroup_ = dialFace_->add<Dummy>("AltitudRadar");
    radioAltitudeGroup_->setPosition(0, 0, 0.01f);
    radioAltitudeText_ = addText(*radioAltitudeGroup_, "RadioAltitud", font, Vec3{2.325f, -2.25f, 0}, textScale, "2500",
                                 TextAlignment::Right, TextLayout::Center, kLightBlue);
    addText(*radioAltitudeGroup_, "RA", font, Vec3{2.4f, -2.25f, 0}, textScale, "RA", TextAlignment::Left,
            TextLayout::Center, kWhite);

    // Decision height read-out and its alert box.
    decisionHeightGroup_ = dialFace_->add<Dummy>("DecisionHeight");
    decisionHeightGroup_->setPosition(0, 0, 0.01f);
    decisionHeightBox_ =
        addLines(*decisionHeightGroup_, "CuadroDHWarning",
                 nodesAt({{1.175f, -2.4f}, {1.625f, -2.4f}, {1.625f, -2.1f}, {1.175f, -2.1f}, {1.175f, -2.4f}}), kWhite,
                 3, false, Vec3{0, 0, 0.02f});
    decisionHeightAlert_ = addText(*decisionHeightGroup_, "DHWarning", font, Vec3{1.4f, -2.25f, 0.01f}, textScale, "DH",
                                   TextAlignment::Center, TextLayout::Center, kOrange);
    decisionHeightText_ = addText(*decisionHeightGroup_, "AltitudDecision", font, Vec3{-2.5f, -2.25f, 0}, textScale,
                                  "0", TextAlignment::Right, TextLayout::Center, kLightBlue);
    addText(*decisionHeightGroup_, "TextoDH", font, Vec3{-2.45f, -2.25f, 0}, textScale, "DH", TextAlignment::Left,
            TextLayout::Center, kWhite);
}

// A light that never shines (the main viewer draws without lighting).
void EadiInstrument::addLight()
{
    light_ = scene_.add<Light>("LuzEADI");
    light_->setPosition(0, 0, 6);
    light_->shining = false;
    light_->constAttenuation = 1;
    light_->spotCutOff = 180;
}

// The attitude picture behind the window: turned by the bank with the runway
// symbol and the roll marker, slid by the pitch with the horizon line.
void EadiInstrument::addAttitudePicture()
{
    horizon_ = scene_.add<Dummy>("DummyHorizonteEADI");
    horizon_->setPosition(0, 0, -0.1f);
    runway_ = addLines(*horizon_, "RunWay",
                       nodesAt({{-0.4f, -0.15f},
                                {0.4f, -0.15f},
                                {0.4f, -0.3f},
                                {0.25f, -0.3f},
                                {0.05f, -0.15f},
                                {-0.05f, -0.15f},
                                {-0.25f, -0.3f},
                                {-0.4f, -0.3f},
                                {-0.4f, -0.15f}}),
                       kYellow, 2, false, Vec3{0, 0, 0.101f});
    pitchFrame_ = horizon_->add<Dummy>("DummyHorizonteEADI2");
    Material pictureMaterial;
    pictureMaterial.libraryMaterial = "EADI";
    picture_ = addPlane(*pitchFrame_, "Horizonte", Vec3{0, 0, 0}, 6, 18.4f, pictureMaterial);
    horizonLine_ = addLines(*pitchFrame_, "LineaHorizonte", nodesAt({{-2.375f, 0}, {2.375f, 0}}), kWhite, 2, true,
                            Vec3{0, 0, 0.01f});
    rollMarker_ = addPolygon(*horizon_, "RollMarker", nodesAt({{-0.14f, 1.75f}, {0.14f, 1.75f}, {0, 2}}),
                             colours(kWhite, kWhite), Vec3{0, 0, 0.01f});
}

// The flight director's two magenta command bars.
void EadiInstrument::addFlightDirector()
{
    flightDirector_ = scene_.add<Dummy>("DummyFlightDirector");
    flightDirector_->setPosition(0, 0, 0.2f);
    fdHorizontal_ = addLines(*flightDirector_, "FDHorizontal", nodesAt({{-1.1f, 0}, {1.1f, 0}}), kMagenta, 3, false);
    fdVertical_ = addLines(*flightDirector_, "FDVertical", nodesAt({{0, -1.1f}, {0, 1.1f}}), kMagenta, 3, false);
}

void EadiInstrument::tick(const PanelState& s)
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
    showIf(decisionHeightGroup_, s.FDecisionHeight > 0);
}

// The box from 100 units above the decision height downward, the orange "DH"
// in it once below the decision height.
void EadiInstrument::decisionHeightAlert(const PanelState& s)
{
    const std::int64_t above = std::int64_t(s.FRadioAltitude) - std::int64_t(s.FDecisionHeight);
    showIf(decisionHeightBox_, above <= 100);
    showIf(decisionHeightAlert_, s.FRadioAltitude < s.FDecisionHeight);
}

void EadiInstrument::decisionHeightChange(const PanelState& s)
{
    if (s.FDecisionHeight == last_.decisionHeight)
        return;
    decisionHeightText_->setText(decimal(s.FDecisionHeight));
    decisionHeightAlert(s);
    last_.decisionHeight = s.FDecisionHeight;
}

void EadiInstrument::flightDirectorBank(const PanelState& s)
{
    // The bank as a signed angle, then the error of the command against it.
    const std::int64_t b = s.FBank <= 18000 ? std::int64_t(s.FBank) : std::int64_t(s.FBank) - 36000;
    // Command errors are kept as 32-bit last-applied values; an error beyond
    // that range moves the bar exactly as far as the nearest representable one
    // (both are far past the stop), so saturating keeps the picture and the
    // bookkeeping.
    const std::int32_t e = saturatingCast<std::int32_t>(std::int64_t(s.FFDBank) - b);
    if (!movedBy(e, last_.fdBankError, kAttitudeThreshold))
        return;
    // 30 degrees of error move the bar its full 1.4 units; a positive error moves it left.
    fdVertical_->setPositionX(float(std::clamp(-1.4 * double(e) / 3000.0, -1.4, 1.4)));
    last_.fdBankError = e;
}

void EadiInstrument::flightDirectorPitch(const PanelState& s)
{
    const std::int32_t e = saturatingCast<std::int32_t>(std::int64_t(s.FFDPitch) - std::int64_t(s.FPitch));
    if (!movedBy(e, last_.fdPitchError, kAttitudeThreshold))
        return;
    // 35 degrees of error move the bar its full 1.4 units; a positive error moves it down.
    fdHorizontal_->setPositionY(float(std::clamp(-1.4 * double(e) / 3500.0, -1.4, 1.4)));
    last_.fdPitchError = e;
}

void EadiInstrument::bank(const PanelState& s)
{
    if (!movedBy(s.FBank, last_.bank, kAttitudeThreshold))
        return;
    // Absolute angle: the picture stands turned clockwise by the bank.
    horizon_->setRollAngle(float(360.0 - double(s.FBank) / 100.0));
    last_.bank = s.FBank;
}

void EadiInstrument::pitch(const PanelState& s)
{
    if (!movedBy(s.FPitch, last_.pitch, kAttitudeThreshold))
        return;
    // 12.5 degrees of pitch per world unit, along the turned picture's own Y axis.
    pitchFrame_->setPositionY(float((double(s.FPitch) / 100.0) / 12.5));
    last_.pitch = s.FPitch;
}

void EadiInstrument::ilsScalesVisibility(const PanelState& s)
{
    // Only the glideslope scale is compared; both scales are set together.
    if (glideslopeScale_->visible() != s.FILSActive) {
        glideslopeScale_->setVisible(s.FILSActive);
        localizerScale_->setVisible(s.FILSActive);
    }
}

void EadiInstrument::flightDirectorVisibility(const PanelState& s) { showIf(flightDirector_, s.FFDActive); }

void EadiInstrument::localizerValidity(const PanelState& s)
{
    const bool valid = s.FLocalizerValid;
    if (localizerPointer_->visible() != valid || localizerFailureCross_->visible() == valid) {
        localizerFailureCross_->setVisible(!valid);
        localizerPointer_->setVisible(valid);
    }
}

void EadiInstrument::glideslopeValidity(const PanelState& s)
{
    const bool valid = s.FGlideslopeValid;
    if (glideslopePointer_->visible() != valid || glideslopeFailureCross_->visible() == valid) {
        glideslopeFailureCross_->setVisible(!valid);
        glideslopePointer_->setVisible(valid);
    }
}

void EadiInstrument::radioAltitudeChange(const PanelState& s)
{
    if (s.FRadioAltitude == last_.radioAltitude)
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
        radioAltitudeText_->setText(decimal(n));
        showIf(radioAltitudeText_, true);
    } else {
        showIf(radioAltitudeText_, false);
    }
    last_.radioAltitude = ra;
}
