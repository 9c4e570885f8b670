// Cost of drawing a scene the size of the attitude display (about sixty
// objects, a 391 × 1200 picture, texts and lines) into a 580 × 460 target.
// Run under an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_scene
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "assets/generator/jpeg_writer.h"
#include "scene/gl/offscreen.h"

using namespace scene;

namespace {

struct BigScene {
    QTemporaryDir dir;
    MaterialLibrary lib{dir.path().toStdString()};
    BitmapFont font{"Verdana", 11};
    Scene s;
    Camera* cam = nullptr;
    Dummy* horizon = nullptr;
    FlatText* readout = nullptr;

    BigScene()
    {
        // Both scales agree with the 6 × 18.4 plane that shows the picture: 391 / 6 and 1200 /
        // 18.4 are each about 65 pixels per unit, so the texture is not stretched.
        QImage pic(391, 1200, QImage::Format_RGB32);
        pic.fill(QColor(153, 102, 51));
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&pic);
            // Sky covers the upper 600 rows, which puts the horizon at the picture's middle. The
            // 41 lines below run from row 600 - 520 = 80 to row 1120, 26 pixels apart.
            p.fillRect(0, 0, 391, 600, QColor(0, 128, 255));
            p.setPen(Qt::white);
            for (int k = -20; k <= 20; ++k)
                p.drawLine(150, 600 + k * 26, 240, 600 + k * 26);
        }
        saveJpeg(pic, (dir.path() + "/horizon.jpg").toStdString(), 90);
        LibraryMaterial m;
        // The picture plane finds its texture through this name, so it has to match the
        // libraryMaterial set there.
        m.name = "horizon";
        m.textureFile = "horizon.jpg";
        lib.add(m);
        s.setMaterialLibrary(&lib);

        auto* face = s.add<Dummy>("face");
        auto* ring = face->add<Disk>("ring");
        ring->setPosition(0, 0, -0.01f);
        // The ring leaves a round opening of radius 2, through which the horizon, further back at
        // z = -0.1, is seen.
        ring->innerRadius = 2;
        ring->outerRadius = 8;
        ring->slices = 64;
        ring->material().diffuse = {0, 0, 0, 1};
        // Each plane is 4 wide and centred at 3.75, so its inner edge lies at 1.75 and cuts the
        // sides off the round opening of radius 2.
        for (float x : {3.75f, -3.75f}) {
            auto* side = face->add<Plane>("side");
            side->setPosition(x, 0, 0);
            side->width = 4;
            side->height = 16;
            side->material().diffuse = {0, 0, 0, 1};
        }
        // One outline serves both wings by mirroring x: sgn = 1 spans -1.16 to -0.3, sgn = -1
        // spans 0.3 to 1.16.
        for (int sgn : {-1, 1}) {
            auto* wing = face->add<Polygon>("wing");
            wing->nodes = {{-1.16f * sgn, -0.04f, 0}, {-1.16f * sgn, 0.04f, 0}, {-0.3f * sgn, 0.04f, 0},
                           {-0.3f * sgn, -0.15f, 0},  {-0.4f * sgn, -0.15f, 0}, {-0.4f * sgn, -0.04f, 0}};
            wing->material().diffuse = {0, 0, 0, 1};
            auto* edge = face->add<Lines>("wing edge");
            edge->nodes = wing->nodes;
            // Repeating the first node closes the outline, making 7 nodes from 6; the z of 0.01
            // then lifts the line clear of the filled wing it borders.
            edge->nodes.push_back(wing->nodes.front());
            for (auto& n : edge->nodes)
                n.z = 0.01f;
            edge->lineColor = {1, 1, 0, 1};
            edge->lineWidth = 2;
            edge->antiAliased = true;
        }
        auto* marks = face->add<Dummy>("marks");
        const float angles[] = {0, 10, -10, 20, -20, 30, -30, 45, -45, 60, -60, 90, -90};
        for (float a : angles) {
            auto* mark = marks->add<Lines>("mark");
            // Drawn upright just outside the opening, from radius 2.05 to 2.3, then rolled about
            // the centre to its angle.
            mark->nodes = {{0, 2.05f, 0}, {0, 2.3f, 0}};
            mark->lineWidth = 2;
            mark->setRollAngle(a);
        }
        auto* speed = face->add<Dummy>("speed");
        speed->setPosition(0.1f, 0, 0.01f);
        for (int k = 0; k < 4; ++k) {
            auto* box = speed->add<Lines>("box");
            box->nodes = {
                {-2.5f, -0.07f, 0}, {-2.15f, -0.07f, 0}, {-2.15f, 0.07f, 0}, {-2.5f, 0.07f, 0}, {-2.5f, -0.07f, 0}};
            box->setPosition(0, -0.5f + k * 0.35f, 0);
            box->lineWidth = 2;
            // Boxes 0 and 2 are smoothed, 1 and 3 are not, so a frame includes both kinds of line.
            box->antiAliased = k % 2 == 0;
        }
        for (const char* letter : {"F", "S", "G", "RA", "DH"}) {
            auto* t = face->add<FlatText>(letter);
            t->font = &font;
            t->setText(letter);
            t->alignment = TextAlignment::Center;
            t->layout = TextLayout::Center;
            t->setScale(0.025f, 0.025f, 1);
            // The column comes from the first letter's character code modulo 5: F is 70, giving 0
            // and x = -2.3; G is 71, giving 1 and x = -1.4.
            t->setPosition(-2.3f + 0.9f * float(letter[0] % 5), -2.25f, 0);
        }
        readout = face->add<FlatText>("readout");
        readout->font = &font;
        readout->setText("2500");
        readout->alignment = TextAlignment::Right;
        readout->layout = TextLayout::Center;
        readout->modulateColor = {0, 0.498f, 1, 1};
        readout->setScale(0.02f, 0.02f, 1);
        readout->setPosition(2.325f, -2.25f, 0);
        // ILS scales: dots and pointers.
        for (int side = 0; side < 2; ++side) {
            auto* ils = face->add<Dummy>("ils");
            // The same scale is built twice, the second turned by a quarter, so coordinates below
            // are those of the unturned one.
            ils->setRollAngle(side ? 90.0f : 0.0f);
            for (int k = -2; k <= 2; ++k) {
                // The centre gets no dot, leaving four at -1, -0.5, 0.5 and 1.
                if (k == 0)
                    continue;
                auto* dot = ils->add<Disk>("dot");
                dot->setPosition(2.225f, 0.5f * k, 0);
                dot->innerRadius = 0.04f;
                dot->outerRadius = 0.06f;
                dot->slices = 16;
            }
            auto* pointer = ils->add<Lines>("pointer");
            pointer->nodes = {{2.7f, -0.17f, 0},  {2.7f, 0.17f, 0},   {2.55f, 0.17f, 0}, {2.42f, 0.09f, 0},
                              {2.42f, -0.09f, 0}, {2.55f, -0.17f, 0}, {2.7f, -0.17f, 0}};
            pointer->lineColor = {0, 1, 0, 1};
            pointer->lineWidth = 2;
            pointer->antiAliased = true;
            for (int c = 0; c < 2; ++c) {
                auto* cross = ils->add<Lines>("cross");
                cross->nodes = {{2.4f, c ? 1.0f : -1.0f, 0}, {2.1f, c ? -1.0f : 1.0f, 0}};
                cross->lineColor = {1, 0, 0, 1};
                cross->lineWidth = 2;
            }
        }
        horizon = s.add<Dummy>("horizon");
        // Behind the face, so that the ring and side planes mask the oversized picture.
        horizon->setPosition(0, 0, -0.1f);
        auto* slide = horizon->add<Dummy>("slide");
        auto* picture = slide->add<Plane>("picture");
        picture->width = 6;
        picture->height = 18.4f;
        picture->material().libraryMaterial = "horizon";
        auto* line = slide->add<Lines>("horizon line");
        line->nodes = {{-2.375f, 0, 0.01f}, {2.375f, 0, 0.01f}};
        line->lineWidth = 2;
        line->antiAliased = true;
        auto* pointer = horizon->add<Polygon>("bank pointer");
        pointer->setPosition(0, 0, 0.01f);
        pointer->nodes = {{-0.14f, 1.75f, 0}, {0.14f, 1.75f, 0}, {0, 2, 0}};
        pointer->material().diffuse = {1, 1, 1, 1};
        auto* director = s.add<Dummy>("director");
        director->setPosition(0, 0, 0.2f);
        for (int k = 0; k < 2; ++k) {
            auto* bar = director->add<Polygon>("bar");
            bar->nodes = {{-1, -0.02f, 0}, {1, -0.02f, 0}, {1, 0.02f, 0}, {-1, 0.02f, 0}};
            bar->setRollAngle(k ? 90.0f : 0.0f);
            bar->material().diffuse = {1, 0, 1, 1};
        }
        auto* target = s.add<Dummy>("target");
        cam = s.add<Camera>("camera");
        cam->setPosition(0, 0, 4.2f);
        // The target stays at the origin, so the camera at z = 4.2 looks straight down the z axis.
        cam->targetObject = target;
        cam->style = CameraStyle::InfinitePerspective;
    }

    int objectCount() const
    {
        int n = 0;
        s.forEach([&](Object&) { ++n; });
        return n;
    }
};

// Benchmark functions receive only their State, so main passes the scene and renderer through
// these. They are used unchecked and are set only while the benchmarks run.
BigScene* g_scene = nullptr;
OffscreenRenderer* g_renderer = nullptr;

// Shared by all the benchmarks so that their times differ by scene and sample count, not by other
// settings.
ViewerSettings eadiSettings(int samples)
{
    ViewerSettings vs;
    vs.background = {0, 0, 0, 1};
    vs.lighting = false;
    vs.flatShading = true;
    vs.samples = samples;
    return vs;
}

// A full frame of an unchanged scene, waited for.
void BM_Frame(benchmark::State& state)
{
    const ViewerSettings vs = eadiSettings(int(state.range(0)));
    // One frame before the loop keeps first-use work out of the timing, which starts with the
    // loop.
    g_renderer->draw(g_scene->s, *g_scene->cam, vs, 580, 460);
    g_renderer->finish();
    for (auto _ : state) {
        g_renderer->draw(g_scene->s, *g_scene->cam, vs, 580, 460);
        g_renderer->finish();
    }
    state.counters["objects"] = g_scene->objectCount();
}
// Wall time decides the iteration count, while processor time is taken for the whole process, so
// work in a software renderer's own threads is counted too.
BENCHMARK(BM_Frame)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The redraw after a change that leaves the picture as it was: the bank
// turned away and back, the read-out rewritten with the same digits.
void BM_ChangedIdenticalRedraw(benchmark::State& state)
{
    const ViewerSettings vs = eadiSettings(int(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        // Flipping first makes each pass set values other than those of the pass before. The scene
        // is not restored afterwards, so later benchmarks draw whichever state came last.
        flip = !flip;
        g_scene->horizon->setRollAngle(flip ? 0.001f : 0.0f);
        g_scene->readout->setText(flip ? "2500 " : "2500");
        g_renderer->draw(g_scene->s, *g_scene->cam, vs, 580, 460);
        g_renderer->finish();
    }
}
BENCHMARK(BM_ChangedIdenticalRedraw)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Only the clear of a 580 × 460 target: the fixed part of every frame.
void BM_EmptyFrame(benchmark::State& state)
{
    Scene empty;
    auto* cam = empty.add<Camera>("camera");
    // With no target object to aim at, the camera is given its direction outright.
    cam->setDirection({0, 0, -1});
    const ViewerSettings vs = eadiSettings(int(state.range(0)));
    for (auto _ : state) {
        g_renderer->draw(empty, *cam, vs, 580, 460);
        g_renderer->finish();
    }
}
BENCHMARK(BM_EmptyFrame)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A frame read back into a picture, as the pixel tests do.
void BM_FrameToImage(benchmark::State& state)
{
    const ViewerSettings vs = eadiSettings(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(g_renderer->render(g_scene->s, *g_scene->cam, vs, 580, 460));
}
// Takes no argument, so the function fixes the sample count at 0; compare it with BM_Frame at 0 to
// see what reading back adds.
BENCHMARK(BM_FrameToImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    // Comes first because Qt's GUI classes need it, and it removes Qt's own options from argv
    // before the benchmark library parses the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The block destroys the renderer, then the scene, while the application object still
        // exists.
        BigScene scene;
        OffscreenRenderer renderer;
        if (!renderer.isValid())
            return 1;
        g_scene = &scene;
        g_renderer = &renderer;
        benchmark::RunSpecifiedBenchmarks();
        g_renderer = nullptr;
        g_scene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
