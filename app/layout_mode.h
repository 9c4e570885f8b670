// Layout mode of the panel window: the user moves and sizes the instruments
// with the mouse and the keys to fit them behind the cut-outs of a cockpit, and
// saves their places into the INI file. Outside layout mode it does nothing:
// it watches no event and shows nothing.
//
// In layout mode (Ctrl+E, or the menu item "Ajustar posiciones"):
//   - every shown main viewer has an outline with its instrument code, a copy a
//     grey one; the selected viewer's outline is brighter and shows its numbers;
//   - left drag in a viewer moves it, from its lower-right corner resizes it;
//     a click or Tab / Shift+Tab selects; arrows move by 1 px (Shift: 10),
//     Ctrl+arrows resize; the wheel or +/- change the zoom by 5 %;
//   - a second viewer follows its main viewer (its left is the main viewer's
//     plus half the window's width, rounded toward zero);
//   - left drag on the background moves the window;
//   - Ctrl+S saves; Esc puts back the layout of the last save and leaves.
// The instruments keep drawing and the session keeps running throughout.
//
// This class holds the selection and the commands; each instrument's viewers
// and outlines are its InstrumentFrame's (instrument_frame.h), and the
// outlines paint themselves (layout_outline.h).
#pragma once

#include <QObject>
#include <QPoint>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/ini_location.h"
#include "app/layout.h"

class PanelWindow;
class QAction;
class QLabel;
class QWidget;

class LayoutMode : public QObject {
    Q_OBJECT
public:
    // Adds its menu item (after the window's own items) and Ctrl+E to the window.
    LayoutMode(PanelWindow& window, std::string iniPath);
    ~LayoutMode() override;

    bool active() const { return active_; }
    // Enters or leaves; leaving keeps the layout that is in the window.
    void setActive(bool on);
    // Puts back the layout of the last save and leaves.
    void cancel();
    // Writes what changed since the last save into the save target; an empty
    // text on success, otherwise the message that was shown.
    std::string save();
    // Where saves go: the file read at start (iniPath) unless set here.
    void setSaveTarget(IniSaveTarget target) { saveTarget_ = std::move(target); }
    const IniSaveTarget& saveTarget() const { return saveTarget_; }
    // Writes changes into the save target, or into its fallback, which is then
    // the target and is told on standard error (saveIniChangesOrFallBack). An
    // empty text on success, otherwise why not. Layout mode's saves and the
    // brightness keys' go this way.
    std::string writeToSaveTarget(const std::vector<IniChange>& changes);

    // The instrument whose viewer the keys act on (-1 when none is shown).
    int selected() const { return selected_; }
    void select(int instrument);
    const PanelLayout& layout() const { return layout_; }
    const PanelLayout& savedLayout() const { return saved_; }
    QAction* action() const { return action_; }
    // The help and status line shown in layout mode (nullptr outside it).
    QLabel* banner() const { return banner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Move, Resize, Window, Nothing };

    bool handleMouse(QWidget* receiver, QEvent* event);
    bool handleKey(QEvent* event);
    int viewerAt(QPoint windowPos, bool& copy) const;
    bool inResizeCorner(int instrument, QPoint windowPos) const;
    void showCursorFor(QPoint windowPos);
    void cycleSelection(int direction);
    void setViewerRect(int instrument, const ViewRect& r);
    void setZoom(int instrument, double zoom);
    void moveWindow(int left, int top);
    void applyAll(const PanelLayout& l);
    void showOverlays();
    void hideOverlays();
    void updateOverlay(int instrument);
    void updateBanner();
    void setStatus(const QString& text);

    PanelWindow& window_;
    IniSaveTarget saveTarget_;
    char decimalSeparator_ = '.';
    QAction* action_ = nullptr;
    bool active_ = false;

    PanelLayout layout_;  // in the window now
    PanelLayout saved_;   // as the file holds it (read at start, or saved since)
    std::array<bool, kInstrumentCount> shown_{};
    std::array<bool, kInstrumentCount> copyShown_{};
    int selected_ = -1;

    QLabel* banner_ = nullptr;
    QString status_;
    std::vector<std::pair<QWidget*, bool>> tracked_;  // mouse tracking before layout mode

    Drag drag_ = Drag::None;
    QPoint dragStartGlobal_;
    ViewRect dragStartRect_;
    QPoint dragStartWindow_;
    int wheelRemainder_ = 0;
};
