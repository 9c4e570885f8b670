/*
 * Hosts an instrument's viewers in container widgets of the panel window and lays outlines over
 * them on demand. makeViewer has to run before the main viewer is placed or outlined, while the
 * second viewer is optional and its pointers are tested before use. Outlines take their place from
 * the containers' current geometry, so they must be updated after a container moves.
 */
#include "app/instrument_frame.h"

#include <QString>
#include <QWidget>

#include "app/layout_outline.h"
#include "instruments/instrument.h"
#include "scene/gl/viewer.h"

InstrumentFrame::InstrumentFrame(QWidget& window, Instrument& instrument, const InstrumentRow& row)
    : window_(window), instrument_(instrument), row_(row)
{}

InstrumentFrame::~InstrumentFrame()
{
    // These widgets are children of the window, which would delete them itself, so the frame has
    // to go before the window does.
    hideOutlines();
    delete copyBox_;
    delete mainBox_;
}

scene::Viewer* InstrumentFrame::makeViewer(bool copy)
{
    auto* viewer =
        new scene::Viewer(instrument_.scene(), instrument_.camera(), copy ? row_.copyViewer : row_.mainViewer);
    viewer->setObjectName(QStringLiteral("Visor%1%2").arg(QString::fromLatin1(row_.code), copy ? "2" : ""));
    // Native viewer windows let mouse and keys through to the panel window,
    // so a right click anywhere opens the menu and Ctrl+C always works.
    viewer->setFlag(Qt::WindowTransparentForInput, true);
    viewer->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // The container takes ownership of the viewer, so deleting the box later deletes the viewer
    // too.
    QWidget* box = QWidget::createWindowContainer(viewer, &window_);
    box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    box->setFocusPolicy(Qt::NoFocus);
    box->raise();  // each later control lies above the earlier ones
    if (copy) {
        copyViewer_ = viewer;
        copyBox_ = box;
        box->hide();
    } else {
        mainViewer_ = viewer;
        mainBox_ = box;
        placeMain(row_.rect);
    }
    return viewer;
}

// Has no null test: the main viewer must have been made first.
void InstrumentFrame::placeMain(const ViewRect& r) { mainBox_->setGeometry(r.left, r.top, r.width, r.height); }

void InstrumentFrame::placeCopy(const ViewRect& r)
{
    if (copyBox_)
        copyBox_->setGeometry(r.left, r.top, r.width, r.height);
}

// Call only while no outlines exist, since the pointers are overwritten here.
void InstrumentFrame::showOutlines(bool copyShown, bool selected)
{
    const QString code = QString::fromLatin1(row_.code);
    outline_ = new LayoutOutline(&window_, code, false);
    if (copyShown && copyBox_)
        copyOutline_ = new LayoutOutline(&window_, code, true);
    updateOutlines(selected);
    for (LayoutOutline* o : {outline_, copyOutline_}) {
        if (o) {
            o->show();
            o->raise();
        }
    }
}

void InstrumentFrame::updateOutlines(bool selected)
{
    if (!outline_)
        return;
    const QRect inside = window_.rect();
    auto place = [&](LayoutOutline* o, QWidget* box) {
        // Clipped to the window: a box at left -20 and 100 wide gets an outline at 0, 80 wide.
        const QRect visible = box->geometry() & inside;
        o->setGeometry(visible);
        o->setVisible(!visible.isEmpty());
    };
    outline_->setSelected(selected);
    place(outline_, mainBox_);
    if (copyOutline_)
        place(copyOutline_, copyBox_);
}

void InstrumentFrame::hideOutlines()
{
    // The null pointers make a second call harmless and let updateOutlines return early.
    delete outline_;
    outline_ = nullptr;
    delete copyOutline_;
    copyOutline_ = nullptr;
}
