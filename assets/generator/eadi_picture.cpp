// The attitude picture of the EADI: sky over ground with the pitch
// ladder and the red chevrons, 391 × 1200 pixels, 12.5 degrees of pitch per
// world unit of the 18.4-unit-high plane it is spread over.
// Saved as eadi.jpg.

#include "assets/generator/pictures.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace {

constexpr int kWidth = 391;
constexpr int kHeight = 1200;
constexpr double kCentreX = kWidth / 2.0;    // middle column
constexpr double kHorizonY = kHeight / 2.0;  // boundary between rows 599 and 600
// 1200 pixels over 18.4 units, 12.5 degrees per unit: 5.217 pixels per degree.
constexpr double kPixelsPerDegree = kHeight / 18.4 / 12.5;

const QColor kSky(0, 128, 255);
const QColor kGround(153, 102, 51);
const QColor kRed(255, 0, 0);

// Row (pixel-edge coordinate) of a pitch angle; positive angles above the horizon.
double rowOf(double degrees) { return kHorizonY - degrees * kPixelsPerDegree; }

// A white mark 2 pixels thick centred on the angle's row.
void bar(QPainter& p, double degrees, double left, double right)
{
    p.fillRect(QRectF(left, rowOf(degrees) - 1.0, right - left, 2.0), Qt::white);
}

void number(QPainter& p, int value, QRectF box, Qt::Alignment align)
{
    p.setPen(Qt::white);
    p.drawText(box, align | Qt::AlignVCenter, QString::number(value));
}

// Full bar 41 pixels wide with its number at both ends.
void numberedBar(QPainter& p, int degrees)
{
    const double half = 41 / 2.0;
    bar(p, degrees, kCentreX - half, kCentreX + half);
    const double y = rowOf(degrees);
    const int label = std::abs(degrees);
    number(p, label, QRectF(kCentreX - half - 4 - 40, y - 10, 40, 20), Qt::AlignRight);
    number(p, label, QRectF(kCentreX + half + 4, y - 10, 40, 20), Qt::AlignLeft);
}

// Two segments of 25 pixels around a 35-pixel gap holding the number.
void splitBar(QPainter& p, int degrees)
{
    const double halfGap = 35 / 2.0;
    bar(p, degrees, kCentreX - halfGap - 25, kCentreX - halfGap);
    bar(p, degrees, kCentreX + halfGap, kCentreX + halfGap + 25);
    const double y = rowOf(degrees);
    number(p, std::abs(degrees), QRectF(kCentreX - halfGap, y - 10, 2 * halfGap, 20), Qt::AlignHCenter);
}

// Red chevron 83 pixels wide whose tip, at tipDeg, points toward the horizon
// and whose arms end at endDeg; arms 8 pixels thick.
void chevron(QPainter& p, double tipDeg, double endDeg)
{
    const double half = 83 / 2.0;
    const double thickness = 8;
    const double yTip = rowOf(tipDeg);
    const double yEnd = rowOf(endDeg);
    const double h = std::fabs(yEnd - yTip);
    const double len = std::hypot(half, h);
    const double dx = thickness * len / h;           // inner arm's offset along the end row
    const double dy = thickness * len / half;        // inner tip's offset along the middle column
    const double inward = yEnd < yTip ? -1.0 : 1.0;  // from the tip toward the arm ends
    QPolygonF shape;
    shape << QPointF(kCentreX - half, yEnd) << QPointF(kCentreX, yTip) << QPointF(kCentreX + half, yEnd)
          << QPointF(kCentreX + half - dx, yEnd) << QPointF(kCentreX, yTip + inward * dy)
          << QPointF(kCentreX - half + dx, yEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPolygon(shape);
}

}  // namespace

QImage drawEadiAttitude()
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, kWidth, kHeight / 2, kSky);
    p.fillRect(0, kHeight / 2, kWidth, kHeight / 2, kGround);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont font("DejaVu Sans");
    font.setPixelSize(16);  // numerals about 12 pixels tall
    p.setFont(font);

    for (int sign : {1, -1}) {
        for (int d : {5, 15, 25})
            bar(p, sign * d, kCentreX - 21 / 2.0, kCentreX + 21 / 2.0);
        for (int d : {10, 20, 30})
            numberedBar(p, sign * d);
    }
    for (int d : {40, 60, 80})
        splitBar(p, d);
    for (int d : {45, 60, 75, 90})
        splitBar(p, -d);

    // Above the horizon: V-shaped, tip down; below: tip up.
    chevron(p, 46, 54);
    chevron(p, 66, 74);
    chevron(p, 82, 90);
    chevron(p, -33, -41);
    chevron(p, -49, -57);
    chevron(p, -64, -72);
    chevron(p, -79, -88);
    p.end();
    return img;
}
