// Runs the picture tests of the standard instruments with one offscreen
// renderer, made once the application exists and gone before it ends.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/standard/pictures.h"

namespace {
scene::OffscreenRenderer* gRenderer = nullptr;
}  // namespace

scene::OffscreenRenderer& renderer() { return *gRenderer; }

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    scene::OffscreenRenderer r;
    gRenderer = &r;
    const int result = RUN_ALL_TESTS();
    gRenderer = nullptr;
    return result;
}
