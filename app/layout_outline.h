// What layout mode paints over the panel: the outline of a viewer with its
// instrument code, and the helpers its help banner shares.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// Layout mode's lettering: DejaVu Sans, 11 pixels.
QFont layoutOverlayFont(bool bold);

// Makes w a native child window that lets every mouse event through: it must
// be one to lie above the viewers, which are native windows themselves. Its
// siblings (the viewers' containers, the button) stay as they are: made
// native, an empty container window would cover its viewer.
void makeNativeOverlay(QWidget* w);

// The lower-right square of a main viewer's outline, where a drag resizes.
inline constexpr int kResizeCornerSize = 14;

// The outline of one viewer with its instrument code: a frame, a label in the
// upper-left corner and, on a main viewer, the resize square in the lower-right
// one. Shaped to those parts, so the instrument shows through the middle. A
// main viewer's outline is orange, brighter green when selected; a second
// viewer's is grey and labelled "<code> 2".
class LayoutOutline : public QWidget {
public:
    LayoutOutline(QWidget* parent, QString code, bool copy);

    void setSelected(bool selected);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    int thickness() const { return selected_ ? 3 : 2; }
    QString labelText() const;
    QRect labelRect() const;
    QRect cornerRect() const;
    void updateShape();

    QString code_;
    bool copy_ = false;
    bool selected_ = false;
};
