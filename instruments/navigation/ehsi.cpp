#include "instruments/navigation/ehsi.h"

#include <charconv>
#include <cstdlib>
#include <initializer_list>

#include "instruments/builders.h"
#include "iocp/panel_state.h"

using namespace scene;
using namespace instruments;

namespace {

const Color kYellow{1, 1, 0, 1};
const Color kMagenta{1, 0, 1, 1};
const Color kGreen{0, 1, 0, 1};
const Color kBlue{0, 0.498039f, 1, 1};
const Color kWhite{1, 1, 1, 1};

// Size of the read-outs' characters.
const Vec3 kTextScale{0.016f, 0.016f, 1};

// The source label arrives as 8-bit characters; flat texts take UTF-8. Each
// byte is the Latin-1 character of that code.
std::string latin1ToUtf8(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

// The parts are added in the order they are drawn: the to/from arrow and the
// aircraft symbol, the rose with the bug and the course pointer, the mask
// around it, the read-outs, the glideslope scale and the lubber mark.
EhsiInstrument::EhsiInstrument(InstrumentAssets& assets) : Instrument("SceneEHSI")
{
    addPictureMaterial(assets.materials, "EHSI", "ehsi_rose.jpg", TextureMode::Decal);
    scene_.setMaterialLibrary(&assets.materials);
    const BitmapFont* font = assets.font("EHSIFont", "Arial", 13);

    addToFromArrow();
    addAircraftSymbol();
    addRose();
    addMask();
    addReadouts(font);
    addGlideslopeScale(font);
    addLubberMark();

    camera_ = addCamera(scene_.root(), "CamaraEHSI",
                        {.distance = 4.2f, .target = rose_, .style = CameraStyle::InfinitePerspective});
}

// To/from arrow: a closed triangle turning about its pivot, above the centre.
void EhsiInstrument::addToFromArrow()
{
    toFromArrow_ =
        addLines(scene_.root(), "FlechaFromTo",
                 nodesAt({{-0.12f, -0.12f}, {0.12f, -0.12f}, {0, 0.12f}, {-0.12f, -0.12f}}), kMagenta, 3, false);
    toFromArrow_->setPosition(0, 0.3f, 0);
}

// The fixed aircraft symbol.
void EhsiInstrument::addAircraftSymbol()
{
    aircraftSymbol_ = scene_.root().add<Dummy>("DummyAvionEHSI");
    aircraftSymbol_->setPosition(0, 0, 0.001f);
    addLines(*aircraftSymbol_, "CuerpoAvion", nodesAt({{0, 0.1f}, {0, -0.25f}, {0.07f, -0.25f}, {-0.07f, -0.25f}}),
             kWhite, 2, false);
    addLines(*aircraftSymbol_, "AlaAvion", nodesAt({{-0.15f, 0}, {0.15f, 0}}), kWhite, 2, false);
}

// The compass rose, turned by the heading, with the selected-heading bug and
// the course pointer on it.
void EhsiInstrument::addRose()
{
    rose_ = scene_.root().add<Dummy>("DummyEsferaEHSI");
    addHeadingBug();

    roseDisk_ = rose_->add<Disk>("DiscoEHSI");
    roseDisk_->outerRadius = 2;
    roseDisk_->slices = 32;
    roseDisk_->material().libraryMaterial = "EHSI";

    addCoursePointer();
}

// The selected-heading bug at the rim of the rose.
void EhsiInstrument::addHeadingBug()
{
    headingBug_ = rose_->add<Dummy>("BugHdg");
    headingBug_->setPosition(0, 0, 0.012f);
    addLines(*headingBug_, "GLLines10",
             nodesAt({{-0.25f, 1.95f},
                      {-0.25f, 2.15f},
                      {-0.15f, 2.15f},
                      {0, 2.0f},
                      {0.15f, 2.15f},
                      {0.25f, 2.15f},
                      {0.25f, 1.95f}}),
             kBlue, 2, true);
}

// The course pointer: head, tail, the deviation bar between them and the
// deviation dots.
void EhsiInstrument::addCoursePointer()
{
    coursePointer_ = rose_->add<Dummy>("DummyVOR1");
    coursePointer_->setPosition(0, 0, 0.01f);
    addDot(*coursePointer_, "RefVOR1DchInt", {0.5f, 0, 0});
    addLines(*coursePointer_, "CabezaFlechaVOR1",
             nodesAt({{0.07f, 0.5f},
                      {0.07f, 1.2f},
                      {0.15f, 1.2f},
                      {0, 1.45f},
                      {0, 1.7f},
                      {0, 1.45f},
                      {-0.15f, 1.2f},
                      {-0.07f, 1.2f},
                      {-0.07f, 0.5f},
                      {0, 0.55f},
                      {0.07f, 0.5f}}),
             kYellow, 2, true);
    addLines(*coursePointer_, "ColaFlechaVOR1",
             nodesAt({{0, -1.45f},
                      {0, -1.2f},
                      {0.07f, -1.2f},
                      {0.07f, -0.55f},
                      {0, -0.5f},
                      {-0.07f, -0.55f},
                      {-0.07f, -1.2f},
                      {0, -1.2f}}),
             kYellow, 2, true);
    deviationBar_ = addLines(*coursePointer_, "CentroFlechaVOR1",
                             nodesAt({{-0.07f, -0.55f},
                                      {0, -0.5f},
                                      {0.07f, -0.55f},
                                      {0.07f, 0.5f},
                                      {0, 0.55f},
                                      {-0.07f, 0.5f},
                                      {-0.07f, -0.55f}}),
                             kYellow, 2, true);
    addDot(*coursePointer_, "RefVOR1IZqExt", {-1, 0, 0});
    addDot(*coursePointer_, "RefVOR1DchExt", {1, 0, 0});
    addDot(*coursePointer_, "RefVOR1IzqInt", {-0.5f, 0, 0});
}

// The black mask around the rose.
void EhsiInstrument::addMask()
{
    bezel_ = scene_.root().add<Disk>("BordeEHSI");
    bezel_->innerRadius = 1.99f;
    bezel_->outerRadius = 6;
    bezel_->slices = 32;
    bezel_->setPosition(0, 0, 0.01f);
    bezel_->material() = colours(Color{0, 0, 0, 1}, Color{0, 0, 0, 1});
}

// The read-outs: course, heading bug, DME distance and unit, source.
void EhsiInstrument::addReadouts(const BitmapFont* font)
{
    readouts_ = scene_.root().add<Dummy>("DummyTextos");
    readouts_->setPosition(0, 0, 0.11f);
    courseLabel_ = addText(*readouts_, "TxCRS", font, {-2.8f, 2.2f, 0}, kTextScale, "CRS", TextAlignment::Left,
                           TextLayout::Top, kWhite);
    courseText_ = addText(*readouts_, "TxCourse", font, {-2.8f, 1.9f, 0}, kTextScale, "000", TextAlignment::Left,
                          TextLayout::Top, kYellow);
    headingLabel_ = addText(*readouts_, "TxHDG", font, {-2.8f, -1.35f, 0}, kTextScale, "HDG", TextAlignment::Left,
                            TextLayout::Top, kWhite);
    headingText_ = addText(*readouts_, "TxHeading", font, {-2.8f, -1.6f, 0}, kTextScale, "000", TextAlignment::Left,
                           TextLayout::Top, kBlue);
    distanceText_ = addText(*readouts_, "TxDME", font, {2.5f, 1.9f, 0}, kTextScale, "0", TextAlignment::Right,
                            TextLayout::Top, kBlue);
    distanceUnitText_ = addText(*readouts_, "TxNM", font, {2.55f, 1.9f, 0}, kTextScale, "NM", TextAlignment::Left,
                                TextLayout::Top, kWhite);
    sourceText_ = addText(*readouts_, "TxSource", font, {2.88f, 2.2f, 0}, kTextScale, "VOR1", TextAlignment::Right,
                          TextLayout::Top, kWhite);
}

// The glideslope scale right of the rose, shown in ILS mode only, with its
// pointer and the red cross shown while the signal is invalid.
void EhsiInstrument::addGlideslopeScale(const BitmapFont* font)
{
    glideslopeScale_ = scene_.root().add<Dummy>("DummyILSVert");
    glideslopeScale_->setPosition(0.2f, 0, 0.0101f);
    addLines(*glideslopeScale_, "GLLines6",
             nodesAt({{2.05f, -0.07f}, {2.4f, -0.07f}, {2.4f, 0.07f}, {2.05f, 0.07f}, {2.05f, -0.07f}}), kWhite, 2,
             false);
    addDot(*glideslopeScale_, "GLDisk6", {2.225f, 0.5f, 0});
    addDot(*glideslopeScale_, "GLDisk7", {2.225f, 1, 0});
    addDot(*glideslopeScale_, "GLDisk8", {2.225f, -0.5f, 0});
    addDot(*glideslopeScale_, "GLDisk9", {2.225f, -1, 0});
    glideslopePointer_ = glideslopeScale_->add<Dummy>("CuboILSEHSI");
    addText(*glideslopePointer_, "GLFlatText1", font, {2.58f, 0, 0}, {0.02f, 0.02f, 1}, "G", TextAlignment::Center,
            TextLayout::Center, kGreen);
    auto* outline = addLines(*glideslopePointer_, "GLLines7",
                             nodesAt({{2.7f, -0.17f},
                                      {2.7f, 0.17f},
                                      {2.55f, 0.17f},
                                      {2.42f, 0.09f},
                                      {2.42f, -0.09f},
                                      {2.55f, -0.17f},
                                      {2.7f, -0.17f}}),
                             kGreen, 2, true);
    outline->setPosition(0, 0, 0.01f);
    glideslopeFailureCross_ = glideslopeScale_->add<Dummy>("TachaILSEHSI");
    glideslopeFailureCross_->setPosition(-0.025f, 0, 0);
    glideslopeFailureCross_->setScale(1, 1.1f, 1);
    addFailureCross(*glideslopeFailureCross_, "GLLines8", "GLLines9");
}

// The fixed lubber mark above the rose.
void EhsiInstrument::addLubberMark()
{
    lubberMark_ = scene_.root().add<Polygon>("FlechaSuperior");
    lubberMark_->setPosition(0, 0, 0.011f);
    lubberMark_->nodes = nodesAt({{0, 2}, {-0.1f, 2.4f}, {0.1f, 2.4f}});
}

std::string EhsiInstrument::threeDigitText(std::int32_t v)
{
    char buf[16] = {'0', '0'};
    auto r = std::to_chars(buf + 2, buf + sizeof buf, v);
    const char* end = r.ptr;
    return std::string(end - 3, end);
}

std::string EhsiInstrument::dmeText(std::int32_t tenths)
{
    char buf[24];
    char* p = buf;
    const std::int64_t d = tenths;
    if (d >= 1000) {
        p = std::to_chars(p, buf + sizeof buf, d / 10).ptr;
        return std::string(buf, p);
    }
    const std::int64_t a = d < 0 ? -d : d;
    if (d < 0)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, a / 10).ptr;
    if (a % 10 != 0) {
        *p++ = '.';
        *p++ = char('0' + a % 10);
    }
    return std::string(buf, p);
}

void EhsiInstrument::tick(const PanelState& s)
{
    // Source label: exact comparison of the received texts.
    if (s.FNavSource != last_.navSource) {
        sourceText_->setText(latin1ToUtf8(s.FNavSource));
        last_.navSource = s.FNavSource;
    }

    // To/from arrow visibility: shown for a to/from indication outside ILS mode.
    const bool arrowShown = s.FToFrom != 0 && !s.FILSActive;
    if (toFromArrow_->visible() != arrowShown)
        toFromArrow_->setVisible(arrowShown);

    // To/from arrow direction: 1 points it up, 2 down, anything else leaves it.
    if (s.FToFrom == 1 && toFromArrow_->rollAngle() == 180)
        toFromArrow_->setRollAngle(0);
    else if (s.FToFrom == 2 && toFromArrow_->rollAngle() == 0)
        toFromArrow_->setRollAngle(180);

    // DME distance. The read-out's visibility is decided only when the
    // distance crosses between negative and non-negative: a negative distance
    // hides it with its unit, a non-negative one (0 included) shows them.
    if (s.FDmeDistance != last_.dmeDistance) {
        const bool nowNegative = s.FDmeDistance < 0;
        if (nowNegative != (last_.dmeDistance < 0)) {
            distanceText_->setVisible(!nowNegative);
            distanceUnitText_->setVisible(!nowNegative);
        }
        distanceText_->setText(dmeText(s.FDmeDistance));
        last_.dmeDistance = s.FDmeDistance;
    }

    // Selected heading: the bug turns clockwise on the rose.
    if (s.FHeadingBug != last_.headingBug) {
        headingBug_->setRollAngle(float(-double(s.FHeadingBug)));
        headingText_->setText(threeDigitText(s.FHeadingBug));
        last_.headingBug = s.FHeadingBug;
    }

    // Glideslope scale shown in ILS mode.
    if (glideslopeScale_->visible() != s.FILSActive)
        glideslopeScale_->setVisible(s.FILSActive);

    // Glideslope pointer when the signal is valid, otherwise the red cross.
    if (glideslopePointer_->visible() != s.FGlideslopeValid ||
        glideslopeFailureCross_->visible() == s.FGlideslopeValid) {
        glideslopeFailureCross_->setVisible(!s.FGlideslopeValid);
        glideslopePointer_->setVisible(s.FGlideslopeValid);
    }

    // Course: the pointer turns clockwise on the rose.
    if (s.FCourse != last_.course) {
        coursePointer_->setRollAngle(float(-double(s.FCourse)));
        courseText_->setText(threeDigitText(s.FCourse));
        last_.course = s.FCourse;
    }
}
