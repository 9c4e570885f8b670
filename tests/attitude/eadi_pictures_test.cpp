// Rendered checks of the EADI: the picture, the ladder, the horizon line and
// the ILS pointers stand where the values say. Needs an X server (xvfb-run).
// Pictures are saved in $ATTITUDE_PNG_DIR (default /tmp/attitude_pictures).
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <string>

#include "instruments/attitude/deviation.h"
#include "instruments/instrument_table.h"
#include "scene/gl/offscreen.h"
#include "scene/viewer_settings.h"
#include "tests/attitude/eadi_fixture.h"

using namespace scene;

namespace {

constexpr int kW = 580;
constexpr int kH = 460;

// VisorEADI and VisorEADI2 as the panel sets them, from the instrument table.
const ViewerSettings& mainViewer() { return instrumentRow(kEADI).mainViewer; }
const ViewerSettings& secondViewer() { return instrumentRow(kEADI).copyViewer; }

// Pixels per world unit at depth z for the camera at 4.2 with focal length 50.
double pixelsPerUnit(double z) { return 2 * 96 * 50 / (25.4 * (4.2 - z)); }

struct Px {
    double x, y;
};

// Screen position of a scene point (x, y) at depth z.
Px screenOf(double x, double y, double z)
{
    const double k = pixelsPerUnit(z);
    return Px{kW / 2.0 + x * k, kH / 2.0 - y * k};
}

QColor at(const QImage& img, Px p) { return img.pixelColor(int(std::floor(p.x)), int(std::floor(p.y))); }

bool isWhite(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool isSky(QColor c) { return c.blue() > 200 && c.red() < 60 && std::abs(c.green() - 128) < 40; }
bool isGround(QColor c)
{
    return std::abs(c.red() - 153) < 40 && std::abs(c.green() - 102) < 40 && std::abs(c.blue() - 51) < 40;
}
bool isGreen(QColor c) { return c.green() > 150 && c.red() < 100 && c.blue() < 100; }
bool isRed(QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; }
bool isYellow(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 110; }
bool isMagenta(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() > 200; }
bool isLightBlue(QColor c) { return c.red() < 60 && c.green() > 80 && c.green() < 170 && c.blue() > 180; }

// Whether any pixel within r of p matches.
template <class Pred>
bool near(const QImage& img, Px p, int r, Pred pred)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int x = int(std::floor(p.x)) + dx, y = int(std::floor(p.y)) + dy;
            if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && pred(img.pixelColor(x, y)))
                return true;
        }
    return false;
}

// Centroid of the matching pixels inside a box of the picture.
template <class Pred>
bool centroid(const QImage& img, QRect box, Pred pred, Px& out)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (pred(img.pixelColor(x, y))) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    if (n == 0)
        return false;
    out = Px{sx / n, sy / n};
    return true;
}

std::string pngDir()
{
    const char* d = std::getenv("ATTITUDE_PNG_DIR");
    std::string dir = d && *d ? d : "/tmp/attitude_pictures";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

class EadiRender : public ::testing::Test, public EadiFixture {
protected:
    static OffscreenRenderer* renderer;
    static void SetUpTestSuite() { renderer = new OffscreenRenderer; }
    static void TearDownTestSuite()
    {
        delete renderer;
        renderer = nullptr;
    }
    void SetUp() override
    {
        if (!renderer->isValid())
            GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    }

    QImage draw(const std::string& name, const ViewerSettings& v = mainViewer())
    {
        QImage img = renderer->render(eadi->scene(), eadi->camera(), v, kW, kH);
        EXPECT_EQ(img.size(), QSize(kW, kH));
        img.save(QString::fromStdString(pngDir() + "/" + name + ".png"));
        return img;
    }

    void apply()
    {
        eadi->tick(s);
        const DeviationDisplay displays[] = {{eadi->deviationPointers(), true}};
        deviation.tick(s, displays);
    }
    DeviationStep deviation;
};
OffscreenRenderer* EadiRender::renderer = nullptr;

}  // namespace

// Level at 10° nose down: the 10° bar below the horizon lies on the wings'
// line; the horizon itself stands 0.8 units higher.
TEST_F(EadiRender, PitchTenDegreesPutsTheTenDegreeBarOnTheWings)
{
    s.FPitch = 1000;
    apply();
    const QImage img = draw("eadi_pitch_1000");
    const double zPic = -0.1;
    // The bar (0.63 wide, 2 picture pixels thick) shows between the nose and the wings' legs.
    for (double x : {-0.2, -0.12, 0.12, 0.2}) {
        EXPECT_TRUE(near(img, screenOf(x, 0, zPic), 1, isWhite)) << x;
        EXPECT_TRUE(isGround(at(img, screenOf(x, 0.06, zPic)))) << x;
        EXPECT_TRUE(isGround(at(img, screenOf(x, -0.06, zPic)))) << x;
    }
    // Sky above and ground below the horizon at 0.8 (white line on it).
    EXPECT_TRUE(near(img, screenOf(0.6, 0.8, zPic + 0.01), 1, isWhite));
    EXPECT_TRUE(isSky(at(img, screenOf(0.6, 0.9, zPic))));
    EXPECT_TRUE(isGround(at(img, screenOf(0.6, 0.7, zPic))));
    // At level pitch the same row is the horizon line instead, the bar 0.8 lower.
    s.FPitch = 0;
    apply();
    const QImage level = draw("eadi_level");
    EXPECT_TRUE(isSky(at(level, screenOf(0.6, 0.1, zPic))));
    EXPECT_TRUE(isGround(at(level, screenOf(0.6, -0.1, zPic))));
    EXPECT_TRUE(near(level, screenOf(0.15, -0.8, zPic), 1, isWhite));
}

// Nose up 50°: the red chevron spanning 46° to 54° stands on the wings' line,
// its tip down toward the horizon.
TEST_F(EadiRender, ChevronPointsTowardTheHorizon)
{
    s.FPitch = -5000;
    apply();
    const QImage img = draw("eadi_pitch_up_50");
    const double z = -0.1, unitsPerDeg = 1 / 12.5;
    const double tipY = -4 * unitsPerDeg, endY = 4 * unitsPerDeg, halfWidth = 41.5 / 65.2;
    EXPECT_TRUE(near(img, screenOf(0, tipY + 0.03, z), 1, isRed));  // the tip, below
    for (double side : {-1.0, 1.0}) {
        // On each arm, halfway out; the arms rise toward their ends.
        const double x = side * halfWidth * 0.75, y = tipY + (endY - tipY) * 0.75;
        EXPECT_TRUE(near(img, screenOf(x, y + 0.06, z), 1, isRed)) << side;  // inside the arm band
    }
    EXPECT_TRUE(isSky(at(img, screenOf(0, endY - 0.05, z))));  // inside the V
    EXPECT_TRUE(isSky(at(img, screenOf(0, tipY - 0.1, z))));   // under the tip
}

// Bank 30°: the horizon line turned 30° clockwise, sky on its upper side.
TEST_F(EadiRender, BankThirtyDegreesTurnsTheHorizonClockwise)
{
    s.FBank = 3000;
    apply();
    const QImage img = draw("eadi_bank_3000");
    const double zLine = -0.09;
    auto along = [&](double r, double deg) {
        const double a = -deg * M_PI / 180;  // clockwise
        return screenOf(r * std::cos(a), r * std::sin(a), zLine);
    };
    for (double r : {-1.6, -1.2, -0.8, 0.8, 1.2, 1.6}) {
        EXPECT_TRUE(near(img, along(r, 30), 1, isWhite)) << r;
        // Three degrees off the line is picture, not line.
        EXPECT_FALSE(near(img, along(r, 27), 1, isWhite)) << r;
        EXPECT_FALSE(near(img, along(r, 33), 1, isWhite)) << r;
    }
    // Sky on the side the turned picture's up points to.
    const double a = -30 * M_PI / 180;
    const double ux = -std::sin(a), uy = std::cos(a);  // picture's up: (0.5, 0.866)
    EXPECT_TRUE(isSky(at(img, screenOf(1.0 * std::cos(a) + 0.2 * ux, 1.0 * std::sin(a) + 0.2 * uy, zLine))));
    EXPECT_TRUE(isGround(at(img, screenOf(1.0 * std::cos(a) - 0.2 * ux, 1.0 * std::sin(a) - 0.2 * uy, zLine))));
    // The bank pointer's tip stands at the 30° mark on the right.
    EXPECT_TRUE(near(
        img, screenOf(2 * std::sin(30 * M_PI / 180) - 0.06 * 0.5, 2 * std::cos(30 * M_PI / 180) - 0.06 * 0.866, -0.09),
        2, isWhite));
}

// Localizer deviation 93 (about 93.5 is the outer dot) puts the green diamond
// on the outer right dot; 0 keeps it on the centre mark.
TEST_F(EadiRender, LocalizerPointerOnTheOuterDot)
{
    s.FILSActive = true;
    s.FLocalizerValid = true;
    s.FGlideslopeValid = true;
    s.FLocalizerDeviation = 93;
    apply();
    const QImage img = draw("eadi_localizer_93");
    const double z = 0.02;
    const Px dot = screenOf(1.0, -2.25, 0.01);
    const Px top = screenOf(-1.5, -2.0, z), bottom = screenOf(1.5, -2.5, z);
    const QRect row(QPoint(int(top.x), int(top.y)), QPoint(int(bottom.x), int(bottom.y)));
    Px c{};
    ASSERT_TRUE(centroid(img, row, isGreen, c));
    EXPECT_NEAR(c.x, dot.x, 1.5);
    EXPECT_NEAR(c.y, dot.y, 1.5);

    s.FLocalizerDeviation = 0;
    apply();
    const QImage centred = draw("eadi_localizer_0");
    ASSERT_TRUE(centroid(centred, row, isGreen, c));
    EXPECT_NEAR(c.x, kW / 2.0, 1.5);
}

// An invalid glideslope shows the red cross over the dots instead of the pointer.
TEST_F(EadiRender, GlideslopeCrossWhenInvalid)
{
    s.FILSActive = true;
    s.FLocalizerValid = true;
    s.FGlideslopeValid = false;
    apply();
    const QImage img = draw("eadi_glideslope_invalid");
    // Cross: x 2.075 to 2.375, y −1.1 to 1.1, through the column of dots.
    const double z = 0.01;
    for (double t : {-0.8, -0.4, 0.4, 0.8}) {
        EXPECT_TRUE(near(img, screenOf(2.225 - 0.15 * t, 1.1 * t, z), 1, isRed)) << t;
        EXPECT_TRUE(near(img, screenOf(2.225 + 0.15 * t, 1.1 * t, z), 1, isRed)) << t;
    }
    const Px a = screenOf(2.4, 0.3, z), b = screenOf(2.75, -0.3, z);
    const QRect pointerBox(QPoint(int(a.x), int(a.y)), QPoint(int(b.x), int(b.y)));
    Px c{};
    EXPECT_FALSE(centroid(img, pointerBox, isGreen, c));

    s.FGlideslopeValid = true;
    apply();
    const QImage valid = draw("eadi_glideslope_valid");
    EXPECT_FALSE(near(valid, screenOf(2.225 - 0.15 * 0.8, 0.88, z), 1, isRed));
    EXPECT_TRUE(centroid(valid, pointerBox, isGreen, c));
}

// The second viewer (lighting on, no light shining) shows the same picture:
// lines, texts and the texture unchanged, filled shapes only by the ambient term.
TEST_F(EadiRender, SecondViewerShowsTheSamePicture)
{
    s.FBank = 1500;
    s.FPitch = -500;
    s.FILSActive = true;
    s.FLocalizerValid = true;
    s.FGlideslopeValid = true;
    s.FFDActive = true;
    s.FFDBank = 500;
    s.FDecisionHeight = 200;
    s.FRadioAltitude = 150;
    apply();
    const QImage one = draw("eadi_main_viewer");
    const QImage two = draw("eadi_second_viewer", secondViewer());
    // Sky, ground, lines and texts agree.
    const double zPic = -0.1;
    struct Probe {
        Px at;
        bool (*is)(QColor);
        const char* what;
        int radius = 1;
    } probes[] = {
        {screenOf(0.0, 1.2, zPic), isSky, "sky"},
        {screenOf(0.0, -1.2, zPic), isGround, "ground"},
        {screenOf(-0.8, 0.04, 0.01), isYellow, "left wing outline"},
        {screenOf(0.4667, 0.8, 0.2), isMagenta, "bank command bar"},
        {screenOf(-0.6, -0.2, 0.2), isMagenta, "pitch command bar"},  // pitch error 500
        {screenOf(0.1, -2.25, 0.02), isGreen, "localizer pointer"},
        {screenOf(2.7, 0.0, 0.02), isGreen, "glideslope pointer"},
        {screenOf(2.15, -2.25, 0.01), isLightBlue, "radio altitude", 4},
        {screenOf(-2.65, -2.25, 0.01), isLightBlue, "decision height", 4},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(near(one, p.at, p.radius, p.is)) << p.what;
        EXPECT_TRUE(near(two, p.at, p.radius, p.is)) << p.what;
    }
    // ILS dots (default material): light grey unlit, nearly black lit by ambient only.
    const Px dot = screenOf(2.225 + 0.05, 0.5, 0.02);
    EXPECT_TRUE(near(one, dot, 1, [](QColor c) { return c.lightness() > 150; }));
    EXPECT_FALSE(near(two, dot, 2, [](QColor c) { return c.lightness() > 30; }));
    // Bank pointer (white, filled): white in the main viewer, 0.2 grey in the second.
    const double r = 1.85, a = 15 * M_PI / 180;
    const Px pointer = screenOf(r * std::sin(a), r * std::cos(a), -0.09);
    EXPECT_TRUE(isWhite(at(one, pointer)));
    const QColor dim = at(two, pointer);
    EXPECT_NEAR(dim.red(), 51, 10);
    EXPECT_NEAR(dim.green(), 51, 10);
    EXPECT_NEAR(dim.blue(), 51, 10);
    // The face stays black in both; no background shows.
    for (Px p : {screenOf(-2.9, 2.3, 0), screenOf(2.9, -1.5, 0), screenOf(0, 2.45, -0.01)}) {
        EXPECT_LT(at(one, p).lightness(), 20);
        EXPECT_LT(at(two, p).lightness(), 20);
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
