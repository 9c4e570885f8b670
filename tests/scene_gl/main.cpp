// Test runner for the renderer: the pictures need a QGuiApplication, and the
// one offscreen renderer lives inside it.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

#include "scene/gl/offscreen.h"

namespace {
std::unique_ptr<scene::OffscreenRenderer> g_offscreen;
}

namespace scenetest {
scene::OffscreenRenderer& offscreen()
{
    if (!g_offscreen)
        g_offscreen = std::make_unique<scene::OffscreenRenderer>();
    return *g_offscreen;
}
}  // namespace scenetest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    g_offscreen.reset();
    return result;
}
