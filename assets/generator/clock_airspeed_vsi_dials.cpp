// The dial pictures of the clock (clock_dial.jpg), the airspeed indicator
// (ias_dial.jpg) and the vertical speed indicator (vsi_dial.jpg). The airspeed
// and vertical speed marks are placed with the instruments' own scale
// functions, so a needle showing a value lies on that value's mark.

#include "assets/generator/pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "instruments/standard/airspeed.h"
#include "instruments/standard/vsi.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = 400;
const QPointF kCentre(kSize / 2.0, kSize / 2.0);

// Point at radius r (pixels) and dial angle a (degrees clockwise from 12 o'clock).
QPointF polar(double r, double a)
{
    const double rad = a * kPi / 180.0;
    return kCentre + QPointF(r * std::sin(rad), -r * std::cos(rad));
}

QFont dialFont(double pixelSize, bool bold = true)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Fills text with its ink box centred on c.
void textCentred(QPainter& p, const QString& text, const QPointF& c, const QFont& font)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    p.save();
    p.translate(c - box.center());
    p.fillPath(path, p.brush());
    p.restore();
}

// Radial line from radius r0 to r1 at dial angle a.
void radial(QPainter& p, double a, double r0, double r1, double width)
{
    QPen pen(Qt::white);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(polar(r0, a), polar(r1, a));
    p.setPen(Qt::NoPen);
}

// Shape given in a frame whose +y points from the mark toward the centre,
// placed at radius r and dial angle a.
void placed(QPainter& p, double a, double r, const QPainterPath& shape)
{
    p.save();
    p.translate(kCentre);
    p.rotate(a);
    p.translate(0, -r);
    p.fillPath(shape, p.brush());
    p.restore();
}

QPainterPath triangleToCentre(double width, double height)
{
    QPainterPath t;
    t.moveTo(-width / 2, -height / 2);
    t.lineTo(width / 2, -height / 2);
    t.lineTo(0, height / 2);
    t.closeSubpath();
    return t;
}

QPainterPath square(double side)
{
    QPainterPath s;
    s.addRect(-side / 2, -side / 2, side, side);
    return s;
}

QImage blank(QColor ground)
{
    QImage img(kSize, kSize, QImage::Format_RGB32);
    img.fill(ground);
    return img;
}

void begin(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
}

}  // namespace

// ------------------------------------------------------------------ clock

QImage drawClockDial()
{
    QImage img = blank(Qt::black);  // black disc filling the picture
    QPainter p(&img);
    begin(p);

    // Outermost band: minute numbers along the rim, tops toward the edge;
    // a triangle pointing to the centre in place of 60.
    const QFont rimFont = dialFont(17);
    for (int minute = 5; minute < 60; minute += 5) {
        const double a = minute * 6.0;
        p.save();
        p.translate(kCentre);
        p.rotate(a);
        textCentred(p, QString::number(minute), QPointF(0, -186), rimFont);
        p.restore();
    }
    placed(p, 0, 186, triangleToCentre(14, 13));

    // Minute marks: dots, blocks at the five-minute positions, larger squares
    // at 3, 6 and 9, a triangle at 12.
    for (int minute = 0; minute < 60; ++minute) {
        const double a = minute * 6.0;
        if (minute == 0)
            placed(p, a, 166, triangleToCentre(13, 12));
        else if (minute % 15 == 0)
            placed(p, a, 166, square(11));
        else if (minute % 5 == 0)
            placed(p, a, 166, square(7));
        else
            p.drawEllipse(polar(166, a), 2.3, 2.3);
    }

    // Inner band: short radial dashes between the five-minute positions, a
    // larger round dot at each of them.
    for (int minute = 0; minute < 60; ++minute) {
        const double a = minute * 6.0;
        if (minute % 5 == 0)
            p.drawEllipse(polar(154, a), 3.1, 3.1);
        else
            radial(p, a, 150, 157, 2.2);
    }

    // Hour numbers, upright, centred at two thirds of the radius.
    const QFont hourFont = dialFont(24);
    for (int hour = 1; hour <= 12; ++hour)
        textCentred(p, QString::number(hour), polar(kSize / 2.0 * 2.0 / 3.0, hour * 30.0), hourFont);

    p.end();
    return img;
}

// ------------------------------------------------------------------ airspeed

QImage drawAirspeedDial()
{
    QImage img = blank(Qt::white);  // corners fall under the black ring
    QPainter p(&img);
    begin(p);
    p.setBrush(Qt::black);
    p.drawEllipse(kCentre, kSize / 2.0, kSize / 2.0);
    p.setBrush(Qt::white);

    auto angle = [](int knots) { return airspeedAngle(knots * 100); };
    auto isLong = [](int knots) {
        return (knots >= 60 && knots <= 250 && knots % 10 == 0) || knots == 300 || knots == 350 || knots == 400;
    };

    const double rimIn = 191;   // outer end of every mark
    const double longIn = 150;  // long marks reach in to meet the needle's tip
    const double shortIn = 171;

    // Short marks: 65, every 2 from 70 to 210, every 5 to 250, every 10 to 400.
    auto shortMark = [&](int knots) {
        if (!isLong(knots))
            radial(p, angle(knots), shortIn, rimIn, 2.4);
    };
    shortMark(65);
    for (int k = 70; k <= 210; k += 2)
        shortMark(k);
    for (int k = 215; k <= 250; k += 5)
        shortMark(k);
    for (int k = 260; k <= 400; k += 10)
        shortMark(k);

    // Long marks.
    for (int k = 60; k <= 400; k += 10)
        if (isLong(k))
            radial(p, angle(k), longIn, rimIn, 4.0);

    // Labels inside the marks, upright.
    const QFont labelFont = dialFont(23);
    for (int k : {60, 80, 100, 120, 140, 160, 180, 200, 230, 250, 300, 350, 400})
        textCentred(p, QString::number(k), polar(126, angle(k)), labelFont);

    const QFont unitFont = dialFont(19);
    textCentred(p, "IAS", kCentre + QPointF(0, 52), unitFont);
    textCentred(p, "KT", kCentre + QPointF(0, 78), unitFont);

    p.end();
    return img;
}

// ------------------------------------------------------------ vertical speed

namespace {

// Point at radius r and angle a (degrees from 9 o'clock; clockwise on the
// climb half, counterclockwise on the descent half).
double vsiDialAngle(double a, bool climb)
{
    // 9 o'clock is dial angle 270; clockwise adds.
    return climb ? 270.0 + a : 270.0 - a;
}

}  // namespace

QImage drawVsiDial()
{
    QImage img = blank(Qt::black);  // black ground over the whole picture
    QPainter p(&img);
    begin(p);

    auto angleFpm = [](int fpm) { return verticalSpeedAngle(fpm * 100); };

    const double rimIn = 189;
    const double longIn = 150;  // long marks meet the needle's tip
    const double shortIn = 167;
    const QFont labelFont = dialFont(26);

    struct Mark {
        int fpm;
        bool longer;
        const char* label;
    };
    const Mark marks[] = {
        {0, true, "0"},        {100, false, nullptr},  {200, false, nullptr}, {300, false, nullptr},
        {400, false, nullptr}, {500, true, ".5"},      {600, false, nullptr}, {700, false, nullptr},
        {800, false, nullptr}, {900, false, nullptr},  {1000, true, "1"},     {1500, false, nullptr},
        {2000, true, "2"},     {2500, false, nullptr}, {3000, true, nullptr}, {3500, false, nullptr},
        {4000, true, "4"},     {4500, false, nullptr}, {5000, true, nullptr}, {5500, false, nullptr},
        {6000, true, "6"},
    };
    for (bool climb : {true, false}) {
        for (const Mark& m : marks) {
            if (m.fpm == 0 && !climb)
                continue;  // one zero mark for both halves
            const double a = vsiDialAngle(angleFpm(m.fpm), climb);
            if (m.longer)
                radial(p, a, longIn, rimIn, 4.5);
            else
                radial(p, a, shortIn, rimIn, 3.0);
            if (m.label)
                textCentred(p, m.label, polar(114, a), labelFont);
        }
    }

    p.end();
    return img;
}
