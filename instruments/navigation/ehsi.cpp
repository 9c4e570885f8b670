#include "instruments/navigation/ehsi.h"

#include <charconv>
#include <cstdlib>
#include <initializer_list>

#include "iocp/panel_state.h"

using namespace scene;

namespace {

const Color kYellow{1, 1, 0, 1};
const Color kMagenta{1, 0, 1, 1};
const Color kGreen{0, 1, 0, 1};
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0.498039f, 1, 1};
const Color kWhite{1, 1, 1, 1};

std::vector<Vec3> nodes2d(std::initializer_list<std::pair<float, float>> pts)
{
    std::vector<Vec3> v;
    v.reserve(pts.size());
    for (auto [x, y] : pts)
        v.push_back(Vec3{x, y, 0});
    return v;
}

Lines* addLines(Object* parent, const std::string& name, float width, bool antiAliased, Color color,
                std::initializer_list<std::pair<float, float>> pts)
{
    auto* l = parent->add<Lines>(name);
    l->lineWidth = width;
    l->antiAliased = antiAliased;
    l->lineColor = color;
    l->nodes = nodes2d(pts);
    return l;
}

// Small deviation / glideslope dot: a ring of radius 0.04 … 0.06 in the
// default 0.8 grey.
Disk* addDot(Object* parent, const std::string& name, float x, float y)
{
    auto* d = parent->add<Disk>(name);
    d->innerRadius = 0.04f;
    d->outerRadius = 0.06f;
    d->setPosition(x, y, 0);
    return d;
}

FlatText* addText(Object* parent, const std::string& name, const BitmapFont* font, float x, float y,
                  TextAlignment align, const std::string& text, Color color)
{
    auto* t = parent->add<FlatText>(name);
    t->font = font;
    t->alignment = align;
    t->layout = TextLayout::Top;
    t->modulateColor = color;
    t->setPosition(x, y, 0);
    t->setScale(0.016f, 0.016f, 1);
    t->setText(text);
    return t;
}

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

EhsiInstrument::EhsiInstrument(InstrumentAssets& assets) : Instrument("SceneEHSI")
{
    AddPictureMaterial(assets.materials, "EHSI", "ehsi_rose.jpg", TextureMode::Decal);
    scene_.setMaterialLibrary(&assets.materials);
    const BitmapFont* font = assets.font("EHSIFont", "Arial", 13);

    Object& root = scene_.root();

    // To/from arrow: a closed triangle turning about its pivot, above the centre.
    flechaFromTo = addLines(&root, "FlechaFromTo", 3, false, kMagenta,
                            {{-0.12f, -0.12f}, {0.12f, -0.12f}, {0, 0.12f}, {-0.12f, -0.12f}});
    flechaFromTo->setPosition(0, 0.3f, 0);

    // Fixed aircraft symbol.
    dummyAvion = root.add<Dummy>("DummyAvionEHSI");
    dummyAvion->setPosition(0, 0, 0.001f);
    addLines(dummyAvion, "CuerpoAvion", 2, false, kWhite,
             {{0, 0.1f}, {0, -0.25f}, {0.07f, -0.25f}, {-0.07f, -0.25f}});
    addLines(dummyAvion, "AlaAvion", 2, false, kWhite, {{-0.15f, 0}, {0.15f, 0}});

    // Compass rose with the bug and the course pointer, turned by the heading.
    rose = root.add<Dummy>("DummyEsferaEHSI");

    bugHdg = rose->add<Dummy>("BugHdg");
    bugHdg->setPosition(0, 0, 0.012f);
    addLines(bugHdg, "GLLines10", 2, true, kBlue,
             {{-0.25f, 1.95f}, {-0.25f, 2.15f}, {-0.15f, 2.15f}, {0, 2.0f}, {0.15f, 2.15f},
              {0.25f, 2.15f}, {0.25f, 1.95f}});

    disco = rose->add<Disk>("DiscoEHSI");
    disco->outerRadius = 2;
    disco->slices = 32;
    disco->material().libraryMaterial = "EHSI";

    dummyVor1 = rose->add<Dummy>("DummyVOR1");
    dummyVor1->setPosition(0, 0, 0.01f);
    addDot(dummyVor1, "RefVOR1DchInt", 0.5f, 0);
    addLines(dummyVor1, "CabezaFlechaVOR1", 2, true, kYellow,
             {{0.07f, 0.5f}, {0.07f, 1.2f}, {0.15f, 1.2f}, {0, 1.45f}, {0, 1.7f}, {0, 1.45f},
              {-0.15f, 1.2f}, {-0.07f, 1.2f}, {-0.07f, 0.5f}, {0, 0.55f}, {0.07f, 0.5f}});
    addLines(dummyVor1, "ColaFlechaVOR1", 2, true, kYellow,
             {{0, -1.45f}, {0, -1.2f}, {0.07f, -1.2f}, {0.07f, -0.55f}, {0, -0.5f},
              {-0.07f, -0.55f}, {-0.07f, -1.2f}, {0, -1.2f}});
    centroFlecha = addLines(dummyVor1, "CentroFlechaVOR1", 2, true, kYellow,
                            {{-0.07f, -0.55f}, {0, -0.5f}, {0.07f, -0.55f}, {0.07f, 0.5f},
                             {0, 0.55f}, {-0.07f, 0.5f}, {-0.07f, -0.55f}});
    addDot(dummyVor1, "RefVOR1IZqExt", -1, 0);
    addDot(dummyVor1, "RefVOR1DchExt", 1, 0);
    addDot(dummyVor1, "RefVOR1IzqInt", -0.5f, 0);

    // Black mask around the rose.
    borde = root.add<Disk>("BordeEHSI");
    borde->innerRadius = 1.99f;
    borde->outerRadius = 6;
    borde->slices = 32;
    borde->setPosition(0, 0, 0.01f);
    borde->material().diffuse = Color{0, 0, 0, 1};
    borde->material().ambient = Color{0, 0, 0, 1};

    // Read-outs.
    dummyTextos = root.add<Dummy>("DummyTextos");
    dummyTextos->setPosition(0, 0, 0.11f);
    txCRS = addText(dummyTextos, "TxCRS", font, -2.8f, 2.2f, TextAlignment::Left, "CRS", kWhite);
    txCourse = addText(dummyTextos, "TxCourse", font, -2.8f, 1.9f, TextAlignment::Left, "000", kYellow);
    txHDG = addText(dummyTextos, "TxHDG", font, -2.8f, -1.35f, TextAlignment::Left, "HDG", kWhite);
    txHeading = addText(dummyTextos, "TxHeading", font, -2.8f, -1.6f, TextAlignment::Left, "000", kBlue);
    txDME = addText(dummyTextos, "TxDME", font, 2.5f, 1.9f, TextAlignment::Right, "0", kBlue);
    txNM = addText(dummyTextos, "TxNM", font, 2.55f, 1.9f, TextAlignment::Left, "NM", kWhite);
    txSource = addText(dummyTextos, "TxSource", font, 2.88f, 2.2f, TextAlignment::Right, "VOR1", kWhite);

    // Glideslope scale, right of the rose; shown in ILS mode only.
    dummyIlsVert = root.add<Dummy>("DummyILSVert");
    dummyIlsVert->setPosition(0.2f, 0, 0.0101f);
    addLines(dummyIlsVert, "GLLines6", 2, false, kWhite,
             {{2.05f, -0.07f}, {2.4f, -0.07f}, {2.4f, 0.07f}, {2.05f, 0.07f}, {2.05f, -0.07f}});
    addDot(dummyIlsVert, "GLDisk6", 2.225f, 0.5f);
    addDot(dummyIlsVert, "GLDisk7", 2.225f, 1);
    addDot(dummyIlsVert, "GLDisk8", 2.225f, -0.5f);
    addDot(dummyIlsVert, "GLDisk9", 2.225f, -1);
    cuboIls = dummyIlsVert->add<Dummy>("CuboILSEHSI");
    auto* g = cuboIls->add<FlatText>("GLFlatText1");
    g->font = font;
    g->alignment = TextAlignment::Center;
    g->layout = TextLayout::Center;
    g->modulateColor = kGreen;
    g->setPosition(2.58f, 0, 0);
    g->setScale(0.02f, 0.02f, 1);
    g->setText("G");
    auto* outline = addLines(cuboIls, "GLLines7", 2, true, kGreen,
                             {{2.7f, -0.17f}, {2.7f, 0.17f}, {2.55f, 0.17f}, {2.42f, 0.09f},
                              {2.42f, -0.09f}, {2.55f, -0.17f}, {2.7f, -0.17f}});
    outline->setPosition(0, 0, 0.01f);
    tachaIls = dummyIlsVert->add<Dummy>("TachaILSEHSI");
    tachaIls->setPosition(-0.025f, 0, 0);
    tachaIls->setScale(1, 1.1f, 1);
    addLines(tachaIls, "GLLines8", 2, false, kRed, {{2.4f, -1}, {2.1f, 1}});
    addLines(tachaIls, "GLLines9", 2, false, kRed, {{2.4f, 1}, {2.1f, -1}});

    // Fixed lubber mark above the rose.
    flechaSuperior = root.add<Polygon>("FlechaSuperior");
    flechaSuperior->setPosition(0, 0, 0.011f);
    flechaSuperior->nodes = nodes2d({{0, 2}, {-0.1f, 2.4f}, {0.1f, 2.4f}});

    camara = root.add<Camera>("CamaraEHSI");
    camara->setPosition(0, 0, 4.2f);
    camara->setDirection({0, 0, -1});
    camara->setUp({0, 1, 0});
    camara->targetObject = rose;
    camara->style = CameraStyle::InfinitePerspective;
    camara->depthOfView = 100;
    camara->setFocalLength(50);
    camera_ = camara;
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

void EhsiInstrument::tick(PanelState& s)
{
    // 1. Source label: exact comparison of the received texts.
    if (s.FNavSource != s.FLastNavSource) {
        txSource->setText(latin1ToUtf8(s.FNavSource));
        s.FLastNavSource = s.FNavSource;
    }

    // 2. To/from arrow visibility: shown for a to/from indication outside ILS mode.
    const bool arrowShown = s.FToFrom != 0 && !s.FILSActive;
    if (flechaFromTo->visible() != arrowShown)
        flechaFromTo->setVisible(arrowShown);

    // 3. To/from arrow direction: 1 points it up, 2 down, anything else leaves it.
    if (s.FToFrom == 1 && flechaFromTo->rollAngle() == 180)
        flechaFromTo->setRollAngle(0);
    else if (s.FToFrom == 2 && flechaFromTo->rollAngle() == 0)
        flechaFromTo->setRollAngle(180);

    // 4. DME distance. The read-out's visibility is decided only when the
    // distance crosses between negative and non-negative: a negative distance
    // hides it with its unit, a non-negative one (0 included) shows them.
    if (s.FDmeDistance != s.FLastDmeDistance) {
        const bool nowNegative = s.FDmeDistance < 0;
        if (nowNegative != (s.FLastDmeDistance < 0)) {
            txDME->setVisible(!nowNegative);
            txNM->setVisible(!nowNegative);
        }
        txDME->setText(dmeText(s.FDmeDistance));
        s.FLastDmeDistance = s.FDmeDistance;
    }

    // 5. Selected heading: the bug turns clockwise on the rose.
    if (s.FHeadingBug != s.FLastHeadingBug) {
        bugHdg->setRollAngle(float(-double(s.FHeadingBug)));
        txHeading->setText(threeDigitText(s.FHeadingBug));
        s.FLastHeadingBug = s.FHeadingBug;
    }

    // 6. Glideslope scale shown in ILS mode.
    if (dummyIlsVert->visible() != s.FILSActive)
        dummyIlsVert->setVisible(s.FILSActive);

    // 7. Glideslope pointer when the signal is valid, otherwise the red cross.
    if (cuboIls->visible() != s.FGlideslopeValid || tachaIls->visible() == s.FGlideslopeValid) {
        tachaIls->setVisible(!s.FGlideslopeValid);
        cuboIls->setVisible(s.FGlideslopeValid);
    }

    // 8. Course: the pointer turns clockwise on the rose.
    if (s.FCourse != s.FLastCourse) {
        dummyVor1->setRollAngle(float(-double(s.FCourse)));
        txCourse->setText(threeDigitText(s.FCourse));
        s.FLastCourse = s.FCourse;
    }
}
