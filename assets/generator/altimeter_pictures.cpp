// The texture pictures of the altimeter:
//   alt_dial.jpg        400 × 400  dial face (material "Altimetro")
//   alt_numeros.jpg    1133 × 75   digit strip 0 … 9 (material "Numeros")
//   alt_veintenas.jpg  1133 × 120  twenties strip 00 20 40 60 80 (material "Veintenas")
//   alt_decenasmil.jpg 1133 × 77   ten-thousands strip: hatching, 1 … 9 (material "DecenasMil")
//
// Dial: a black disc touching the square's edges with white marks; angles run
// clockwise from 12 o'clock, 36° per 100 feet (the needle turns 0.36° per foot).
//
// Strips: each is wrapped once around its drum, the picture's width around the
// drum (one tenth of the width, 36°, per cell, cell n + 1 below cell n in the
// window) and its height along the drum with the picture's top at the drum's
// right end. Seen through the window the picture is therefore turned a quarter
// turn clockwise, so the glyphs are drawn turned a quarter turn
// counterclockwise to read upright there.
#include "assets/generator/pictures.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Glyph outline of text, scaled so that its ink box is `height` pixels tall,
// centred on the origin.
QPainterPath glyphs(const QString& text, const QFont& font, double height)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    const double k = height / box.height();
    QTransform t;
    t.scale(k, k);
    t.translate(-box.center().x(), -box.center().y());
    return t.map(path);
}

QFont labelFont(int weight = QFont::Bold)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(100);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// ------------------------------------------------------------------ dial

constexpr int kDial = 400;
constexpr double kCentre = kDial / 2.0;
// Radius of the dial that the black masking ring leaves visible (2.95 of 3).
constexpr double kVisible = kDial / 2.0 * 2.95 / 3.0;
// Inner end of the long marks; the labels stay inside it.
constexpr double kMajorInner = 179;

}  // namespace

QImage drawAltimeterDial()
{
    QImage img(kDial, kDial, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, kDial, kDial));

    p.translate(kCentre, kCentre);
    p.setBrush(Qt::white);

    // 50 marks, one every 20 feet (7.2°), the ten at the hundreds longer.
    const double outer = kVisible + 2;  // under the mask's inner edge
    for (int i = 0; i < 50; ++i) {
        const bool major = i % 5 == 0;
        const double inner = major ? kMajorInner : 187;
        const double width = major ? 4.5 : 2.5;
        p.save();
        p.rotate(i * 7.2);  // y points down: positive turns clockwise
        p.drawRect(QRectF(-width / 2, -outer, width, outer - inner));
        p.restore();
    }

    // Labels 0 … 9 at the long marks, upright, their glyph box kept a few
    // pixels inside the long marks' inner ends.
    const QFont font = labelFont();
    const double capHeight = 20;
    for (int d = 0; d < 10; ++d) {
        const QPainterPath g = glyphs(QString::number(d), font, capHeight);
        const QRectF box = g.boundingRect();
        const double a = d * 36.0 * M_PI / 180.0;
        const double sx = std::sin(a), sy = -std::cos(a);  // unit vector, y down
        // Half the box's extent along the radius.
        const double half = std::fabs(sx) * box.width() / 2 + std::fabs(sy) * box.height() / 2;
        const double r = kMajorInner - 3 - half;
        p.save();
        p.translate(r * sx, r * sy);
        p.drawPath(g);
        p.restore();
    }

    // Drum window: white frame 6 px wide, outer edge x 80 … 319, y 82 … 176.
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(80, 82, 240, 95), Qt::white);
    p.fillRect(QRect(86, 88, 228, 83), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);

    // ALT below the window, mB and mm Hg below it.
    p.translate(kCentre, kCentre);
    {
        QPainterPath g = glyphs("ALT", labelFont(), 20);
        p.save();
        p.translate(0, 62);
        p.drawPath(g);
        p.restore();
    }
    const QFont small = labelFont(QFont::Normal);
    {
        QPainterPath g = glyphs("mB", small, 11);
        p.save();
        p.translate(-58, 98);
        p.drawPath(g);
        p.restore();
    }
    {
        // Height of "mm Hg" includes the descender-free cap of H: scale on "H".
        QPainterPath path;
        path.addText(0, 0, small, "mm Hg");
        QPainterPath h;
        h.addText(0, 0, small, "H");
        const double k = 11 / h.boundingRect().height();
        const QRectF box = path.boundingRect();
        QTransform t;
        t.scale(k, k);
        t.translate(-box.center().x(), -h.boundingRect().center().y());
        p.save();
        p.translate(58, 98);
        p.drawPath(t.map(path));
        p.restore();
    }
    return img;
}

namespace {

// ------------------------------------------------------------------ strips

constexpr int kStripWidth = 1133;

double cellCentre(int n) { return (n + 0.5) * kStripWidth / 10.0; }

// Draws text centred on cell n, turned a quarter turn counterclockwise; the
// text's upright height (its ink box) is glyphHeight pixels, which runs along
// the picture's width.
void cellText(QPainter& p, int stripHeight, int n, const QString& text, double glyphHeight, const QFont& font)
{
    const QPainterPath g = glyphs(text, font, glyphHeight);
    p.save();
    p.translate(cellCentre(n), stripHeight / 2.0);
    p.rotate(-90);  // counterclockwise: the glyph's top toward the picture's left
    p.drawPath(g);
    p.restore();
}

// A black strip of the given height with white glyphs and shapes drawn by
// draw(painter, height).
template <class Draw>
QImage drawStrip(int height, Draw draw)
{
    QImage img(kStripWidth, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    draw(p, height);
    return img;
}

QFont drumFont()
{
    QFont f("DejaVu Sans Condensed");
    f.setPixelSize(100);
    f.setWeight(QFont::Bold);
    return f;
}

}  // namespace

QImage drawAltimeterDigits()
{
    return drawStrip(75, [](QPainter& p, int height) {
        for (int n = 0; n < 10; ++n)
            cellText(p, height, n, QString::number(n), 60, drumFont());
    });
}

QImage drawAltimeterTwenties()
{
    return drawStrip(120, [](QPainter& p, int height) {
        const char* labels[5] = {"00", "20", "40", "60", "80"};
        for (int i = 0; i < 5; ++i)
            cellText(p, height, 2 * i, labels[i], 52, drumFont());
    });
}

QImage drawAltimeterTenThousands()
{
    return drawStrip(77, [](QPainter& p, int height) {
        // Cell 0: white diagonal stripes over the whole cell.
        const double x0 = 0, x1 = kStripWidth / 10.0;
        p.save();
        p.setClipRect(QRectF(x0, 0, x1 - x0, height));
        const double pitch = 22, band = 10;
        for (double s = -height; s < x1 + height; s += pitch) {
            QPolygonF stripe;
            stripe << QPointF(s, height) << QPointF(s + band, height) << QPointF(s + band + height, 0)
                   << QPointF(s + height, 0);
            p.drawPolygon(stripe);
        }
        p.restore();

        for (int n = 1; n < 10; ++n)
            cellText(p, height, n, QString::number(n), 60, drumFont());
    });
}
