// Cost of the clock, airspeed and vertical speed steps of the render tick and of one
// redraw of each main viewer at its default size, through the offscreen renderer.
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_clock_airspeed_vsi
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>
#include <string>

#include "instruments/instrument_table.h"
#include "instruments/standard/airspeed.h"
#include "instruments/standard/clock.h"
#include "instruments/standard/vsi.h"
#include "iocp/panel_state.h"
#include "scene/gl/offscreen.h"
#include "scene/viewer_settings.h"
#include "tests/support/instrument_assets.h"

using namespace scene;
using Assets = test_support::InstrumentTestAssets;

namespace {

OffscreenRenderer* gRenderer = nullptr;

// The main viewers' settings as the panel sets them, from the instrument table.
const ViewerSettings& mainViewer(InstrumentId instrument) { return instrumentRow(instrument).mainViewer; }

// ---------------------------------------------------------------- steps

void BM_ClockStep(benchmark::State& state)
{
    Assets a;
    ClockInstrument clk(a.assets);
    PanelState s;
    std::int32_t t = 0;
    for (auto _ : state) {
        ++t;  // one new second per call, the minute and hour moving with it
        s.FSeconds = t % 60;
        s.FMinutes = (t / 60) % 60;
        s.FHours = (t / 3600) % 24;
        clk.tick(s);
        benchmark::DoNotOptimize(clk.lastApplied().seconds);
    }
}

void BM_AirspeedStep(benchmark::State& state)
{
    Assets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    std::int32_t v = 6000;
    for (auto _ : state) {
        v = v >= 40000 ? 6000 : v + 73;  // above the threshold every call
        s.FAirspeed = v;
        ias.tick(s);
        benchmark::DoNotOptimize(ias.lastApplied().airspeed);
    }
}

void BM_VsiStep(benchmark::State& state)
{
    Assets a;
    VsiInstrument vsi(a.assets);
    PanelState s;
    std::int32_t v = -900000;
    for (auto _ : state) {
        v = v >= 900000 ? -900000 : v + 1237;
        s.FVerticalSpeed = v;
        vsi.tick(s);
        benchmark::DoNotOptimize(vsi.lastApplied().verticalSpeed);
    }
}

// A step whose value has not changed enough: the common case every 50 ms.
void BM_AirspeedStepUnchanged(benchmark::State& state)
{
    Assets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    s.FAirspeed = 12000;
    ias.tick(s);
    std::int32_t d = 0;
    for (auto _ : state) {
        d = (d + 1) % 49;
        s.FAirspeed = 12000 + d;
        ias.tick(s);
        benchmark::DoNotOptimize(ias.lastApplied().airspeed);
    }
}

// ---------------------------------------------------------------- redraws

template <class T>
void redraw(benchmark::State& state, T& inst, const ViewerSettings& v, int size)
{
    if (!gRenderer || !gRenderer->isValid()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    inst.camera().setFocalLength(50);  // ZOOM 1
    for (int i = 0; i < 3; ++i)        // warm-up: textures and caches
        gRenderer->draw(inst.scene(), inst.camera(), v, size, size);
    gRenderer->finish();
    for (auto _ : state) {
        gRenderer->draw(inst.scene(), inst.camera(), v, size, size);
        gRenderer->finish();
    }
}

void BM_ClockRedraw(benchmark::State& state)
{
    Assets a;
    ClockInstrument clk(a.assets);
    PanelState s;
    s.FHours = 14;
    s.FMinutes = 30;
    s.FSeconds = 45;
    clk.tick(s);
    redraw(state, clk, mainViewer(kCLK), 260);
}

void BM_AirspeedRedraw(benchmark::State& state)
{
    Assets a;
    AirspeedInstrument ias(a.assets);
    PanelState s;
    s.FAirspeed = 14500;
    ias.tick(s);
    redraw(state, ias, mainViewer(kIAS), 300);
}

void BM_VsiRedraw(benchmark::State& state)
{
    Assets a;
    VsiInstrument vsi(a.assets);
    PanelState s;
    s.FVerticalSpeed = 260097;
    vsi.tick(s);
    redraw(state, vsi, mainViewer(kVSI), 360);
}

}  // namespace

BENCHMARK(BM_ClockStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AirspeedStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VsiStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AirspeedStepUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClockRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AirspeedRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VsiRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::unique_ptr<OffscreenRenderer> r = std::make_unique<OffscreenRenderer>();
    gRenderer = r.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRenderer = nullptr;
    r.reset();
    return 0;
}
