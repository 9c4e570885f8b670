// Costs of the altimeter and TAS/TAT steps, of one redraw of their viewers at
// the default sizes, and of a full drum roll of the altimeter with a real
// redraw after every step. Run under xvfb-run for the redraws.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdint>
#include <string>

#include "instruments/instrument_table.h"
#include "instruments/standard/altimeter.h"
#include "instruments/standard/tas.h"
#include "iocp/panel_state.h"
#include "scene/gl/offscreen.h"
#include "scene/viewer_settings.h"
#include "tests/support/instrument_assets.h"

using Assets = test_support::InstrumentTestAssets;

namespace {

// The main viewers' settings as the panel sets them, from the instrument table.
const scene::ViewerSettings& visorALT() { return instrumentRow(kALT).mainViewer; }
const scene::ViewerSettings& visorTAS() { return instrumentRow(kTAS).mainViewer; }

scene::OffscreenRenderer& renderer()
{
    static scene::OffscreenRenderer r;
    return r;
}

// Needle only: the altitude changes by one foot (within the same twenties).
void BM_AltimeterStepNeedle(benchmark::State& st)
{
    Assets a;
    AltimeterInstrument alt(a.assets);
    PanelState s;
    bool up = false;
    for (auto _ : st) {
        up = !up;
        s.FAltitude = up ? 12342 : 12341;
        alt.tick(s);
    }
}
BENCHMARK(BM_AltimeterStepNeedle);

// Needle and twenties drum (four steps) without redraws.
void BM_AltimeterStepTwenties(benchmark::State& st)
{
    Assets a;
    AltimeterInstrument alt(a.assets);
    PanelState s;
    bool up = false;
    for (auto _ : st) {
        up = !up;
        s.FAltitude = up ? 12360 : 12340;
        alt.tick(s);
    }
}
BENCHMARK(BM_AltimeterStepTwenties);

void BM_AltimeterStepUnchanged(benchmark::State& st)
{
    Assets a;
    AltimeterInstrument alt(a.assets);
    PanelState s;
    s.FAltitude = 12345;
    alt.tick(s);
    for (auto _ : st)
        alt.tick(s);
}
BENCHMARK(BM_AltimeterStepUnchanged);

void BM_TasStep(benchmark::State& st)
{
    Assets a;
    TasInstrument tas(a.assets);
    PanelState s;
    s.FOutsideTemp = 150000;
    std::int32_t mach = 400;
    for (auto _ : st) {
        s.FMach = mach;
        s.FTotalTemp = mach / 10;
        mach = mach == 900 ? 400 : mach + 1;
        tas.tick(s);
    }
}
BENCHMARK(BM_TasStep);

void BM_TasStepUnchanged(benchmark::State& st)
{
    Assets a;
    TasInstrument tas(a.assets);
    PanelState s;
    s.FOutsideTemp = 150000;
    s.FMach = 500;
    s.FTotalTemp = 12;
    tas.tick(s);
    for (auto _ : st)
        tas.tick(s);
}
BENCHMARK(BM_TasStepUnchanged);

// One redraw of VisorALT (360 × 360), the altitude changing between frames.
void BM_AltimeterRedraw(benchmark::State& st)
{
    Assets a;
    AltimeterInstrument alt(a.assets);
    alt.camera().setFocalLength(50);
    PanelState s;
    const auto settings = visorALT();
    for (int i = 0; i < 5; ++i)
        renderer().draw(alt.scene(), alt.camera(), settings, 360, 360);
    renderer().finish();
    std::int32_t feet = 12345;
    for (auto _ : st) {
        s.FAltitude = ++feet;
        alt.tick(s);
        if (!renderer().draw(alt.scene(), alt.camera(), settings, 360, 360)) {
            st.SkipWithError("no OpenGL");
            break;
        }
        renderer().finish();
    }
}
BENCHMARK(BM_AltimeterRedraw)->Unit(benchmark::kMillisecond);

// One redraw of VisorTAS (361 × 73), the texts changing between frames.
void BM_TasRedraw(benchmark::State& st)
{
    Assets a;
    TasInstrument tas(a.assets);
    tas.camera().setFocalLength(50);
    PanelState s;
    s.FOutsideTemp = 150000;
    const auto settings = visorTAS();
    for (int i = 0; i < 5; ++i)
        renderer().draw(tas.scene(), tas.camera(), settings, 361, 73);
    renderer().finish();
    std::int32_t mach = 400;
    for (auto _ : st) {
        s.FMach = mach;
        s.FTotalTemp = mach / 20;
        mach = mach == 900 ? 400 : mach + 1;
        tas.tick(s);
        if (!renderer().draw(tas.scene(), tas.camera(), settings, 361, 73)) {
            st.SkipWithError("no OpenGL");
            break;
        }
        renderer().finish();
    }
}
BENCHMARK(BM_TasRedraw)->Unit(benchmark::kMillisecond);

// A tick that rolls the drums from 0 to `target` with one redraw of VisorALT
// per step, as the panel's Refresh does.
void drumRoll(benchmark::State& st, std::int32_t target)
{
    Assets a;
    AltimeterInstrument alt(a.assets);
    alt.camera().setFocalLength(50);
    const auto settings = visorALT();
    int redraws = 0;
    auto redraw = [&] {
        renderer().draw(alt.scene(), alt.camera(), settings, 360, 360);
        renderer().finish();
        ++redraws;
    };
    for (int i = 0; i < 5; ++i)
        redraw();
    PanelState s;
    for (auto _ : st) {
        st.PauseTiming();
        alt.setDrawNow(nullptr);
        s.FAltitude = 0;
        alt.tick(s);
        alt.setDrawNow(redraw);
        redraws = 0;
        st.ResumeTiming();
        s.FAltitude = target;
        alt.tick(s);
    }
    st.counters["redraws"] = redraws;
}

// 0 → 99 999 ft: each digit drum rolls to 9 the short way (backward through
// 0, two steps) and the twenties drum to 80 (four steps): 10 redraws.
void BM_AltimeterDrumRoll0To99999(benchmark::State& st) { drumRoll(st, 99999); }
BENCHMARK(BM_AltimeterDrumRoll0To99999)->Unit(benchmark::kMillisecond);

// The longest tick: three half-turns of the digit drums and 00 → 40 on the
// twenties drum: 10 + 10 + 10 + 8 = 38 redraws.
void BM_AltimeterDrumRoll0To55540(benchmark::State& st) { drumRoll(st, 55540); }
BENCHMARK(BM_AltimeterDrumRoll0To55540)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
