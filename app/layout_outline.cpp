/*
 * Paints a viewer's outline as a child widget masked down to its visible parts. The frame
 * thickness, label and corner are worked out from the widget's size, code and selected flag by
 * small helpers, which the mask and the painting both use. A new size or selection rebuilds the
 * mask, so a part drawn outside those helpers' rectangles would be cut off by it.
 */
#include "app/layout_outline.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

const QColor kMainColour(255, 170, 0);
const QColor kSelectedColour(0, 255, 140);
const QColor kCopyColour(150, 150, 150);

}  // namespace

QFont layoutOverlayFont(bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

void makeNativeOverlay(QWidget* w)
{
    // The attribute belongs to the whole application, so it is on only while w's window is made
    // and then gets its former value back.
    const bool siblingsBefore = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    w->setAttribute(Qt::WA_NativeWindow);
    w->setAttribute(Qt::WA_DontCreateNativeAncestors);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
    // Asking for the id creates the native window; before that windowHandle() is null and the
    // input flag below would be skipped.
    w->winId();
    if (QWindow* handle = w->windowHandle())
        handle->setFlag(Qt::WindowTransparentForInput, true);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblingsBefore);
}

LayoutOutline::LayoutOutline(QWidget* parent, QString code, bool copy)
    : QWidget(parent), code_(std::move(code)), copy_(copy)
{
    makeNativeOverlay(this);
}

void LayoutOutline::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    updateShape();
    update();
}

void LayoutOutline::resizeEvent(QResizeEvent*) { updateShape(); }

void LayoutOutline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor colour = copy_ ? kCopyColour : selected_ ? kSelectedColour : kMainColour;
    const int t = thickness();
    const QRect r = rect();
    p.fillRect(QRect(0, 0, r.width(), t), colour);
    p.fillRect(QRect(0, r.height() - t, r.width(), t), colour);
    p.fillRect(QRect(0, 0, t, r.height()), colour);
    p.fillRect(QRect(r.width() - t, 0, t, r.height()), colour);
    const QRect label = labelRect();
    p.fillRect(label, colour);
    p.setPen(Qt::black);
    p.setFont(layoutOverlayFont(true));
    p.drawText(label.adjusted(4, 1, -4, -1), Qt::AlignLeft | Qt::AlignTop, labelText());
    if (!copy_) {
        const QRect c = cornerRect();
        p.fillRect(c, colour);
        p.setPen(QPen(Qt::black, 1));
        // A full 14-pixel corner gets three diagonal strokes (k = 4, 8, 12), one of 12 pixels or
        // less gets fewer.
        for (int k = 4; k < c.width(); k += 4)
            p.drawLine(c.right() - k, c.bottom(), c.right(), c.bottom() - k);
    }
}

QString LayoutOutline::labelText() const { return copy_ ? code_ + QStringLiteral(" 2") : code_; }

QRect LayoutOutline::labelRect() const
{
    const QSize text = QFontMetrics(layoutOverlayFont(true)).size(Qt::TextSingleLine, labelText());
    // The 8 and the 2 are the margins that paintEvent takes off again (4 on each side, 1 above and
    // below); change them together.
    return QRect(0, 0, std::min(width(), text.width() + 8), std::min(height(), text.height() + 2));
}

QRect LayoutOutline::cornerRect() const
{
    const int s = std::min({kResizeCornerSize, width(), height()});
    return QRect(width() - s, height() - s, s, s);
}

void LayoutOutline::updateShape()
{
    const int t = thickness();
    // The whole rectangle less its inside: at thickness 2, a 100 by 50 viewer has a 96 by 46 hole.
    QRegion shape = QRegion(rect()) - QRegion(rect().adjusted(t, t, -t, -t));
    shape += labelRect();
    if (!copy_)
        shape += cornerRect();
    setMask(shape);
}
