// Helpers of the renderer's pixel tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>

#include "scene/gl/offscreen.h"
#include "scene/model.h"

namespace scenetest {

// The test program's one offscreen renderer (made on first use, released
// before the application object goes).
scene::OffscreenRenderer& offscreen();

// Saves a picture for a look when PANEL_TEST_PICTURES names a folder.
inline void keep(const QImage& img, const std::string& name)
{
    if (const char* dir = std::getenv("PANEL_TEST_PICTURES"))
        img.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

inline bool near(QRgb c, int r, int g, int b, int tol)
{
    return std::abs(qRed(c) - r) <= tol && std::abs(qGreen(c) - g) <= tol && std::abs(qBlue(c) - b) <= tol;
}

inline std::string rgb(QRgb c)
{
    return "(" + std::to_string(qRed(c)) + ", " + std::to_string(qGreen(c)) + ", " + std::to_string(qBlue(c)) + ")";
}

// Camera at (0, 0, distance) looking at the origin with +Y up.
inline scene::Camera* lookingDown(scene::Scene& s, float distance, float focal = 50)
{
    auto* target = s.add<scene::Dummy>("target");
    auto* cam = s.add<scene::Camera>("camera");
    cam->setPosition(0, 0, distance);
    cam->targetObject = target;
    cam->setFocalLength(focal);
    return cam;
}

// Pixels per scene unit at a distance for a focal length.
inline double pixelsPerUnit(double focal, double distance) { return 2 * 96 * focal / (25.4 * distance); }

}  // namespace scenetest
