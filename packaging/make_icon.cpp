// Draws the panel's application icon from the airspeed dial picture: the round
// dial on a transparent square, a bezel ring, and the needle at 120 knots.
//   make_icon <ias_dial.jpg> <size> <icon.png>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "scene/jpeg.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon <dial.jpg> <size> <icon.png>\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "make_icon: size must be 16 to 1024\n");
        return 2;
    }
    scene::Image dial;
    try {
        dial = scene::loadJpeg(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
    const QImage picture(dial.pixels.data(), dial.width, dial.height, dial.width * dial.channels,
                         dial.channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);

    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer(0.5, 0.5, size - 1.0, size - 1.0);
    const double bezel = size / 24.0;
    const QRectF face = outer.adjusted(bezel, bezel, -bezel, -bezel);

    // Bezel: a grey ring.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 96));
    p.drawEllipse(outer);
    // Dial face: the picture inside a circle.
    QPainterPath round;
    round.addEllipse(face);
    p.save();
    p.setClipPath(round);
    p.drawImage(face, picture);
    p.restore();

    // Needle: 120 knots lies 82 degrees clockwise from the top of the dial.
    const QPointF centre = face.center();
    const double angle = 82.0 * M_PI / 180.0;
    const double length = face.width() * 0.34;
    const QPointF tip(centre.x() + length * std::sin(angle), centre.y() - length * std::cos(angle));
    p.setPen(QPen(Qt::white, size / 40.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(centre, size / 20.0, size / 20.0);
    p.end();

    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
