// Pixel tests of the renderer on tiny scenes, drawn offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/generator/jpeg_writer.h"
#include "scene/gl/offscreen.h"
#include "scene/gl/renderer.h"
#include "pictures.h"
#include "tests/support/scaled_pictures.h"

using namespace scene;
using namespace scenetest;

namespace {

const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

ViewerSettings unlitOnBlack()
{
    ViewerSettings vs;
    vs.lighting = false;
    vs.background = kBlack;
    return vs;
}

QImage draw(const Scene& s, const Camera& cam, const ViewerSettings& vs, int w, int h, const std::string& name)
{
    QImage img = offscreen().render(s, cam, vs, w, h);
    keep(img, name);
    return img;
}

// Count of pixels brighter than half in a row / column.
int litInRow(const QImage& img, int y)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        n += qGray(img.pixel(x, y)) > 127;
    return n;
}

struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool any() const { return right >= 0; }
};

Ink inkOf(const QImage& img, int threshold = 100)
{
    Ink k;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) > threshold) {
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
            }
    return k;
}

// Window pixel of a point of the plane z = 0 seen straight from (0, 0, distance).
QPoint onScreen(const QImage& img, double x, double y, double ppu)
{
    return QPoint(int(std::floor(img.width() / 2.0 + x * ppu)), int(std::floor(img.height() / 2.0 - y * ppu)));
}

// A folder with generated texture pictures and a library over it.
struct Pictures {
    QTemporaryDir dir;
    std::unique_ptr<MaterialLibrary> lib;
    Pictures()
    {
        lib = std::make_unique<MaterialLibrary>(dir.path().toStdString());
        // 64 × 64: top-left quadrant red, the rest white.
        QImage q(64, 64, QImage::Format_RGB32);
        q.fill(Qt::white);
        QPainter(&q).fillRect(0, 0, 32, 32, Qt::red);
        saveJpeg(q, (dir.path() + "/quadrant.jpg").toStdString(), 95);
        for (auto mode : {TextureMode::Decal, TextureMode::Modulate}) {
            LibraryMaterial m;
            m.name = mode == TextureMode::Decal ? "quadrant decal" : "quadrant modulate";
            m.textureFile = "quadrant.jpg";
            m.textureMode = mode;
            m.colors.ambient = kWhite;
            m.colors.diffuse = {0, 1, 0, 1};
            lib->add(m);
        }
    }
};

}  // namespace

// ------------------------------------------------------------------ projection

// A scene unit covers the rule's logical pixels whatever the viewer's size, so
// ratio times as many device pixels on a scaled desktop; the picture stays
// centred.
TEST(Projection, UnitAtDistanceCoversTheRuleWhateverTheViewerSizeAndRatio)
{
    struct Case {
        float focal;
        int w, h;
        float side;
        CameraStyle style;
        double ratio = 1;
    };
    const Case cases[] = {
        {50, 200, 150, 1, CameraStyle::Perspective},
        {50, 300, 300, 1, CameraStyle::Perspective},
        {25, 200, 150, 1, CameraStyle::Perspective},
        {25, 300, 300, 1, CameraStyle::InfinitePerspective},
        {80, 151, 240, 1, CameraStyle::Perspective},
        {0, 200, 150, 20, CameraStyle::Perspective},  // focal length taken as 1
        {-7, 200, 150, 20, CameraStyle::Perspective},
        {50, 200, 150, 1, CameraStyle::Perspective, 2},
        {50, 200, 150, 1, CameraStyle::Perspective, 1.5},
        {25, 300, 300, 1, CameraStyle::InfinitePerspective, 1.25},
        {80, 151, 240, 1, CameraStyle::Perspective, 1.5},  // 226.5 × 360: rounded to 227
        {80, 151, 240, 1, CameraStyle::Perspective, 0},    // no ratio: taken as 1
    };
    for (const Case& c : cases) {
        Scene s;
        auto* cam = lookingDown(s, 6, c.focal);
        cam->style = c.style;
        auto* sq = s.add<Plane>("square");
        sq->width = sq->height = c.side;
        sq->material().diffuse = kWhite;
        QImage img = offscreen().render(s, *cam, unlitOnBlack(), c.w, c.h, c.ratio);
        keep(img, c.ratio == 1 ? "projection" : "projection_ratio");
        const double ratio = c.ratio > 0 ? c.ratio : 1;
        const std::string what = "F " + std::to_string(c.focal) + " " + std::to_string(c.w) + "x" +
                                 std::to_string(c.h) + " ratio " + std::to_string(c.ratio);
        ASSERT_EQ(img.width(), int(std::lround(c.w * ratio))) << what;
        ASSERT_EQ(img.height(), int(std::lround(c.h * ratio))) << what;
        const double focal = c.focal > 0 ? c.focal : 1;
        const double expected = pixelsPerUnit(focal, 6) * c.side * ratio;
        const int across = litInRow(img, img.height() / 2);
        int down = 0;
        for (int y = 0; y < img.height(); ++y)
            down += qGray(img.pixel(img.width() / 2, y)) > 127;
        EXPECT_NEAR(across, expected, 1.0) << what;
        EXPECT_NEAR(down, expected, 1.0) << what;
        Ink k = inkOf(img);
        EXPECT_NEAR((k.left + k.right + 1) / 2.0, img.width() / 2.0, 1.0) << what;
        EXPECT_NEAR((k.top + k.bottom + 1) / 2.0, img.height() / 2.0, 1.0) << what;
    }
}

TEST(Projection, MatrixFollowsTheNearPlaneRule)
{
    Camera cam("c");
    cam.setFocalLength(44);
    cam.depthOfView = 100;
    double m[16];
    Renderer::projectionMatrix(cam, 580, 460, m);
    const double n = 44 * 2 * 96 / (25.4 * 580);
    const double f = n + 100;
    EXPECT_NEAR(m[0], n / (1.0 / 2.0), 1e-9);  // x half-span B·W/(2·S·M) = 0.5
    EXPECT_NEAR(m[5], n / (460.0 / (2 * 580.0)), 1e-9);
    EXPECT_NEAR(m[10], -(f + n) / (f - n), 1e-9);
    EXPECT_NEAR(m[14], -2 * f * n / (f - n), 1e-9);
    cam.style = CameraStyle::InfinitePerspective;
    Renderer::projectionMatrix(cam, 580, 460, m);
    EXPECT_EQ(m[10], -1);
    EXPECT_NEAR(m[14], -2 * n, 1e-9);
    // A size that is not a positive number is taken as 1.
    double one[16], odd[16];
    Renderer::projectionMatrix(cam, 1, 1, one);
    for (double bad : {0.0, -3.0, std::nan(""), HUGE_VAL}) {
        Renderer::projectionMatrix(cam, bad, bad, odd);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(odd[i], one[i]) << bad << " element " << i;
    }
}

TEST(Projection, CameraWithoutTargetLooksAlongItsDirection)
{
    Scene s;
    auto* cam = s.add<Camera>("camera");
    cam->setPosition(0, 0, 6);
    cam->setDirection({0, 0, -1});
    auto* sq = s.add<Plane>("square");
    sq->setPosition(1, 0, 0);  // right of the line of sight
    sq->material().diffuse = kWhite;
    QImage img = draw(s, *cam, unlitOnBlack(), 200, 150, "direction");
    Ink k = inkOf(img);
    ASSERT_TRUE(k.any());
    EXPECT_NEAR((k.left + k.right + 1) / 2.0, 100 + pixelsPerUnit(50, 6), 1.5);
}

// ------------------------------------------------------------------ textures

TEST(Textures, DiskAndPlaneShowThePictureUprightAndNotMirrored)
{
    Pictures pics;
    for (Kind kind : {Kind::Disk, Kind::Plane}) {
        Scene s;
        auto* cam = lookingDown(s, 6);
        Object* o;
        if (kind == Kind::Disk) {
            auto* d = s.add<Disk>("disk");
            d->outerRadius = 1;
            d->slices = 64;
            o = d;
        } else {
            auto* p = s.add<Plane>("plane");
            p->width = p->height = 2;
            o = p;
        }
        o->material().libraryMaterial = "quadrant decal";
        QImage img = draw(s, *cam, unlitOnBlack(), 200, 200, kind == Kind::Disk ? "disk_texture" : "plane_texture");
        const double ppu = pixelsPerUnit(50, 6);
        struct Probe {
            double x, y;
            bool red;
        };
        for (Probe p :
             {Probe{-0.4, 0.4, true}, Probe{0.4, 0.4, false}, Probe{-0.4, -0.4, false}, Probe{0.4, -0.4, false}}) {
            QRgb c = img.pixel(onScreen(img, p.x, p.y, ppu));
            if (p.red)
                EXPECT_TRUE(near(c, 255, 0, 0, 40)) << rgb(c) << " at " << p.x << "," << p.y;
            else
                EXPECT_TRUE(near(c, 255, 255, 255, 40)) << rgb(c) << " at " << p.x << "," << p.y;
        }
        // The picture's edges lie on the outer radius / the plane's edges.
        EXPECT_TRUE(near(img.pixel(onScreen(img, -0.97, 0.1, ppu)), 255, 0, 0, 60));
        EXPECT_TRUE(near(img.pixel(onScreen(img, 0.1, 0.97, ppu)), 255, 255, 255, 60));
    }
}

// A picture's decoded pixels are freed once a texture holds them. A renderer
// that needs them later (another viewer's, or one whose context was lost and
// made again) decodes the file again and draws the same picture; a picture
// given decoded, with no file behind it, is kept.
TEST(Textures, PictureFreedOnceUploadedAndDecodedAgainWhenNeeded)
{
    Pictures pics;
    LibraryMaterial given;
    given.name = "given";
    given.image = std::make_shared<Image>(Image{2, 2, 3, std::vector<std::uint8_t>(12, 200)});
    const LibraryMaterial& kept = pics.lib->add(given);
    const LibraryMaterial* m = pics.lib->find("quadrant decal");
    ASSERT_TRUE(m && m->image);
    const Image decoded = *m->image;
    ASSERT_TRUE(m->levels) << "a mipmapped picture's smaller levels are made when it is decoded";
    EXPECT_EQ(m->levels->size(), scene::mipmapChain(decoded).size());

    Scene s;
    auto* cam = lookingDown(s, 6);
    auto* p = s.add<Plane>("plane");
    p->width = p->height = 2;
    p->material().libraryMaterial = "quadrant decal";
    auto* q = s.add<Plane>("given");
    q->width = q->height = 0.5f;
    q->setPosition(1.5f, 0, 0);
    q->material().libraryMaterial = "given";
    const QImage first = draw(s, *cam, unlitOnBlack(), 200, 200, "picture_first");
    EXPECT_FALSE(m->image) << "the decoded picture is still held after its upload";
    EXPECT_FALSE(m->levels) << "the smaller levels are still held after their upload";
    EXPECT_TRUE(kept.image) << "a picture with no file behind it was freed";

    const std::shared_ptr<const Image> again = m->picture();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width, decoded.width);
    EXPECT_EQ(again->height, decoded.height);
    EXPECT_TRUE(again->pixels == decoded.pixels);
    EXPECT_FALSE(m->image) << "decoding again for one upload keeps nothing";

    OffscreenRenderer other;  // a context of its own, as after a lost one
    ASSERT_TRUE(other.isValid());
    const QImage second = other.render(s, *cam, unlitOnBlack(), 200, 200);
    EXPECT_TRUE(second == first) << "the picture decoded again draws otherwise";

    // The file gone: nothing to decode, no texture, no failure.
    ASSERT_TRUE(QFile::remove(pics.dir.path() + "/quadrant.jpg"));
    EXPECT_FALSE(m->picture());
    OffscreenRenderer third;
    EXPECT_FALSE(third.render(s, *cam, unlitOnBlack(), 200, 200).isNull());
}

TEST(Textures, DecalReplacesAndModulateMultipliesTheColour)
{
    Pictures pics;
    struct Case {
        const char* material;
        bool lighting;
        int red[3];
        int white[3];
    };
    const Case cases[] = {
        // Unlit: modulate multiplies by the diffuse colour (green).
        {"quadrant decal", false, {255, 0, 0}, {255, 255, 255}},
        {"quadrant modulate", false, {0, 0, 0}, {0, 255, 0}},
        // Lit with no light: the scene ambient 0.2 × the material's white
        // ambient; decal ignores the light.
        {"quadrant decal", true, {255, 0, 0}, {255, 255, 255}},
        {"quadrant modulate", true, {51, 0, 0}, {51, 51, 51}},
    };
    for (const Case& c : cases) {
        Scene s;
        auto* cam = lookingDown(s, 6);
        auto* p = s.add<Plane>("plane");
        p->width = p->height = 2;
        p->material().libraryMaterial = c.material;
        ViewerSettings vs = unlitOnBlack();
        vs.lighting = c.lighting;
        QImage img = draw(s, *cam, vs, 160, 160, "decal_modulate");
        const double ppu = pixelsPerUnit(50, 6);
        QRgb red = img.pixel(onScreen(img, -0.5, 0.5, ppu));
        QRgb white = img.pixel(onScreen(img, 0.5, -0.5, ppu));
        EXPECT_TRUE(near(red, c.red[0], c.red[1], c.red[2], 30))
            << c.material << " lit " << c.lighting << " " << rgb(red);
        EXPECT_TRUE(near(white, c.white[0], c.white[1], c.white[2], 12))
            << c.material << " lit " << c.lighting << " " << rgb(white);
    }
}

// A grey picture is kept as a one-channel texture; it must draw exactly as the
// same picture in RGB would, in both texture modes, lit or not, and when
// minified (the smaller levels, made by the renderer) as well as magnified.
TEST(Textures, GreyPictureDrawsExactlyAsTheSamePictureInRgb)
{
    const int side = 203;  // odd, so that the smaller levels take uneven shares
    Image grey{side, side, 1, std::vector<std::uint8_t>(std::size_t(side) * side)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            grey.pixels[std::size_t(y) * side + x] = std::uint8_t((x * 5 + y * 3 + ((x / 9 + y / 13) % 2) * 90) % 256);
    Image rgb{side, side, 3, {}};
    for (std::uint8_t v : grey.pixels)
        rgb.pixels.insert(rgb.pixels.end(), {v, v, v});

    struct Case {
        TextureMode mode;
        bool lighting;
        float planeSide;  // 0.6: about 60 pixels, a picture minified 3 times; 3: magnified
    };
    const Case cases[] = {{TextureMode::Decal, false, 0.6f},
                          {TextureMode::Modulate, false, 0.6f},
                          {TextureMode::Modulate, true, 0.6f},
                          {TextureMode::Decal, true, 3.f},
                          {TextureMode::Modulate, false, 3.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode == TextureMode::Decal ? "decal" : "modulate") + (c.lighting ? " lit" : "") +
                     " side " + std::to_string(c.planeSide));
        QImage drawn[2];
        for (int i = 0; i < 2; ++i) {
            MaterialLibrary lib("");
            LibraryMaterial m;
            m.name = "picture";
            m.image = std::make_shared<Image>(i == 0 ? grey : rgb);
            m.textureMode = c.mode;
            m.colors.ambient = kWhite;
            m.colors.diffuse = {0.9f, 0.5f, 0.25f, 1};
            lib.add(m);
            Scene s;
            auto* cam = lookingDown(s, 6);
            auto* p = s.add<Plane>("plane");
            p->width = p->height = c.planeSide;
            p->setRollAngle(17);  // texels off the pixel grid
            p->material().libraryMaterial = "picture";
            s.setMaterialLibrary(&lib);
            ViewerSettings vs = unlitOnBlack();
            vs.lighting = c.lighting;
            drawn[i] = draw(s, *cam, vs, 180, 180, i == 0 ? "grey_texture" : "rgb_texture");
        }
        ASSERT_EQ(drawn[0].size(), drawn[1].size());
        int differing = 0, lit = 0;
        for (int y = 0; y < drawn[0].height(); ++y)
            for (int x = 0; x < drawn[0].width(); ++x) {
                differing += drawn[0].pixel(x, y) != drawn[1].pixel(x, y);
                lit += qGray(drawn[1].pixel(x, y)) > 20;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(lit, 1000) << "the picture was drawn";
    }
}

// ------------------------------------------------------------------ lighting

TEST(Lighting, PolygonUnderAPointLight)
{
    const Color ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{1, 0.5f, 0.25f, 1};
    const double cosCorner = 4 / std::sqrt(18.0), distCorner = std::sqrt(18.0);
    struct Case {
        const char* what;
        bool lighting, shining;
        float linear, cutoff;
        double factor;  // light reaching the polygon: attenuation × spot
    };
    const Case cases[] = {
        {"unlit shows the diffuse colour", false, true, 0, 180, 0},
        {"omni point light", true, true, 0, 180, 1},
        {"linear attenuation", true, true, 0.25f, 180, 1 / (1 + 0.25 * distCorner)},
        {"light switched off", true, false, 0, 180, 0},
        {"spot pointing away", true, true, 0, 10, 0},
    };
    for (const Case& c : cases)
        for (bool clockwise : {false, true}) {  // the order of the nodes does not matter
            Scene s;
            auto* cam = lookingDown(s, 6);
            auto* poly = s.add<Polygon>("square");
            poly->nodes = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
            if (clockwise)
                std::reverse(poly->nodes.begin(), poly->nodes.end());
            poly->material().ambient = ambient;
            poly->material().diffuse = diffuse;
            auto* light = s.add<Light>("light");
            light->setPosition(0, 0, 4);
            light->ambient = {0.4f, 0.4f, 0.4f, 1};
            light->diffuse = kWhite;
            light->specular = kBlack;
            light->linearAttenuation = c.linear;
            light->spotCutOff = c.cutoff;
            light->shining = c.shining;
            ViewerSettings vs = unlitOnBlack();
            vs.lighting = c.lighting;
            QImage img = draw(s, *cam, vs, 120, 120, "lighting");
            QRgb got = img.pixel(60, 60);
            double expect[3];
            const float a[3] = {ambient.r, ambient.g, ambient.b}, d[3] = {diffuse.r, diffuse.g, diffuse.b};
            for (int i = 0; i < 3; ++i) {
                expect[i] = c.lighting ? 0.2 * a[i] + c.factor * (0.4 * a[i] + d[i] * cosCorner) : d[i];
                expect[i] = std::min(1.0, expect[i]) * 255;
            }
            EXPECT_TRUE(
                near(got, int(std::lround(expect[0])), int(std::lround(expect[1])), int(std::lround(expect[2])), 3))
                << c.what << (clockwise ? " (clockwise)" : "") << ": got " << rgb(got) << " expected " << expect[0]
                << "," << expect[1] << "," << expect[2];
        }
}

// ------------------------------------------------------------------ shapes

TEST(Shapes, ConcavePolygonFilledOnBothFaces)
{
    for (bool fromBehind : {false, true}) {
        Scene s;
        auto* cam = lookingDown(s, 6);
        auto* u = s.add<Polygon>("U");
        u->nodes = {{-1, -1, 0},      {1, -1, 0},        {1, 1, 0},     {0.5f, 1, 0},
                    {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 1, 0}, {-1, 1, 0}};
        u->material().diffuse = kWhite;
        if (fromBehind)
            u->setTurnAngle(180);  // its back faces the camera; x is mirrored, the U is symmetric
        QImage img = draw(s, *cam, unlitOnBlack(), 200, 200, "concave");
        const double ppu = pixelsPerUnit(50, 6);
        EXPECT_EQ(qGray(img.pixel(onScreen(img, 0, 0.5, ppu))), 0) << "notch, from behind " << fromBehind;
        EXPECT_EQ(qGray(img.pixel(onScreen(img, -0.75, 0.5, ppu))), 255) << "left arm";
        EXPECT_EQ(qGray(img.pixel(onScreen(img, 0.75, 0.5, ppu))), 255) << "right arm";
        EXPECT_EQ(qGray(img.pixel(onScreen(img, 0, -0.75, ppu))), 255) << "base";
        EXPECT_EQ(qGray(img.pixel(onScreen(img, 0, 1.3, ppu))), 0) << "outside";
    }
}

TEST(Shapes, DiskIsSingleFacedAndSweepsClockwiseFromUp)
{
    Scene s;
    auto* cam = lookingDown(s, 6);
    auto* d = s.add<Disk>("half");
    d->outerRadius = 1;
    d->slices = 32;
    d->startAngle = 90;   // from 3 o'clock …
    d->sweepAngle = 180;  // … clockwise to 9 o'clock: the lower half
    d->material().diffuse = kWhite;
    QImage img = draw(s, *cam, unlitOnBlack(), 200, 200, "half_disk");
    const double ppu = pixelsPerUnit(50, 6);
    EXPECT_EQ(qGray(img.pixel(onScreen(img, 0, -0.5, ppu))), 255);
    EXPECT_EQ(qGray(img.pixel(onScreen(img, 0, 0.5, ppu))), 0);

    // Seen from behind with culling on it is not drawn; without culling it is.
    d->setTurnAngle(180);
    EXPECT_EQ(qGray(draw(s, *cam, unlitOnBlack(), 200, 200, "disk_back").pixel(onScreen(img, 0, -0.5, ppu))), 0);
    ViewerSettings noCull = unlitOnBlack();
    noCull.faceCulling = false;
    EXPECT_EQ(qGray(draw(s, *cam, noCull, 200, 200, "disk_back_nocull").pixel(onScreen(img, 0, -0.5, ppu))), 255);
}

// A line's width is in logical pixels: ratio times as many device pixels
// (aliased, a width is rounded to whole pixels).
TEST(Shapes, LineWidthInPixelsAndColour)
{
    struct Case {
        float width;
        double ratio;
        int devicePixels;
    };
    for (const Case c : {Case{1, 1, 1}, Case{3, 1, 3}, Case{5, 1, 5}, Case{1, 2, 2}, Case{3, 2, 6}, Case{2, 1.5, 3},
                         Case{3, 1.25, 4}, Case{5, 1.25, 6}}) {
        Scene s;
        auto* cam = lookingDown(s, 6);
        auto* l = s.add<Lines>("line");
        l->nodes = {{0.013f, -1, 0}, {0.013f, 1, 0}};
        l->lineWidth = c.width;
        l->lineColor = {1, 1, 0, 1};
        ViewerSettings vs = unlitOnBlack();
        vs.lighting = true;  // lines stay unlit
        QImage img = offscreen().render(s, *cam, vs, 120, 120, c.ratio);
        keep(img, c.ratio == 1 ? "line" : "line_ratio");
        const int row = img.height() / 2;
        EXPECT_EQ(litInRow(img, row), c.devicePixels) << "width " << c.width << " ratio " << c.ratio;
        Ink k = inkOf(img);
        EXPECT_TRUE(near(img.pixel((k.left + k.right) / 2, row), 255, 255, 0, 2));
    }
}

TEST(Shapes, HiddenGroupHidesItsChildren)
{
    Scene s;
    auto* cam = lookingDown(s, 6);
    auto* group = s.add<Dummy>("group");
    auto* child = group->add<Disk>("child");
    child->material().diffuse = kWhite;
    auto* grandChild = child->add<Lines>("grandchild");
    grandChild->nodes = {{-1, 0.8f, 0}, {1, 0.8f, 0}};
    grandChild->lineWidth = 3;
    EXPECT_TRUE(inkOf(draw(s, *cam, unlitOnBlack(), 100, 100, "hidden")).any());
    group->setVisible(false);
    EXPECT_FALSE(inkOf(draw(s, *cam, unlitOnBlack(), 100, 100, "hidden")).any());
    group->setVisible(true);
    child->setVisible(false);
    EXPECT_FALSE(inkOf(draw(s, *cam, unlitOnBlack(), 100, 100, "hidden")).any());
}

TEST(Shapes, DepthTestKeepsTheNearerAndTheEarlierOfEqualHeights)
{
    Scene s;
    auto* cam = lookingDown(s, 6);
    auto* nearer = s.add<Plane>("nearer");
    nearer->setPosition(0, 0, 0.1f);
    nearer->material().diffuse = {1, 0, 0, 1};
    auto* farther = s.add<Plane>("farther");
    farther->width = farther->height = 2;
    farther->material().diffuse = {0, 0, 1, 1};
    auto* same = s.add<Plane>("same height, later");
    same->setPosition(0, 0, 0.1f);
    same->width = same->height = 0.5f;
    same->material().diffuse = {0, 1, 0, 1};
    QImage img = draw(s, *cam, unlitOnBlack(), 200, 200, "depth");
    EXPECT_TRUE(near(img.pixel(100, 100), 255, 0, 0, 0)) << rgb(img.pixel(100, 100));
    EXPECT_TRUE(near(img.pixel(100, 100 - int(0.75 * pixelsPerUnit(50, 6))), 0, 0, 255, 0));
}

// ------------------------------------------------------------------ shadows

namespace {
// White floor, a diamond-shaped shadow plane just above it (a 2 × 2 square
// rolled by 45°) and a caster wider than the plane, made of a bar, a post and a
// small square over the bar's middle, lit from high above.
struct ShadowScene {
    Scene s;
    Camera* cam;
    ShadowPlane* plane;
    Dummy* caster;
    ShadowScene()
    {
        cam = lookingDown(s, 3);
        auto* floor = s.add<Plane>("floor");
        floor->width = floor->height = 10;
        floor->material().diffuse = kWhite;
        auto* light = s.add<Light>("light");
        light->setPosition(0, 0, 100);
        caster = s.add<Dummy>("caster");
        caster->setPosition(0, 0, 5);  // behind the camera: only its shadow is seen
        auto* bar = caster->add<Polygon>("bar");
        bar->nodes = {{-3, -0.2f, 0}, {3, -0.2f, 0}, {3, 0.2f, 0}, {-3, 0.2f, 0}};
        auto* post = caster->add<Polygon>("post");
        post->nodes = {{-0.2f, -0.6f, 0}, {0.2f, -0.6f, 0}, {0.2f, -0.3f, 0}, {-0.2f, -0.3f, 0}};
        auto* overlap = caster->add<Polygon>("overlap");
        overlap->nodes = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}};
        plane = s.add<ShadowPlane>("shadow");
        plane->setPosition(0, 0, 0.01f);
        plane->width = plane->height = 2;
        plane->setRollAngle(45);
        plane->shadowingObject = caster;
        plane->light = light;
        plane->shadowColor = {0, 0, 0, 0.5f};
    }
};
}  // namespace

TEST(Shadows, DarkenByTheAlphaOnlyInsideThePlane)
{
    struct Probe {
        const char* what;
        double x, y;
        int withStencil, withoutStencil;
    };
    const Probe probes[] = {
        {"under the bar inside the diamond", 0.7, 0.0, 128, 128},
        {"under the post inside the diamond", 0.0, -0.45, 128, 128},
        {"bar beyond the diamond, inside its bounds", 1.36, 0.15, 255, 128},
        {"bar beyond the plane's bounds", 1.55, 0.0, 255, 255},
        {"inside the diamond, no caster", 0.5, 0.5, 255, 255},
    };
    for (bool stencil : {true, false}) {
        ShadowScene sc;
        ViewerSettings vs = unlitOnBlack();
        vs.stencil = stencil;
        QImage img = draw(sc.s, *sc.cam, vs, 400, 300, stencil ? "shadow_stencil" : "shadow_scissor");
        // The floor at z 0 seen from 3; the shadow at 0.01 (a hair larger).
        const double ppu = pixelsPerUnit(50, 3);
        for (const Probe& p : probes) {
            QRgb c = img.pixel(onScreen(img, p.x, p.y, ppu));
            const int want = stencil ? p.withStencil : p.withoutStencil;
            EXPECT_NEAR(qGray(c), want, 3) << p.what << (stencil ? " (stencil)" : " (scissor)");
        }
        // Where parts of the caster overlap: darkened once with a stencil,
        // twice without.
        QRgb c = img.pixel(onScreen(img, 0.0, 0.0, ppu));
        EXPECT_NEAR(qGray(c), stencil ? 128 : 64, 3) << (stencil ? "overlap (stencil)" : "overlap (scissor)");
    }
}

TEST(Shadows, NoneWhenSeenFromBelowOrCasterHidden)
{
    for (int variant = 0; variant < 2; ++variant) {
        ShadowScene sc;
        if (variant == 0)
            sc.plane->setTurnAngle(180);  // the camera is now on its −Z side
        else
            sc.caster->setVisible(false);
        ViewerSettings vs = unlitOnBlack();
        vs.stencil = true;
        QImage img = draw(sc.s, *sc.cam, vs, 200, 200, "shadow_none");
        EXPECT_EQ(qGray(img.pixel(onScreen(img, 0.5, 0.0, pixelsPerUnit(50, 3)))), 255) << variant;
    }
}

// ------------------------------------------------------------------ drums

TEST(Cylinder, StripCellNFacesTheViewerAtTurn162Minus36N)
{
    QTemporaryDir dir;
    MaterialLibrary lib(dir.path().toStdString());
    // Ten cells of distinct colours; the picture's top 30 % black.
    const QColor palette[10] = {QColor(255, 0, 0),     QColor(0, 255, 0),    QColor(0, 0, 255),   QColor(255, 255, 0),
                                QColor(255, 0, 255),   QColor(0, 255, 255),  QColor(255, 128, 0), QColor(128, 0, 255),
                                QColor(255, 255, 255), QColor(128, 128, 128)};
    QImage strip(1000, 100, QImage::Format_RGB32);
    {
        QPainter p(&strip);
        for (int n = 0; n < 10; ++n)
            p.fillRect(n * 100, 0, 100, 100, palette[n]);
        p.fillRect(0, 0, 1000, 30, Qt::black);
    }
    saveJpeg(strip, (dir.path() + "/strip.jpg").toStdString(), 95);
    LibraryMaterial m;
    m.name = "strip";
    m.textureFile = "strip.jpg";
    m.textureMode = TextureMode::Modulate;
    m.colors.diffuse = kWhite;
    lib.add(m);

    Scene s;
    s.setMaterialLibrary(&lib);
    auto* cam = lookingDown(s, 6);
    auto* drum = s.add<Cylinder>("drum");
    drum->setUp({1, 0, 0});
    drum->setDirection({0, -0.309017f, -0.951057f});
    drum->setStoredAngles(0, 162, 0);
    drum->topRadius = drum->bottomRadius = 1;
    drum->height = 2;
    drum->slices = 64;
    drum->material().libraryMaterial = "strip";

    auto classify = [&](QRgb c) {
        int best = -1;
        long bestD = 1L << 40;
        for (int n = 0; n < 10; ++n) {
            long dr = qRed(c) - palette[n].red(), dg = qGreen(c) - palette[n].green(),
                 db = qBlue(c) - palette[n].blue();
            long dd = dr * dr + dg * dg + db * db;
            if (dd < bestD) {
                bestD = dd;
                best = n;
            }
        }
        if (qRed(c) + qGreen(c) + qBlue(c) < 60)
            return -2;  // black: the picture's top rows
        return best;
    };
    const double ppuFront = pixelsPerUnit(50, 5);  // the drum's front is at z 1
    for (int n = 0; n < 10; ++n) {
        drum->setTurnAngle(float(162 - 36 * n));
        QImage img = draw(s, *cam, unlitOnBlack(), 240, 240, "drum_" + std::to_string(n));
        const int cx = 120, cy = 120;
        const int off = int(0.6 * ppuFront);
        EXPECT_EQ(classify(img.pixel(cx - off, cy)), n) << "front, cell " << n << " " << rgb(img.pixel(cx - off, cy));
        EXPECT_EQ(classify(img.pixel(cx - off, cy + int(0.55 * ppuFront))), (n + 1) % 10) << "below, cell " << n;
        EXPECT_EQ(classify(img.pixel(cx - off, cy - int(0.55 * ppuFront))), (n + 9) % 10) << "above, cell " << n;
        // The picture's top lies at the drum's +X end.
        EXPECT_EQ(classify(img.pixel(cx + off, cy)), -2) << "top toward +X, cell " << n;
    }
}

// ------------------------------------------------------------------ device-pixel ratio

// Every kind of object at ratios 1.25, 1.5 and 2, averaged back to the size at
// ratio 1, looks as at ratio 1: a textured disk, a polygon, smoothed lines, a
// text and a shadow confined by the stencil. Not to the pixel: along every
// edge the larger picture is smoothed at its own pixels, its glyphs come from
// a larger atlas and the texture is sampled at more texels. Measured: blocks
// of 4 × 4 differ by at most 0.94 on average and at most 1.2 % of the pixels
// by over a quarter; drawn with the projection of the device size instead, by
// 25 to 35 and 15 to 24 %. (Line widths and sharp glyphs have tests of their
// own: here they change less than an edge does.)
TEST(Ratio, EveryKindOfObjectLooksAsAtRatio1)
{
    Pictures pics;
    BitmapFont font{"Tahoma", 16};
    ShadowScene sc;
    Scene& s = sc.s;
    s.setMaterialLibrary(pics.lib.get());
    auto* disk = s.add<Disk>("disk");
    disk->outerRadius = 0.25f;
    disk->slices = 48;
    disk->setPosition(-0.7f, 0.5f, 0.05f);
    disk->material().libraryMaterial = "quadrant decal";
    auto* triangle = s.add<Polygon>("triangle");
    triangle->nodes = {{0.5f, -0.8f, 0}, {0.9f, -0.8f, 0}, {0.7f, -0.45f, 0}};
    triangle->setPosition(0, 0, 0.05f);
    triangle->material().diffuse = {0, 0.6f, 0, 1};
    for (float width : {1.0f, 2.0f}) {
        auto* line = s.add<Lines>("line");
        line->nodes = {{-1.1f, -0.4f - 0.15f * width, 0.05f}, {-0.3f, -0.8f + 0.1f * width, 0.05f}};
        line->lineWidth = width;
        line->antiAliased = true;
        line->lineColor = {0, 0, 1, 1};
    }
    auto* text = s.add<FlatText>("text");
    text->font = &font;
    text->setText("CRS 183");
    text->modulateColor = {0.8f, 0.3f, 0, 1};
    text->alignment = TextAlignment::Center;
    text->layout = TextLayout::Center;
    const float unit = float(1 / pixelsPerUnit(50, 3));
    text->setScale(unit, unit, 1);
    text->setPosition(0.6f, 0.5f, 0.05f);
    ViewerSettings vs = unlitOnBlack();
    vs.stencil = true;

    const int W = 320, H = 240;
    const QImage one = draw(s, *sc.cam, vs, W, H, "ratio_1");
    for (double ratio : {1.25, 1.5, 2.0}) {
        const QImage img = offscreen().render(s, *sc.cam, vs, W, H, ratio);
        keep(img, "ratio_" + std::to_string(ratio));
        const QImage back = scaledpictures::averagedBack(img, ratio, one.size());
        const scaledpictures::Difference d = scaledpictures::difference(one, back, one.rect());
        EXPECT_LE(d.blocks, 1.5) << "ratio " << ratio;
        EXPECT_LE(d.pixels, 0.02) << "ratio " << ratio;
    }
}
