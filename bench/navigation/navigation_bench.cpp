// Cost of the navigation steps per tick and of one redraw of each viewer at
// its default size. Run under xvfb-run (the redraws need OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_navigation
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "instruments/instrument_table.h"
#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "iocp/panel_state.h"
#include "scene/gl/offscreen.h"
#include "tests/support/instrument_assets.h"
#include "tests/support/shared_steps.h"

using namespace scene;
using test_support::InstrumentTestAssets;
using test_support::runHeadingCardStep;

namespace {

// Null except while main runs the benchmarks; it points to a local of main, so nothing here owns
// it.
OffscreenRenderer* renderer = nullptr;

// One HeadingCardStep serves both instruments, so the time per iteration covers the two cards
// together.
void BM_HeadingCardStep(benchmark::State& st)
{
    InstrumentTestAssets a;
    RmiInstrument rmi(a.assets);
    EhsiInstrument ehsi(a.assets);
    PanelState s;
    HeadingCardStep cards;
    std::int32_t h = 0;
    for (auto _ : st) {
        // The heading stays in 0 to 35999 and wraps: after 262 ticks it is 35894, and the next
        // gives 36031 % 36000 = 31.
        h = (h + 137) % 36000;  // every tick a change above the threshold
        s.FHeading = h;
        runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
    }
    benchmark::DoNotOptimize(cards.lastApplied().heading);
}

void BM_HeadingCardStepUnchanged(benchmark::State& st)
{
    InstrumentTestAssets a;
    RmiInstrument rmi(a.assets);
    EhsiInstrument ehsi(a.assets);
    PanelState s;
    HeadingCardStep cards;
    s.FHeading = 12345;
    // Applies the starting heading outside the timed loop, so the loop measures just the small
    // changes, 12345 to 12344 and back.
    runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
    for (auto _ : st) {
        s.FHeading ^= 1;  // changes below the threshold
        runHeadingCardStep(cards, s, {{&rmi, true}, {&ehsi, true}});
    }
    benchmark::DoNotOptimize(cards.lastApplied().heading);
}

void BM_EhsiStep(benchmark::State& st)
{
    InstrumentTestAssets a;
    EhsiInstrument ehsi(a.assets);
    PanelState s;
    std::int32_t i = 0;
    for (auto _ : st) {
        ++i;
        // Each quantity follows its own cycle. For i = 1 the course is 1, the bug 7, the distance
        // 13 - 100 = -87 and FToFrom 2; the distance spans -100 to 1899, so negative values are
        // timed too.
        s.FCourse = i % 360;
        s.FHeadingBug = (i * 7) % 360;
        s.FDmeDistance = (i * 13) % 2000 - 100;
        s.FToFrom = 1 + (i & 1);
        ehsi.tick(s);
    }
    benchmark::DoNotOptimize(ehsi.lastApplied().course);
}

void BM_EhsiStepUnchanged(benchmark::State& st)
{
    InstrumentTestAssets a;
    EhsiInstrument ehsi(a.assets);
    PanelState s;
    s.FNavSource = "VOR1";
    // The first tick takes in the new state before timing, leaving the loop with identical input
    // on each pass.
    ehsi.tick(s);
    for (auto _ : st)
        ehsi.tick(s);
    benchmark::DoNotOptimize(ehsi.lastApplied().course);
}

void BM_RmiNeedlesStep(benchmark::State& st)
{
    InstrumentTestAssets a;
    RmiInstrument rmi(a.assets);
    PanelState s;
    rmi.initLastApplied();
    s.FNeedle1Active = s.FNeedle2Active = true;
    std::int32_t b = 0;
    for (auto _ : st) {
        // Wraps from 6540000 to 6560000 % 6553600 = 6400. Needle 2 gets the negated value, so the
        // two bearings run in opposite directions.
        b = (b + 20000) % 6553600;  // a step above the threshold, within one turn
        s.FNeedle1Bearing = b;
        s.FNeedle2Bearing = -b;
        rmi.tick(s);
    }
    benchmark::DoNotOptimize(rmi.lastApplied().needle1Bearing);
}

// T must be constructible from the assets, offer scene() and camera(), and be accepted by
// runHeadingCardStep.
template <class T>
void redraw(benchmark::State& st, ViewerSettings v, int w, int h)
{
    // Without a usable context the benchmark is reported as an error and the others still run.
    if (!renderer || !renderer->isValid()) {
        st.SkipWithError("no OpenGL context");
        return;
    }
    InstrumentTestAssets a;
    T inst(a.assets);
    inst.camera().setFocalLength(50);
    PanelState s;
    HeadingCardStep cards;
    s.FHeading = 0;
    for (int i = 0; i < 5; ++i)  // warm up: textures, glyph atlases, geometry
        renderer->draw(inst.scene(), inst.camera(), v, w, h);
    // Finishes the warm-up frames before timing starts, so their cost stays out of the first
    // iteration.
    renderer->finish();
    std::int32_t heading = 0;
    for (auto _ : st) {
        // Gives each frame a new heading to draw; 36000 / 150 = 240 frames make one cycle.
        heading = (heading + 150) % 36000;
        s.FHeading = heading;
        runHeadingCardStep(cards, s, {{&inst, true}});
        renderer->draw(inst.scene(), inst.camera(), v, w, h);
        renderer->finish();
    }
}

void BM_EhsiRedraw(benchmark::State& st) { redraw<EhsiInstrument>(st, instrumentRow(kEHSI).mainViewer, 580, 441); }

void BM_RmiRedraw(benchmark::State& st) { redraw<RmiInstrument>(st, instrumentRow(kRMI).mainViewer, 300, 300); }

}  // namespace

// Each benchmark runs five times and prints just the aggregates, such as mean, median and standard
// deviation, not the single runs.
BENCHMARK(BM_HeadingCardStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadingCardStepUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EhsiStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EhsiStepUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RmiNeedlesStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EhsiRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RmiRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Declared before the renderer and so destroyed after it: Qt's windowing and OpenGL classes
    // need a living application object.
    QGuiApplication app(argc, argv);
    OffscreenRenderer r;
    // Must be set before the benchmarks run, or the redraws skip with an error.
    renderer = &r;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    renderer = nullptr;
    return 0;
}
