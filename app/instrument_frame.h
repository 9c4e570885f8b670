// One instrument in the panel window: its main viewer and, when its row has
// one, its second viewer, each in a container widget of the window; in layout
// mode also their outlines. Both viewers show the instrument's one scene
// through its one camera.
#pragma once

#include <QRect>

#include "instruments/instrument_table.h"

class QWidget;
class Instrument;
class LayoutOutline;
namespace scene {
class Viewer;
}

class InstrumentFrame {
public:
    // No viewer yet: the window makes them in its stacking order.
    InstrumentFrame(QWidget& window, Instrument& instrument, const InstrumentRow& row);
    ~InstrumentFrame();
    InstrumentFrame(const InstrumentFrame&) = delete;
    InstrumentFrame& operator=(const InstrumentFrame&) = delete;

    // Makes the main viewer ("Visor<code>") or the second one ("Visor<code>2")
    // in a container of the window, at the row's default place (a second
    // viewer hidden), above every control made so far. Mouse and keys go
    // through the viewer to the window.
    scene::Viewer* makeViewer(bool copy);

    Instrument& instrument() const { return instrument_; }
    const InstrumentRow& row() const { return row_; }
    scene::Viewer* mainViewer() const { return mainViewer_; }
    scene::Viewer* copyViewer() const { return copyViewer_; }
    QWidget* mainContainer() const { return mainBox_; }
    QWidget* copyContainer() const { return copyBox_; }

    void placeMain(const ViewRect& r);
    void placeCopy(const ViewRect& r);

    // Layout mode: outlines over the main viewer and, when copyShown, over the
    // second one, above every viewer; each covers the visible part of its
    // viewer in the window.
    void showOutlines(bool copyShown, bool selected);
    void updateOutlines(bool selected);
    void hideOutlines();

private:
    QWidget& window_;
    Instrument& instrument_;
    const InstrumentRow& row_;
    scene::Viewer* mainViewer_ = nullptr;
    scene::Viewer* copyViewer_ = nullptr;
    QWidget* mainBox_ = nullptr;
    QWidget* copyBox_ = nullptr;
    LayoutOutline* outline_ = nullptr;
    LayoutOutline* copyOutline_ = nullptr;
};
