// bench_panel_frames: where the panel's drawing time goes, without the noise
// of a real-time run. It builds every instrument of the instrument table,
// puts their viewers at their default places in one window and then
//
//   replay   flies the demo flight's whole loop (or --seconds of it) through
//            them as fast as it can: every 50 ms of flight time the values of
//            one value line are decoded into the panel state, the render tick
//            runs and the viewers draw what changed. Per viewer: frames per
//            second of flight time, processor time per frame and the share of
//            one core that makes in real time.
//   phases   draws every viewer many times over in a state from the middle
//            of the flight: empty (clear and present only), its fixed parts
//            only, everything but the shadows, and everything; processor
//            time per frame of each.
//
// Processor time is the whole process's (llvmpipe rasterises in threads of
// its own). Run under an X server with the software renderer:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1
//       build/bench_panel_frames replay [--seconds N] [--copies] [--whole]
// --whole draws every frame whole (as PANEL_PARTIAL_FRAMES=0 does for the
// panel); --copies shows every second viewer too; --scale R asks Qt for the
// device-pixel ratio R; --only CODE shows that instrument alone; --no-steps
// leaves out the frames an instrument draws at once within a tick (the
// altimeter's drum steps).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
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

namespace {

double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct ViewerCost {
    std::string name;
    scene::Viewer* viewer = nullptr;
    std::uint64_t frames = 0;
    std::uint64_t wholeFrames = 0;
    double pixels = 0;  // drawn, over all frames
    double ms = 0;
};

struct Panel {
    test_support::InstrumentTestAssets assets;
    PanelState state;
    InstrumentSet set{assets.assets};
    QWindow window;
    std::vector<std::unique_ptr<scene::Viewer>> viewers;
    std::vector<ViewerCost> costs;
    double mark = 0;  // processor time at the end of the last frame or step

    Panel(bool copies, bool whole, const std::string& only, bool steps)
    {
        window.setGeometry(0, 0, 1634, 899);
        for (const ViewerPlace& place : stackingOrder()) {
            const InstrumentRow& row = instrumentRow(place.instrument);
            if ((place.copy && !copies) || (!only.empty() && only != row.code))
                continue;
            Instrument& instrument = *set.instrument(place.instrument);
            auto v = std::make_unique<scene::Viewer>(instrument.scene(), instrument.camera(),
                                                     place.copy ? row.copyViewer : row.mainViewer, &window);
            v->setWholeFrames(whole);
            const std::string name = std::string("Visor") + row.code + (place.copy ? "2" : "");
            ViewRect r = row.rect;
            if (place.copy)  // beside its main viewer, where the panel's default places put nothing else
                r.left = (r.left + 40) % 1300;
            v->setGeometry(r.left, r.top, r.width, r.height);
            costs.push_back({name, v.get()});
            viewers.push_back(std::move(v));
        }
        for (std::size_t i = 0; i < costs.size(); ++i)
            costs[i].viewer->setFrameCallback([this, i] {
                const double now = cpuMs();
                ViewerCost& c = costs[i];
                c.ms += now - mark;
                ++c.frames;
                const qreal ratio = c.viewer->devicePixelRatio();
                if (c.viewer->lastFrameWhole()) {
                    ++c.wholeFrames;
                    c.pixels += double(int(c.viewer->width() * ratio + 0.5)) * int(c.viewer->height() * ratio + 0.5);
                } else {
                    for (const QRect& r : c.viewer->lastFrameRects())
                        c.pixels += double(r.width()) * r.height();
                }
                mark = now;
            });
        for (int i = 0; i < kInstrumentCount; ++i)
            if (scene::Viewer* v = viewerOf(i); v && steps)
                set.instrument(i)->setDrawNow([v] { v->refreshStep(); });
        window.show();
        for (auto& v : viewers)
            v->show();
        settle(1500);
    }

    scene::Viewer* viewerOf(int instrument)
    {
        const std::string name = std::string("Visor") + instrumentRow(instrument).code;
        for (auto& c : costs)
            if (c.name == name)
                return c.viewer;
        return nullptr;
    }

    void resetCosts()
    {
        for (auto& c : costs) {
            c.frames = 0;
            c.wholeFrames = 0;
            c.pixels = 0;
            c.ms = 0;
        }
    }
};

// The value line of one moment of the flight, decoded as the panel decodes it.
void receive(PanelState& state, const demo::FlightSource& flight, std::int64_t ms)
{
    std::vector<demo::Values> updates;
    flight.updates(ms - 50, ms, updates);
    for (const demo::Values& v : updates) {
        std::string line = demo::formatValueLine(demo::Entries(v.begin(), v.end()));
        line.resize(line.size() - 2);  // the CR LF
        parseResponse(state, line);
    }
}

// Every object of the panel's scenes with its revision.
std::map<const scene::Object*, std::uint64_t> revisions(Panel& p)
{
    std::map<const scene::Object*, std::uint64_t> r;
    for (int i = 0; i < kInstrumentCount; ++i)
        p.set.instrument(i)->scene().forEach([&r](scene::Object& o) { r[&o] = o.revision(); });
    return r;
}

int replay(Panel& p, double seconds, std::set<scene::Object*>* moved)
{
    demo::FlightSource flight;
    const double loop = flight.flight().timeline().period;
    if (seconds <= 0)
        seconds = loop;
    // The panel connects and registers: from then on a value line and a tick
    // every 50 ms.
    receive(p.state, flight, 0);
    p.set.tick(p.state);
    pump();
    settle(300);
    p.resetCosts();
    auto before = moved ? revisions(p) : std::map<const scene::Object*, std::uint64_t>{};
    const double start = cpuMs();
    QElapsedTimer wall;
    wall.start();
    for (std::int64_t ms = 50; ms <= std::int64_t(seconds * 1000); ms += 50) {
        p.mark = cpuMs();
        receive(p.state, flight, ms);
        p.set.tick(p.state);
        pump();
    }
    pump();
    const double total = cpuMs() - start;
    if (moved) {
        auto after = revisions(p);
        for (auto& [o, rev] : after)
            if (before.count(o) && before[o] != rev)
                moved->insert(const_cast<scene::Object*>(o));
    }
    std::printf("replay of %.0f s of the demo flight (loop %.0f s) in %.1f s wall, %.1f s processor\n", seconds, loop,
                wall.elapsed() / 1e3, total / 1e3);
    std::printf("%-11s %8s %7s %9s %9s %11s %10s\n", "viewer", "frames", "whole", "frames/s", "drawn %", "ms/frame",
                "% of core");
    double frames = 0, whole = 0, ms = 0;
    for (auto& c : p.costs) {
        const qreal ratio = c.viewer->devicePixelRatio();
        const double area = double(int(c.viewer->width() * ratio + 0.5)) * int(c.viewer->height() * ratio + 0.5);
        std::printf("%-11s %8llu %7llu %9.2f %9.1f %11.3f %10.2f\n", c.name.c_str(), (unsigned long long)c.frames,
                    (unsigned long long)c.wholeFrames, c.frames / seconds,
                    c.frames ? 100.0 * c.pixels / (area * c.frames) : 0.0, c.frames ? c.ms / c.frames : 0.0,
                    c.ms / seconds / 10.0);
        frames += c.frames;
        whole += c.wholeFrames;
        ms += c.ms;
    }
    std::printf("%-11s %8.0f %7.0f %9.2f %9s %11.3f %10.2f\n", "all", frames, whole, frames / seconds, "",
                frames ? ms / frames : 0.0, ms / seconds / 10.0);
    std::printf("(drawn %%: the share of the window's pixels a frame draws, on average)\n");
    std::printf("everything, steps and decoding included: %.2f %% of one core\n", total / seconds / 10.0);
    return 0;
}

// Processor time per frame of one viewer drawn n times over.
double perFrame(scene::Viewer& v, int n)
{
    v.refresh();
    const double t0 = cpuMs();
    for (int i = 0; i < n; ++i) {
        v.scene().root().materialChanged();  // a change of the whole scene: a whole frame
        v.refresh();
    }
    return (cpuMs() - t0) / n;
}

// Processor time per frame of one viewer in which only a dot a few pixels
// wide moves near the middle: what a partial frame costs at the least.
double perSmallFrame(scene::Viewer& v, int n)
{
    scene::Scene& s = v.scene();
    auto* dot = s.add<scene::Disk>("probe");
    dot->outerRadius = 0.02f;
    dot->setPosition(0, 0, 0.5f);
    v.refresh();  // the tree changed: a whole frame
    v.refresh();
    const double t0 = cpuMs();
    for (int i = 0; i < n; ++i) {
        dot->setPositionX((i & 1) ? 0.01f : 0.0f);
        v.refresh();
    }
    const double ms = (cpuMs() - t0) / n;
    s.destroy(dot);
    v.refresh();
    return ms;
}

int phases(Panel& p, double atSeconds, int n)
{
    // The objects the flight moves, and a state from the middle of the flight.
    std::set<scene::Object*> moved;
    replay(p, atSeconds, &moved);
    std::printf("\nprocessor time per whole frame (ms), %d frames each; small: a frame in which a dot moves:\n", n);
    std::printf("%-11s %8s %8s %8s %8s %8s %8s\n", "viewer", "empty", "fixed", "no shdw", "all", "pixels", "small");
    for (auto& c : p.costs) {
        scene::Scene& s = c.viewer->scene();
        std::vector<scene::Object*> all, fixedHidden, shadows;
        s.forEach([&](scene::Object& o) {
            all.push_back(&o);
            if (o.kind() == scene::Kind::ShadowPlane)
                shadows.push_back(&o);
            // The top-most moved objects: hiding them hides what moves.
            if (moved.count(&o) && !(o.parent() && moved.count(o.parent())))
                fixedHidden.push_back(&o);
        });
        auto setVisible = [](const std::vector<scene::Object*>& objects, bool visible) {
            std::vector<scene::Object*> changed;
            for (scene::Object* o : objects)
                if (o->visible() != visible) {
                    o->setVisible(visible);
                    changed.push_back(o);
                }
            return changed;
        };
        const double full = perFrame(*c.viewer, n);
        auto hidden = setVisible(shadows, false);
        const double noShadows = perFrame(*c.viewer, n);
        setVisible(hidden, true);
        hidden = setVisible(fixedHidden, false);
        const double fixedOnly = perFrame(*c.viewer, n);
        setVisible(hidden, true);
        std::vector<scene::Object*> top(s.root().children().begin(), s.root().children().end());
        hidden = setVisible(top, false);
        const double empty = perFrame(*c.viewer, n);
        setVisible(hidden, true);
        const double small = perSmallFrame(*c.viewer, n);
        const qreal ratio = c.viewer->devicePixelRatio();
        std::printf("%-11s %8.3f %8.3f %8.3f %8.3f %8d %8.3f\n", c.name.c_str(), empty, fixedOnly, noShadows, full,
                    int(c.viewer->width() * ratio) * int(c.viewer->height() * ratio), small);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "replay";
    double seconds = 0, at = 150;
    bool copies = false, whole = false, steps = true;
    std::string only;
    int frames = 100;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--at") && i + 1 < argc)
            at = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            qputenv("QT_SCALE_FACTOR", argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--no-steps"))
            steps = false;
        else if (!std::strcmp(argv[i], "--copies"))
            copies = true;
        else if (!std::strcmp(argv[i], "--whole"))
            whole = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_panel_frames [replay|phases] [--seconds N] [--at S] [--frames N] [--copies] "
                         "[--whole] [--scale R] [--only CODE] [--no-steps]\n");
            return 2;
        }
    }
    QGuiApplication app(argc, argv);
    Panel panel(copies, whole, only, steps);
    const scene::DrawingPath path = scene::Viewer::drawingPath();
    std::printf("renderer %s; %s%s\n", path.renderer.c_str(), path.surfaces.c_str(),
                whole ? "; every frame whole (--whole)" : "");
    if (mode == "phases")
        return phases(panel, at, frames);
    return replay(panel, seconds, nullptr);
}
