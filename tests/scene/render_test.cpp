/*
 * Draws one unlit disk on black through an offscreen renderer of its own and checks only the
 * picture's width; the picture is also saved to /tmp for a look.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "scene/gl/offscreen.h"

using namespace scene;

TEST(Smoke, DrawsADisk)
{
    Scene s;
    auto* cam = s.add<Camera>("cam");
    cam->setPosition(0, 0, 6);
    auto* target = s.add<Dummy>("t");
    cam->targetObject = target;
    auto* disk = s.add<Disk>("d");
    disk->outerRadius = 0.5;
    disk->slices = 32;
    ViewerSettings vs;
    vs.lighting = false;
    vs.background = {0, 0, 0, 1};
    OffscreenRenderer r;
    QImage img = r.render(s, *cam, vs, 100, 80);
    img.save("/tmp/scene_smoke.png");
    EXPECT_EQ(img.width(), 100);
}
