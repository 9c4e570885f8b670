// The texture pictures of the navigation displays:
//   ehsi_rose.jpg    600 × 600  compass rose of the EHSI (material "EHSI")
//   rmi_fondo.jpg    400 × 400  graduation ring of the RMI card (material "FondoRMI")
//   rmi_numeros.jpg  400 × 400  numbered RMI card (material "NumerosRMI")
// Every picture is a black disc touching the square's edges (the white corners
// are never shown) with white marks; angles run clockwise from the top, so that
// a picture laid upright on its disk has 0 (N) on +Y and 90 (E) on +X.
#include "assets/generator/pictures.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QImage blackDisc(int size)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, size, size));
    return img;
}

// A radial white bar from r0 to r1 (fractions of the radius) at the angle,
// clockwise from the top, of the given width in pixels.
void radialTick(QPainter& p, double radius, double angleDeg, double r0, double r1, double width)
{
    p.save();
    p.rotate(angleDeg);  // y points down in the picture: positive turns clockwise
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-width / 2, -r1 * radius, width, (r1 - r0) * radius));
    p.restore();
}

// Text written along its radius with its top toward the rim, its glyph box
// (cap height) spanning r0 … r1 of the radius.
void radialLabel(QPainter& p, double radius, double angleDeg, double r0, double r1, const QString& text,
                 const QFont& font)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    const double want = (r1 - r0) * radius;
    const double k = want / box.height();
    p.save();
    p.rotate(angleDeg);
    // Centre of the label on the radius at the middle of r0 … r1.
    p.translate(0, -(r0 + r1) / 2 * radius);
    p.scale(k, k);
    p.translate(-box.center());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.restore();
}

// A black disc picture of the given size with marks drawn by
// draw(painter, radius), the painter's origin at the disc's centre.
template <class Draw>
QImage drawOnDisc(int size, Draw draw)
{
    const double radius = size / 2.0;
    QImage img = blackDisc(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(radius, radius);
    draw(p, radius);
    return img;
}

}  // namespace

QImage drawEhsiRose()
{
    return drawOnDisc(600, [](QPainter& p, double radius) {
        for (int i = 0; i < 72; ++i) {
            const int a = i * 5;
            const double from = (a % 10 == 0) ? 0.867 : 0.935;
            radialTick(p, radius, a, from, 1.0, 2.6);
        }
        QFont font("DejaVu Sans");
        font.setPixelSize(100);
        font.setBold(true);
        const char* labels[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
        for (int i = 0; i < 12; ++i)
            radialLabel(p, radius, i * 30.0, 0.73, 0.82, labels[i], font);
    });
}

QImage drawRmiGraduation()
{
    return drawOnDisc(400, [](QPainter& p, double radius) {
        for (int i = 0; i < 72; ++i) {
            const int a = i * 5;
            const double to = (a % 30 == 0) ? 1.0 : (a % 10 == 0) ? 0.96 : 0.90;
            radialTick(p, radius, a, 0.82, to, 3.5);
        }
    });
}

QImage drawRmiNumbers()
{
    return drawOnDisc(400, [](QPainter& p, double radius) {
        QFont font("DejaVu Sans Condensed");
        font.setPixelSize(100);
        for (int i = 0; i < 12; ++i)
            radialLabel(p, radius, i * 30.0, 0.64, 0.79, QString::number(i * 3), font);
    });
}
