/*
 * Lets the user move, resize and zoom the instruments with mouse and keys while the panel runs,
 * then save or drop the result. While active, an application-wide event filter turns input into
 * calls to setViewerRect, setZoom and moveWindow, which record the value in layout_ and apply it
 * to the widgets or camera at once. saved_ holds the state last known to be in the file: saving
 * writes the difference between the two, and cancelling applies saved_ again. The outlines and the
 * banner exist only while the mode is active, so their update functions tolerate being called
 * without them.
 */
#include "app/layout_mode.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "app/decimal_separator.h"
#include "app/instrument_frame.h"
#include "app/layout_outline.h"
#include "app/panel_window.h"
#include "instruments/instrument.h"
#include "common/event_log.h"

LayoutMode::LayoutMode(PanelWindow& window, std::string iniPath)
    : window_(window), saveTarget_{std::move(iniPath), {}}, decimalSeparator_(systemDecimalSeparator())
{
    // Both start equal, so saving before any adjustment finds nothing to write.
    saved_ = layout_ = layoutOf(window_.config());
    for (int i = 0; i < kInstrumentCount; ++i) {
        shown_[i] = window_.config().instruments[i].shown;
        // Needs the second viewers to exist already: one made after this point would not be
        // treated as shown.
        copyShown_[i] = window_.config().instruments[i].copyShown && window_.copyContainer(i);
    }

    action_ = new QAction(QStringLiteral("Ajustar posiciones"), this);
    action_->setCheckable(true);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    action_->setShortcutContext(Qt::WindowShortcut);
    // Connected to triggered, which setChecked does not emit, so setActive can set the check mark
    // without calling itself again.
    connect(action_, &QAction::triggered, this, [this](bool on) { setActive(on); });
    window_.popupMenu()->addAction(action_);
    // A shortcut works through the widgets its action belongs to. The menu is a window of its own,
    // so the panel window needs the action too.
    window_.addAction(action_);
}

LayoutMode::~LayoutMode()
{
    // The application object may already be gone at shutdown. Removing a filter that is not
    // installed does nothing.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Switches the mode on or off and keeps the menu's check mark in step, also when the state does
// not change. Switching off keeps the adjusted layout in the window; cancel is what takes it back.
void LayoutMode::setActive(bool on)
{
    if (on == active_) {
        action_->setChecked(on);
        return;
    }
    active_ = on;
    action_->setChecked(on);
    drag_ = Drag::None;
    if (on) {
        // Chosen before the overlays are made, so that they are drawn with the right instrument
        // marked. A selection from an earlier activation is kept.
        if (selected_ < 0 || !shown_[selected_])
            cycleSelection(1);
        status_.clear();
        showOverlays();
        qApp->installEventFilter(this);
        // The pointer's shape tells what a drag would do.
        tracked_.clear();
        // The previous settings are recorded before tracking is turned on, so that leaving the
        // mode can restore them widget by widget. Without tracking, moves arrive only while a
        // button is held.
        for (int i = 0; i < kInstrumentCount; ++i)
            for (QWidget* box : {window_.mainContainer(i), window_.copyContainer(i)})
                if (box)
                    tracked_.push_back({box, box->hasMouseTracking()});
        tracked_.push_back({&window_, window_.hasMouseTracking()});
        for (const auto& [widget, before] : tracked_)
            widget->setMouseTracking(true);
    } else {
        qApp->removeEventFilter(this);
        hideOverlays();
        for (const auto& [widget, before] : tracked_)
            widget->setMouseTracking(before);
        tracked_.clear();
        window_.unsetCursor();
    }
}

// Goes back to the last successful save, or to the configuration read at the start if there was
// none, and leaves the mode.
void LayoutMode::cancel()
{
    applyAll(saved_);
    setActive(false);
}

// Returns an empty text both on success and when there was nothing to write, otherwise the error.
// The user is told in each case through the banner.
std::string LayoutMode::save()
{
    const std::vector<IniChange> changes = layoutChanges(saved_, layout_, shown_, decimalSeparator_);
    if (changes.empty()) {
        setStatus(QStringLiteral("Sin cambios que guardar"));
        return {};
    }
    const std::string error = writeToSaveTarget(changes);
    if (!error.empty()) {
        logEvent("layout not saved: " + error);
        // The layout stays in the window; the user can fix the file and save again.
        const QString text = QString::fromLocal8Bit(error.c_str());
        setStatus(text);
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Panel Corvel"),
                                    QStringLiteral("No se pudo guardar la posición de los instrumentos.\n\n") + text,
                                    QMessageBox::Ok, &window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();  // does not block: the session keeps running
        return error;
    }
    // Moved forward only after a successful write. After a failure the same differences are still
    // found, so the next attempt writes them all.
    saved_ = layout_;
    logEvent("layout saved to " + saveTarget_.path);
    setStatus(QStringLiteral("Guardado en ") + QString::fromLocal8Bit(saveTarget_.path.c_str()));
    return {};
}

std::string LayoutMode::writeToSaveTarget(const std::vector<IniChange>& changes)
{
    const IniSaveResult result = saveIniChangesOrFallBack(saveTarget_, changes);
    // A notice is separate from the error: it is logged whether or not the save succeeded.
    if (!result.notice.empty())
        logEvent(result.notice);
    return result.error;
}

// Ignores a hidden or out-of-range instrument. The previous selection is redrawn after selected_
// changes, so that its outline loses the mark.
void LayoutMode::select(int instrument)
{
    if (instrument < 0 || instrument >= kInstrumentCount || !shown_[instrument])
        return;
    const int before = selected_;
    selected_ = instrument;
    if (before >= 0)
        updateOverlay(before);
    updateOverlay(selected_);
    updateBanner();
}

void LayoutMode::cycleSelection(int direction)
{
    // With nothing selected, going forward starts at -1 so that instrument 0 is tried first; going
    // backward starts at 0 so that the last one is.
    const int start = selected_ < 0 ? (direction > 0 ? -1 : 0) : selected_;
    for (int n = 1; n <= kInstrumentCount; ++n) {
        // The remainder of a negative number is negative in C++, hence the added count: from 0 one
        // step back gives -1, which becomes kInstrumentCount - 1. The last round returns to the
        // start, so a single shown instrument selects itself again.
        const int i = ((start + direction * n) % kInstrumentCount + kInstrumentCount) % kInstrumentCount;
        if (shown_[i]) {
            select(i);
            return;
        }
    }
}

// Sees the events of the whole application while installed. Returning true stops an event here;
// false lets it reach its receiver.
bool LayoutMode::eventFilter(QObject* watched, QEvent* event)
{
    if (!active_ || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only the panel window and what lies in it; the menu and message boxes are
    // windows of their own and keep their events.
    if (widget != &window_ && !window_.isAncestorOf(widget))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        return handleMouse(widget, event);
    case QEvent::KeyPress:
        return handleKey(event);
    default:
        return false;
    }
}

bool LayoutMode::handleMouse(QWidget* receiver, QEvent* event)
{
    QWidget* button = window_.connectButton();
    if (button && (receiver == button || button->isAncestorOf(receiver)))
        return false;  // the button keeps working

    if (event->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(event);
        bool copy = false;
        // Positions arrive relative to the widget that received the event, so they are mapped to
        // the window before the search.
        const int over = viewerAt(receiver->mapTo(&window_, we->position().toPoint()), copy);
        if (over >= 0)
            select(over);
        // Fine-grained wheels send less than 120 at a time, and the rest is carried over: three
        // events of 40 make one step at the third. Division truncates toward zero, so -150 gives
        // one step down and leaves -30.
        wheelRemainder_ += we->angleDelta().y();
        const int steps = wheelRemainder_ / 120;
        wheelRemainder_ -= steps * 120;
        if (steps != 0 && selected_ >= 0)
            setZoom(selected_, stepZoom(layout_.zoom[selected_], steps));
        return true;
    }

    auto* me = static_cast<QMouseEvent*>(event);
    // Global coordinates, because the widget or the window moves under the pointer during a drag
    // and local positions would shift with it.
    const QPoint global = me->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click and must start a drag as well.
    case QEvent::MouseButtonDblClick: {
        if (me->button() != Qt::LeftButton)
            return false;  // a right click still opens the menu
        const QPoint pos = receiver->mapTo(&window_, me->position().toPoint());
        dragStartGlobal_ = global;
        bool copy = false;
        const int i = viewerAt(pos, copy);
        if (i < 0) {
            drag_ = Drag::Window;
            dragStartWindow_ = QPoint(layout_.windowLeft, layout_.windowTop);
            return true;
        }
        select(i);
        if (copy) {
            // Unlike None, this state still swallows the moves and the release that follow.
            drag_ = Drag::Nothing;  // a copy follows its main viewer only
            return true;
        }
        drag_ = inResizeCorner(i, pos) ? Drag::Resize : Drag::Move;
        dragStartRect_ = layout_.viewers[i];
        return true;
    }
    case QEvent::MouseMove: {
        // Without a drag the move only updates the pointer's shape and goes on to the widget.
        if (drag_ == Drag::None) {
            showCursorFor(receiver->mapTo(&window_, me->position().toPoint()));
            return false;
        }
        // Measured from the press, not from the previous move, so nothing is lost at the minimum
        // size: a width of 100 dragged by -90 stops at 16, and back at -50 it is 50.
        const long long dx = (long long)global.x() - dragStartGlobal_.x();
        const long long dy = (long long)global.y() - dragStartGlobal_.y();
        if (drag_ == Drag::Move)
            setViewerRect(selected_, movedRect(dragStartRect_, dx, dy));
        else if (drag_ == Drag::Resize)
            setViewerRect(selected_, resizedRect(dragStartRect_, dx, dy));
        else if (drag_ == Drag::Window) {
            // An empty rectangle borrows movedRect's saturation for the window's position.
            const ViewRect moved = movedRect(ViewRect{dragStartWindow_.x(), dragStartWindow_.y(), 0, 0}, dx, dy);
            moveWindow(moved.left, moved.top);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (me->button() != Qt::LeftButton || drag_ == Drag::None)
            return false;
        drag_ = Drag::None;
        return true;
    default:
        return false;
    }
}

// Returns true for the keys it uses, even when no instrument is selected; other keys go on to
// their receiver.
bool LayoutMode::handleKey(QEvent* event)
{
    auto* ke = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    const int step = (mods & Qt::ShiftModifier) ? 10 : 1;
    int dx = 0, dy = 0;
    switch (ke->key()) {
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Tab:
        cycleSelection(1);
        return true;
    // Qt reports Shift+Tab as this key.
    case Qt::Key_Backtab:
        cycleSelection(-1);
        return true;
    case Qt::Key_S:
        if (!(mods & Qt::ControlModifier))
            return false;
        // The result can be dropped, since save reports a failure itself.
        save();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (selected_ >= 0)
            setZoom(selected_, stepZoom(layout_.zoom[selected_], 1));
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (selected_ >= 0)
            setZoom(selected_, stepZoom(layout_.zoom[selected_], -1));
        return true;
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    default:
        return false;
    }
    if (selected_ >= 0) {
        const ViewRect& r = layout_.viewers[selected_];
        // Ctrl turns the arrows from moving to resizing, and Shift makes the step 10:
        // Ctrl+Shift+Right widens the viewer by 10 pixels.
        setViewerRect(selected_, (mods & Qt::ControlModifier) ? resizedRect(r, dx, dy) : movedRect(r, dx, dy));
    }
    return true;
}

// Returns the instrument under the position, or -1 for the background; copy is written only when a
// viewer is found. Outlines and the banner are children of the window too, but match no container
// and so do not block the search.
int LayoutMode::viewerAt(QPoint windowPos, bool& copy) const
{
    // The topmost viewer: the window's children are in stacking order.
    const QObjectList& children = window_.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        for (int i = 0; i < kInstrumentCount; ++i) {
            if (!shown_[i])
                continue;
            if (*it == window_.mainContainer(i) && window_.mainContainer(i)->geometry().contains(windowPos)) {
                copy = false;
                return i;
            }
            if (copyShown_[i] && *it == window_.copyContainer(i) &&
                window_.copyContainer(i)->geometry().contains(windowPos)) {
                copy = true;
                return i;
            }
        }
    }
    return -1;
}

void LayoutMode::showCursorFor(QPoint windowPos)
{
    bool copy = false;
    const int i = viewerAt(windowPos, copy);
    // The copy is tested before the corner, because the corner is computed from the main viewer's
    // rectangle and a copy cannot be resized.
    const Qt::CursorShape shape = i < 0                          ? Qt::OpenHandCursor
                                  : copy                         ? Qt::ArrowCursor
                                  : inResizeCorner(i, windowPos) ? Qt::SizeFDiagCursor
                                                                 : Qt::SizeAllCursor;
    if (window_.cursor().shape() != shape)
        window_.setCursor(shape);
}

// Checks only the lower bounds, so the position must already be known to lie in the main viewer.
// The corner is cut to the viewer's shorter side; the sums are 64-bit because left plus width can
// exceed an int.
bool LayoutMode::inResizeCorner(int instrument, QPoint windowPos) const
{
    const ViewRect& r = layout_.viewers[instrument];
    const long long right = (long long)r.left + r.width, bottom = (long long)r.top + r.height;
    const long long corner = std::min<long long>({kResizeCornerSize, r.width, r.height});
    return windowPos.x() >= right - corner && windowPos.y() >= bottom - corner;
}

// Records the rectangle, then moves the containers, then the outlines, which read the containers'
// geometry and would lag behind in another order. The second viewer's place is derived from the
// main one.
void LayoutMode::setViewerRect(int instrument, const ViewRect& r)
{
    if (instrument < 0 || !shown_[instrument])
        return;
    layout_.viewers[instrument] = r;
    InstrumentFrame& frame = window_.frame(instrument);
    frame.placeMain(r);
    if (copyShown_[instrument])
        frame.placeCopy(copyViewerRect(r, window_.config().window.width));
    updateOverlay(instrument);
    setStatus(QString());  // a saved or failed message is no longer true
}

// layout_ keeps the zoom as the file writes it; the camera gets the focal length derived from it.
void LayoutMode::setZoom(int instrument, double zoom)
{
    if (instrument < 0 || !shown_[instrument])
        return;
    layout_.zoom[instrument] = zoom;
    // The camera's change redraws both viewers of the instrument.
    window_.frame(instrument).instrument().camera().setFocalLength(focalLengthFor(zoom));
    updateOverlay(instrument);
    setStatus(QString());
}

void LayoutMode::moveWindow(int left, int top)
{
    layout_.windowLeft = left;
    layout_.windowTop = top;
    window_.move(left, top);
    setStatus(QString());
}

// Places every shown instrument again, but sets only the zooms that differ, which spares the
// others a redraw. It also clears the status, since each setter does.
void LayoutMode::applyAll(const PanelLayout& l)
{
    for (int i = 0; i < kInstrumentCount; ++i) {
        if (!shown_[i])
            continue;
        setViewerRect(i, l.viewers[i]);
        if (layout_.zoom[i] != l.zoom[i])
            setZoom(i, l.zoom[i]);
    }
    moveWindow(l.windowLeft, l.windowTop);
}

// The banner is made and raised after the outlines so that it lies above them. It gets its text
// before it is shown, and with it its size and place.
void LayoutMode::showOverlays()
{
    for (int i = 0; i < kInstrumentCount; ++i)
        if (shown_[i])
            window_.frame(i).showOutlines(copyShown_[i], i == selected_);
    banner_ = new QLabel(&window_);
    makeNativeOverlay(banner_);
    banner_->setFont(layoutOverlayFont(false));
    banner_->setAutoFillBackground(true);
    QPalette pal = banner_->palette();
    pal.setColor(QPalette::Window, QColor(20, 20, 20));
    pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
    banner_->setPalette(pal);
    banner_->setContentsMargins(6, 4, 6, 4);
    updateBanner();
    banner_->show();
    banner_->raise();
}

void LayoutMode::hideOverlays()
{
    // Covers hidden instruments too, which is harmless because hideOutlines accepts missing
    // outlines.
    for (int i = 0; i < kInstrumentCount; ++i)
        window_.frame(i).hideOutlines();
    delete banner_;
    banner_ = nullptr;
}

void LayoutMode::updateOverlay(int instrument)
{
    if (!active_ || instrument < 0)
        return;
    window_.frame(instrument).updateOutlines(instrument == selected_);
}

// An empty text removes the status line from the banner.
void LayoutMode::setStatus(const QString& text)
{
    status_ = text;
    updateBanner();
}

void LayoutMode::updateBanner()
{
    // Selection and setters call this at times when the mode is off and there is no banner.
    if (!banner_)
        return;
    QString text =
        QStringLiteral("AJUSTAR POSICIONES (Ctrl+E)\n"
                       "Arrastrar: mover   esquina inferior derecha: tamaño   rueda o +/-: zoom 5 %\n"
                       "Tab: siguiente   flechas: 1 px (Mayús: 10)   Ctrl+flechas: tamaño\n"
                       "Arrastrar el fondo: mover la ventana   Ctrl+S: guardar   Esc: volver a lo guardado y salir\n"
                       "MAIN: POSX %1  POSY %2")
            .arg(layout_.windowLeft)
            .arg(layout_.windowTop);
    if (selected_ >= 0) {
        const ViewRect& r = layout_.viewers[selected_];
        text += QStringLiteral("\n%1: LEFT %2  TOP %3  WIDTH %4  HEIGHT %5  ZOOM %6")
                    .arg(QString::fromLatin1(window_.config().instruments[selected_].code))
                    .arg(r.left)
                    .arg(r.top)
                    .arg(r.width)
                    .arg(r.height)
                    .arg(QString::fromStdString(formatIniFloat(layout_.zoom[selected_], decimalSeparator_)));
    }
    if (!status_.isEmpty())
        text += QLatin1Char('\n') + status_;
    banner_->setText(text);
    banner_->adjustSize();
    // Sits 4 pixels above the bottom edge: a banner 120 high in a window of 600 starts at 476. One
    // taller than the window starts at 0, so its first lines stay visible.
    banner_->move(4, std::max(0, window_.height() - banner_->height() - 4));
}
