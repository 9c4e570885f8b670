// Viewers that draw only what changed show what whole frames show.
//
// Every instrument's scene is shown by two viewers side by side: one that
// draws and shows only the changed rectangles where it can, one that draws
// every frame whole. The demo flight moves the instruments (its take-off,
// turns, the ILS approach and the landing, with jumps between them), and at
// every half second of flight time the two windows must show the same
// pixels, exactly: inside a changed rectangle the renderer draws what a
// whole frame draws, and outside it the window keeps the last frame. The
// cases vary what the check could miss: the second viewers' settings, no
// shadows, other sizes, zooms and shapes, and a dimmed panel, whose frames
// must also hold each channel of the undimmed frame scaled by the level.
// Run it at other device-pixel ratios and through EGL as well
// (CMakeLists.txt does).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/instrument_set.h"
#include "instruments/instrument_table.h"
#include "iocp/decoder.h"
#include "iocp/panel_state.h"
#include "scene/gl/viewer.h"
#include "tests/support/instrument_assets.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/protocol.h"

using scene::Viewer;

namespace {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class Pred>
bool waitFor(Pred pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// What the window system shows of a viewer, in device pixels.
QImage shown(const Viewer& v)
{
    QImage img = v.screen()->grabWindow(v.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    img.setDevicePixelRatio(1);
    return img;
}

struct Difference {
    int pixels = 0;
    QPoint first;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = -1;
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF)) {
                if (d.pixels++ == 0)
                    d.first = QPoint(x, y);
            }
    }
    return d;
}

// The largest difference between a dimmed picture's channels and the
// undimmed picture's scaled by the level, and where it is.
struct Scaling {
    double worst = 0;
    QPoint at;
    int lit = 0;  // pixels of the undimmed picture with a channel above 64
};

Scaling compareScaled(const QImage& dimmed, const QImage& full, double level)
{
    Scaling s;
    if (dimmed.size() != full.size()) {
        s.worst = 1e9;
        return s;
    }
    for (int y = 0; y < full.height(); ++y) {
        const auto* pd = reinterpret_cast<const QRgb*>(dimmed.constScanLine(y));
        const auto* pf = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        for (int x = 0; x < full.width(); ++x) {
            const int f[3] = {qRed(pf[x]), qGreen(pf[x]), qBlue(pf[x])};
            const int d[3] = {qRed(pd[x]), qGreen(pd[x]), qBlue(pd[x])};
            s.lit += std::max({f[0], f[1], f[2]}) > 64;
            for (int c = 0; c < 3; ++c) {
                const double off = std::fabs(d[c] - f[c] * level);
                if (off > s.worst) {
                    s.worst = off;
                    s.at = QPoint(x, y);
                }
            }
        }
    }
    return s;
}

std::string describe(const Difference& d)
{
    if (d.pixels < 0)
        return "pictures of different sizes";
    return std::to_string(d.pixels) + " pixels differ, the first at " + std::to_string(d.first.x()) + "," +
           std::to_string(d.first.y());
}

// The demo flight as the panel receives it: the value line of a moment,
// decoded into the panel state by the panel's own decoder.
class Flight {
public:
    void receive(PanelState& state, double seconds) const
    {
        std::vector<demo::Values> updates;
        const auto ms = std::int64_t(std::llround(seconds * 1000));
        source_.updates(ms - 50, ms, updates);
        for (const demo::Values& v : updates) {
            std::string line = demo::formatValueLine(demo::Entries(v.begin(), v.end()));
            line.resize(line.size() - 2);  // the CR LF, which the line client takes off
            parseResponse(state, line);
        }
    }
    const demo::FlightTimeline& timeline() const { return source_.flight().timeline(); }

private:
    demo::FlightSource source_;
};

// Stretches of the flight where the instruments move most: [from, to) in
// seconds, each reached by a jump from the one before.
struct Stretch {
    double from, to;
};

std::vector<Stretch> stretches(const demo::FlightTimeline& t)
{
    return {{0, 12},  // parked needles, the take-off roll
            {t.liftOff - 2, t.liftOff + 6},
            {t.firstTurn - 2, t.firstTurn + 8},
            {t.ilsTuned - 2, t.ilsTuned + 6},
            {t.glideslopeCapture - 2, t.glideslopeCapture + 6},
            {t.touchdown - 8, t.touchdown + 6}};
}

struct Case {
    const char* name;
    bool copySettings;  // the second viewers' buffer settings
    bool shadows;
    double widthFactor, heightFactor;  // of the default size, in logical pixels at ratio 1
    double zoom;                       // of the camera's focal length
    float brightness = 1;              // of both viewers
};

// The instruments' windows, their copies, shadows and zoom as the panel's
// INI file can set them.
const Case kCases[] = {
    {"main viewers at their default sizes", false, true, 1, 1, 1},
    {"second viewers' settings", true, true, 1, 1, 1},
    {"no shadows", false, false, 1, 1, 1},
    {"smaller and zoomed out", false, true, 0.7, 0.7, 0.8},
    {"larger and zoomed in", false, true, 1.2, 1.2, 1.4},
    {"wide and flat", false, true, 1.3, 0.6, 1},
    {"dimmed to half", false, true, 1, 1, 1, 0.5f},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PartialFrames : public ::testing::TestWithParam<Case> {};

// One instrument at a time: its two viewers side by side on the screen.
void checkInstrument(int id, const Case& c, double ratio, int& partialFrames, int& compared, bool& partialPath)
{
    test_support::InstrumentTestAssets assets;
    PanelState state;
    InstrumentSet set(assets.assets);
    Instrument& instrument = *set.instrument(id);
    const InstrumentRow& row = instrumentRow(id);
    if (!c.shadows)
        instrument.removeShadows();
    instrument.camera().setFocalLength(float(instrument.camera().focalLength() * c.zoom));
    const scene::ViewerSettings& settings = c.copySettings ? row.copyViewer : row.mainViewer;

    // Sizes in logical pixels; at a higher ratio smaller, so that two fit on
    // the screen side by side.
    const int w = std::max(8, int(std::lround(row.rect.width * c.widthFactor / ratio)));
    const int h = std::max(8, int(std::lround(row.rect.height * c.heightFactor / ratio)));
    Viewer partial(instrument.scene(), instrument.camera(), settings);
    Viewer whole(instrument.scene(), instrument.camera(), settings);
    whole.setWholeFrames(true);
    partial.setBrightness(c.brightness);
    whole.setBrightness(c.brightness);
    partial.setGeometry(0, 0, w, h);
    whole.setGeometry(w + 10, 0, w, h);
    // The altimeter's drum steps are drawn at once by its main viewer.
    instrument.setDrawNow([&partial] { partial.refresh(); });
    partial.show();
    whole.show();
    ASSERT_TRUE(waitFor([&] { return partial.drawCount() > 0 && whole.drawCount() > 0; })) << row.code;
    settle(200);
    // A whole frame shows the scene as it is, whatever came before: the
    // whole-frame viewer draws only when the two are compared.
    instrument.scene().removeListener(&whole);

    int partialHere = 0;
    partial.setFrameCallback([&] { partialHere += partial.lastFrameWhole() ? 0 : 1; });
    Flight flight;
    for (const Stretch& s : stretches(flight.timeline())) {
        int tick = 0;
        for (double t = s.from; t < s.to; t += 0.05, ++tick) {
            flight.receive(state, std::max(0.0, t));
            set.tick(state);
            QGuiApplication::processEvents();
            if (tick % 10 != 9)
                continue;
            QGuiApplication::processEvents();  // the partial viewer has drawn
            whole.refresh();                   // X shows the two frames in order
            const QImage partialPicture = shown(partial);
            const Difference d = compare(partialPicture, shown(whole));
            ++compared;
            ASSERT_EQ(d.pixels, 0) << row.code << " at " << t << " s of the flight: " << describe(d);
            if (c.brightness < 1 && t + 0.55 >= s.to) {
                // Once a stretch: the same moment undimmed, each channel
                // scaled by the level within 1.
                whole.setBrightness(1);
                whole.refresh();
                const QImage full = shown(whole);
                whole.setBrightness(c.brightness);
                whole.refresh();
                const Scaling k = compareScaled(partialPicture, full, c.brightness);
                EXPECT_GT(k.lit, 100) << row.code << " at " << t << " s: hardly anything lit";
                ASSERT_LE(k.worst, 1.0) << row.code << " at " << t << " s: a channel off by " << k.worst << " at "
                                        << k.at.x() << "," << k.at.y();
            }
        }
    }
    partialFrames += partialHere;
    // Partial frames only where partial frames can be shown at all.
    partialPath = Viewer::drawingPath().partialFrames;
    if (!partialPath) {
        EXPECT_EQ(partialHere, 0) << row.code;
    }
}

TEST_P(PartialFrames, ShowTheSamePixelsAsWholeFramesThroughTheFlight)
{
    const Case& c = GetParam();
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    int partialFrames = 0, compared = 0;
    bool partialPath = false;
    for (int id = 0; id < kInstrumentCount; ++id) {
        SCOPED_TRACE(instrumentRow(id).code);
        checkInstrument(id, c, ratio, partialFrames, compared, partialPath);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(compared, 100);
    // The check means something only if partial frames were drawn.
    if (partialPath) {
        EXPECT_GT(partialFrames, 100) << "hardly any partial frames: the comparison proves little";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             std::replace_if(
                                 n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return n;
                         });

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
