// Shared by the picture tests of the standard instruments: the one
// offscreen renderer (made in pictures_main.cpp once the application
// exists), the viewers' settings from the instrument table, drawing at
// ZOOM 1 with the picture left in the temp folder for a look, and ways to
// read brightness along the dial.
#pragma once

#include <QDir>
#include <QImage>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "instruments/instrument_table.h"
#include "scene/gl/offscreen.h"
#include "scene/viewer_settings.h"

inline constexpr double kPi = 3.14159265358979323846;
// Pixels per scene unit at distance 1 from a camera of focal length 50.
inline constexpr double kPixelsAtUnitDistance = 2 * 96 * 50 / 25.4;

scene::OffscreenRenderer& renderer();

// The viewers' settings as the panel sets them, from the instrument table.
inline const scene::ViewerSettings& mainViewer(InstrumentId instrument) { return instrumentRow(instrument).mainViewer; }
inline const scene::ViewerSettings& copyViewer(InstrumentId instrument) { return instrumentRow(instrument).copyViewer; }

inline QImage draw(Instrument& inst, const scene::ViewerSettings& v, int w, int h, const std::string& name)
{
    inst.camera().setFocalLength(50);  // ZOOM 1
    QImage img = renderer().render(inst.scene(), inst.camera(), v, w, h);
    if (!img.isNull())
        img.save(QDir::temp().filePath(QString::fromStdString("standard_" + name + ".png")));
    return img;
}

inline QImage draw(Instrument& inst, const scene::ViewerSettings& v, int size, const std::string& name)
{
    return draw(inst, v, size, size, name);
}

inline double luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000.0; }

inline int luma(const QImage& img, double x, double y)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= img.width() || iy >= img.height())
        return -1;
    const QRgb c = img.pixel(ix, iy);
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// Pixel at r pixels from the picture's centre toward the dial angle a
// (degrees clockwise from 12 o'clock).
inline int lumaAt(const QImage& img, double r, double a)
{
    const double rad = a * kPi / 180.0;
    return luma(img, img.width() / 2.0 + r * std::sin(rad), img.height() / 2.0 - r * std::cos(rad));
}

// Runs of bright pixels (luma ≥ threshold) along the circle of radius r
// between the dial angles from and to: each run's first and last angle.
struct Run {
    double first, last;
    double centre() const { return (first + last) / 2; }
};
inline std::vector<Run> brightRuns(const QImage& img, double r, double from, double to, int threshold = 128)
{
    std::vector<Run> runs;
    const double step = 0.1;
    bool in = false;
    for (double a = from; a <= to + 1e-9; a += step) {
        const bool bright = lumaAt(img, r, a) >= threshold;
        if (bright && !in)
            runs.push_back({a, a});
        if (bright)
            runs.back().last = a;
        in = bright;
    }
    return runs;
}

inline std::optional<Run> onlyRun(const QImage& img, double r, double from, double to)
{
    auto runs = brightRuns(img, r, from, to);
    if (runs.size() != 1)
        return std::nullopt;
    return runs.front();
}

// Angle in degrees that an arc of the given length in pixels spans at radius r.
inline double degreesFor(double pixels, double r) { return pixels / r * 180.0 / kPi; }

inline double wrap360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360 : a;
}
