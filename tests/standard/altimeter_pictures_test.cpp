// Pictures of the altimeter drawn through OpenGL: the drum cells in the
// window, the needle where the altitude says, in the main and second viewers.
// Needs an X server.
#include <gtest/gtest.h>

#include <QImage>

#include <array>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/standard/altimeter.h"
#include "scene/jpeg.h"
#include "iocp/panel_state.h"
#include "tests/standard/pictures.h"
#include "tests/standard/readings.h"

using namespace scene;

namespace {

// The viewers' settings as the panel sets them, from the instrument table.
const ViewerSettings& visorALT() { return mainViewer(kALT); }
const ViewerSettings& visorALT2() { return copyViewer(kALT); }

// ------------------------------------------------------------------ drums

struct DrumGeometry {
    const char* name;
    double xLeft, xRight;  // along the axis (world x)
    double radius;
    double axisY = 1.05, axisZ;
    const char* picture;
};

const DrumGeometry kDrums[4] = {
    {"DiezMilALT", -1.51, -0.81, 1.7, 1.05, -1.6, "alt_decenasmil.jpg"},
    {"MilesALT", -0.85, -0.15, 1.7, 1.05, -1.6, "alt_numeros.jpg"},
    {"CentenasALT", 0.04, 0.74, 1.7, 1.05, -1.6, "alt_numeros.jpg"},
    {"VeintenasALT", 0.58, 1.68, 1.75, 1.05, -1.65, "alt_veintenas.jpg"},
};

// A pixel of the window where a drum shows, with the angle ψ of the drum's
// surface it sees (0 facing the viewer, positive below) and its place along
// the drum (0 at the right end, 1 at the left).
struct DrumSample {
    int px, py;
    double psi;    // degrees
    double along;  // 0 … 1
};

// Pixels of the viewer (w × h, camera at z 6 looking at the origin) that see
// the front of the drum in the inner part of its length, within ±maxPsi of
// its front.
std::vector<DrumSample> drumSamples(const DrumGeometry& d, int w, int h, double maxPsi)
{
    std::vector<DrumSample> out;
    const double len = d.xRight - d.xLeft;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            // Ray from (0, 0, 6) through the pixel's centre.
            const double dx = (px + 0.5 - w / 2.0) / kPixelsAtUnitDistance;
            const double dy = -(py + 0.5 - h / 2.0) / kPixelsAtUnitDistance;
            const double dz = -1;
            // (y − ay)² + (z − az)² = r² along P = (0,0,6) + t·(dx,dy,dz).
            const double oy = -d.axisY, oz = 6 - d.axisZ;
            const double a = dy * dy + dz * dz;
            const double b = 2 * (oy * dy + oz * dz);
            const double c = oy * oy + oz * oz - d.radius * d.radius;
            const double disc = b * b - 4 * a * c;
            if (disc < 0)
                continue;
            const double t = (-b - std::sqrt(disc)) / (2 * a);
            const double x = t * dx, y = t * dy, z = 6 + t * dz;
            if (z < 0.02)
                continue;  // behind the dial
            const double along = (d.xRight - x) / len;
            if (along < 0.15 || along > 0.85)
                continue;  // keep off the ends and the neighbouring drum
            const double psi = std::atan2(-(y - d.axisY), z - d.axisZ) * 180 / kPi;
            if (std::fabs(psi) > maxPsi)
                continue;
            out.push_back({px, py, psi, along});
        }
    return out;
}

double sampleStrip(const Image& img, double u, double v)
{
    u -= std::floor(u);
    int x = int(u * img.width);
    int y = int(v * img.height);
    x = std::clamp(x, 0, img.width - 1);
    y = std::clamp(y, 0, img.height - 1);
    return (img.channel(x, y, 0) * 299 + img.channel(x, y, 1) * 587 + img.channel(x, y, 2) * 114) / 1000.0;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = a.size();
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return (saa > 0 && sbb > 0) ? sab / std::sqrt(saa * sbb) : 0;
}

// What the window shows of one drum, compared with the strip picture laid on
// the drum as it is built: at turn angle T a surface point seen at ψ
// shows the picture's column u = (180 − T + ψ) / 360 (so that 162 − 36 × n
// centres cell n, cell n + 1 below it), the picture's top at the drum's right
// end. Returns, for a hypothesised turn angle T, the correlation between the
// rendered brightness and the picture's brightness.
struct DrumMatch {
    std::vector<DrumSample> samples;
    std::vector<double> rendered;
    Image strip;

    DrumMatch(const QImage& img, const DrumGeometry& d)
        : samples(drumSamples(d, img.width(), img.height(), 15)),
          strip(loadJpeg(std::string(PANEL_SOURCE_ASSET_DIR) + "/" + d.picture))
    {
        for (const auto& s : samples)
            rendered.push_back(luma(img.pixel(s.px, s.py)));
    }
    double score(double turnAngle) const
    {
        std::vector<double> expected;
        expected.reserve(samples.size());
        for (const auto& s : samples)
            expected.push_back(sampleStrip(strip, (180 - turnAngle + s.psi) / 360.0, s.along));
        return correlation(rendered, expected);
    }
    // The cell (0 … 9) whose hypothesis matches best, and its score.
    std::pair<int, double> bestCell() const
    {
        int best = -1;
        double bestScore = -2;
        for (int n = 0; n < 10; ++n) {
            const double sc = score(162 - 36 * n);
            if (sc > bestScore) {
                bestScore = sc;
                best = n;
            }
        }
        return {best, bestScore};
    }
    // Offset in degrees (−16 … 16) of the best-matching turn angle around T.
    double bestOffset(double turnAngle) const
    {
        double best = 0, bestScore = -2;
        for (double o = -16; o <= 16; o += 1) {
            const double sc = score(turnAngle + o);
            if (sc > bestScore) {
                bestScore = sc;
                best = o;
            }
        }
        return best;
    }
};

// The four cells the window shows (the twenties drum as its cell, 0 … 9).
void expectWindowReads(const QImage& img, const std::array<int, 4>& cells)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kDrums[i].name);
        DrumMatch m(img, kDrums[i]);
        ASSERT_GT(m.samples.size(), 500u);
        const auto [cell, score] = m.bestCell();
        EXPECT_EQ(cell, cells[i]);
        EXPECT_GT(score, 0.6);
        // Centred: the best fit lies within a few degrees of the cell's angle
        // (a cell is 36°).
        EXPECT_LE(std::fabs(m.bestOffset(162 - 36 * cells[i])), 3);
    }
}

struct Alt {
    InstrumentTestAssets ta;
    AltimeterInstrument alt{ta.assets};
    PanelState s;
    void set(std::int32_t feet)
    {
        s.FAltitude = feet;
        alt.tick(s);
    }
};

// ------------------------------------------------------------------ needle

// Brightness difference between the picture with and without the needle,
// summed over a radial segment at the dial angle a (clockwise from 12).
double needleEvidence(const QImage& with, const QImage& without, double a)
{
    double sum = 0;
    const double rad = a * kPi / 180;
    for (double r = 90; r <= 165; r += 1) {
        const int x = int(with.width() / 2.0 + r * std::sin(rad));
        const int y = int(with.height() / 2.0 - r * std::cos(rad));
        sum += std::fabs(luma(with.pixel(x, y)) - luma(without.pixel(x, y)));
    }
    return sum;
}

}  // namespace

TEST(AltimeterPixels, WindowReadsTheDrumsCentredInTheirCells)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    struct Case {
        std::int32_t feet;
        std::array<int, 4> cells;  // hatch = 0; twenties as cell (40 → 4)
    } cases[] = {
        {12345, {1, 2, 3, 4}},
        {0, {0, 0, 0, 0}},
        {98760, {9, 8, 7, 6}},
        {-150, {0, 0, 9, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feet);
        Alt a;
        a.set(c.feet);
        const QImage img = draw(a.alt, visorALT(), 360, 360, "alt_" + std::to_string(c.feet));
        ASSERT_FALSE(img.isNull());
        expectWindowReads(img, c.cells);
    }
}

TEST(AltimeterPixels, SecondViewerShowsTheSameReading)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    Alt a;
    a.set(12345);
    const QImage img = draw(a.alt, visorALT2(), 360, 360, "alt2_12345");
    ASSERT_FALSE(img.isNull());
    expectWindowReads(img, {1, 2, 3, 4});
}

// A drum caught halfway between two cells (as during its steps) is not read
// as either: the comparison can tell a centred cell from a shifted one.
TEST(AltimeterPixels, HalfStepIsNotACentredCell)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    Alt a;
    a.alt.thousandsDrum()->setTurnAngle(162 - 36 * 2 - 18);  // between 2 and 3
    const QImage img = draw(a.alt, visorALT(), 360, 360, "alt_halfstep");
    DrumMatch m(img, kDrums[1]);
    EXPECT_GE(std::fabs(m.bestOffset(162 - 72)), 12);
    EXPECT_LE(std::fabs(m.bestOffset(162 - 72 - 18)), 3);
}

TEST(AltimeterPixels, NeedlePointsWhereTheAltitudeSays)
{
    ASSERT_TRUE(renderer().isValid()) << "no OpenGL context (run under xvfb-run)";
    struct Case {
        std::int32_t feet;
        double clockwise;
    } cases[] = {{12345, 124.2}, {-150, 306}, {350, 126}, {999, 359.64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feet);
        Alt a;
        a.set(c.feet);
        const QImage with = draw(a.alt, visorALT(), 360, 360, "alt_needle_" + std::to_string(c.feet));
        a.alt.needle()->setVisible(false);
        const QImage without = draw(a.alt, visorALT(), 360, 360, "alt_noneedle");
        ASSERT_FALSE(with.isNull());
        const double on = needleEvidence(with, without, c.clockwise);
        EXPECT_GT(on, 75 * 60.0);  // a bright line over most of the segment
        for (double off : {-8.0, 8.0, 180.0})
            EXPECT_LT(needleEvidence(with, without, c.clockwise + off), on / 10) << off;
        // The pointer head is white.
        const double rad = c.clockwise * kPi / 180;
        const QRgb head = with.pixel(int(180 + 150 * std::sin(rad)), int(180 - 150 * std::cos(rad)));
        EXPECT_GT(luma(head), 200);
    }
}
