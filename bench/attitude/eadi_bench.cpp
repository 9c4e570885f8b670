// Cost of the EADI's step per tick (everything changing, and nothing changing),
// of the deviation step, and of one redraw of VisorEADI at 580 × 460. Run under
// xvfb-run (the redraws need OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_attitude
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "instruments/attitude/deviation.h"
#include "instruments/attitude/eadi.h"
#include "instruments/instrument_table.h"
#include "iocp/panel_state.h"
#include "scene/gl/offscreen.h"
#include "scene/viewer_settings.h"
#include "tests/support/instrument_assets.h"

using namespace scene;
using Assets = test_support::InstrumentTestAssets;

namespace {

OffscreenRenderer* renderer = nullptr;

// Two states that differ in every quantity of the step, past every threshold.
void setState(PanelState& s, bool odd)
{
    s.FDecisionHeight = odd ? 200 : 250;
    s.FBank = odd ? 1500 : -700;
    s.FFDBank = odd ? 300 : 900;
    s.FPitch = odd ? -400 : 600;
    s.FFDPitch = odd ? 200 : -300;
    s.FILSActive = odd;
    s.FFDActive = odd;
    s.FLocalizerValid = odd;
    s.FGlideslopeValid = !odd;
    s.FRadioAltitude = odd ? 150 : 1234;
}

void BM_EadiStepEverythingChanging(benchmark::State& st)
{
    Assets a;
    EadiInstrument eadi(a.assets);
    PanelState s;
    bool odd = false;
    for (auto _ : st) {
        odd = !odd;
        setState(s, odd);
        eadi.tick(s);
    }
    benchmark::DoNotOptimize(eadi.lastApplied().bank);
}

void BM_EadiStepUnchanged(benchmark::State& st)
{
    Assets a;
    EadiInstrument eadi(a.assets);
    PanelState s;
    setState(s, true);
    eadi.tick(s);
    for (auto _ : st) {
        s.FBank ^= 1;  // below the threshold
        eadi.tick(s);
    }
    benchmark::DoNotOptimize(eadi.lastApplied().bank);
}

void BM_DeviationStep(benchmark::State& st)
{
    Assets a;
    EadiInstrument eadi(a.assets);
    Scene ehsi;
    const DeviationDisplay displays[] = {{eadi.deviationPointers(), true},
                                         {{ehsi.add<Dummy>("CentroFlechaVOR1"), ehsi.add<Dummy>("CuboILSEHSI")}, true}};
    PanelState s;
    DeviationStep deviation;
    std::int32_t d = 0;
    for (auto _ : st) {
        ++d;
        s.FLocalizerDeviation = d;
        s.FGlideslopeDeviation = -d;
        deviation.tick(s, displays);
    }
    benchmark::DoNotOptimize(deviation.lastApplied().localizer);
}

// VisorEADI as the panel sets it, from the instrument table.
const ViewerSettings& visorEadi() { return instrumentRow(kEADI).mainViewer; }

// One redraw per iteration after a change of attitude; the median frame time
// is reported as the counter median_ms.
void BM_EadiRedraw(benchmark::State& st)
{
    if (!renderer || !renderer->isValid()) {
        st.SkipWithError("no OpenGL context");
        return;
    }
    Assets a;
    EadiInstrument eadi(a.assets);
    PanelState s;
    setState(s, true);
    eadi.tick(s);
    const ViewerSettings v = visorEadi();
    for (int i = 0; i < 5; ++i)  // warm up: texture, glyph atlas, geometry
        renderer->draw(eadi.scene(), eadi.camera(), v, 580, 460);
    renderer->finish();
    std::vector<double> frames;
    bool odd = true;
    for (auto _ : st) {
        odd = !odd;
        setState(s, odd);
        eadi.tick(s);
        const auto t0 = std::chrono::steady_clock::now();
        renderer->draw(eadi.scene(), eadi.camera(), v, 580, 460);
        renderer->finish();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!frames.empty()) {
        std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
        st.counters["median_ms"] = frames[frames.size() / 2];
    }
}

}  // namespace

BENCHMARK(BM_EadiStepEverythingChanging);
BENCHMARK(BM_EadiStepUnchanged);
BENCHMARK(BM_DeviationStep);
BENCHMARK(BM_EadiRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    OffscreenRenderer r;
    renderer = &r;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    renderer = nullptr;
    return 0;
}
