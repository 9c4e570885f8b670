// The main window: a viewer for every instrument of the table and one for each
// second copy, the "Conectar" button, the popup menu, the keep-alive and
// render timers, and the render tick that moves the instruments.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "iocp/panel_state.h"
#include "scene/font_set.h"

namespace scene {
class Viewer;
class MaterialLibrary;
}  // namespace scene
class Instrument;
class InstrumentFrame;
class InstrumentSet;
class LineClient;
class Session;
class LayoutMode;
class PanelLighting;

class PanelWindow : public QWidget {
    Q_OBJECT
public:
    // Creates every component (viewers, button, menu, timers), then runs
    // applyConfiguration with the configuration file at iniPath.
    explicit PanelWindow(const std::string& iniPath, QWidget* parent = nullptr);
    ~PanelWindow() override;

    // The received values; tests set them through mutableState().
    const PanelState& state() const { return state_; }
    PanelState& mutableState() { return state_; }
    // The instruments with their last-applied values, and the IOCP variable
    // of the dimmer knob the session decodes (kNoDimmerVariable: none).
    const InstrumentSet& instruments() const { return *instruments_; }
    std::int32_t dimmerVariable() const;
    const PanelConfig& config() const { return config_; }
    const std::string& registrationLine() const { return registrationLine_; }
    // Per instrument of the table (an InstrumentId): its viewers, their
    // containers, whether its step runs, the instrument itself.
    InstrumentFrame& frame(int instrument) const { return *frames_[instrument]; }
    scene::Viewer* mainViewer(int instrument) const;
    scene::Viewer* copyViewer(int instrument) const;
    QWidget* mainContainer(int instrument) const;
    QWidget* copyContainer(int instrument) const;
    bool viewerEnabled(int instrument) const;
    Instrument* instrument(int i) const;
    QPushButton* connectButton() const { return connectButton_; }
    QMenu* popupMenu() const { return menu_; }
    QTimer* renderTimer() const { return renderTimer_; }
    bool sessionRunning() const;
    // Moving and sizing the instruments with the mouse (Ctrl+E).
    LayoutMode* layoutMode() const { return layout_.get(); }
    // The viewers' brightness: the INI, Ctrl+PgUp / Ctrl+PgDn, the dimmer knob.
    PanelLighting* lighting() const { return lighting_.get(); }

    // The render tick (also callable directly by tests).
    void renderTick();

    // Connects as "Conectar" does once the window has been shown, trying
    // again until the server answers (--connect; [IOCPSERVER] CONNECT=1 asks
    // for it too).
    void connectWhenShown() { connectWhenShown_ = true; }

public slots:
    void onConnect();
    void sendKeepAlive();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void createComponents();
    void createViewersAndButton();
    void createConnectButton();
    void applyConfiguration(const std::string& iniPath);
    void finishShowing();
    void paintAfterFirstFrames();
    bool shownViewersHaveDrawn() const;
    void restack();
    void startRenderTimer();
    void runGuarded(const std::function<void()>& handler);
#ifdef PANEL_TRACE
    void installTrace(scene::Viewer* viewer);
#endif

    PanelState state_;
    PanelConfig config_;
    std::string registrationLine_;

    std::unique_ptr<scene::MaterialLibrary> materials_;
    scene::FontSet fonts_;

    std::unique_ptr<InstrumentSet> instruments_;

    std::array<std::unique_ptr<InstrumentFrame>, kInstrumentCount> frames_;

    QPushButton* connectButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* connectAction_ = nullptr;
    QTimer* keepAliveTimer_ = nullptr;
    QTimer* renderTimer_ = nullptr;

    std::unique_ptr<LineClient> client_;
    std::unique_ptr<Session> session_;
    bool reportingError_ = false;
    std::unique_ptr<LayoutMode> layout_;
    std::unique_ptr<PanelLighting> lighting_;
    bool drawingPathTold_ = false;
    bool shownOnce_ = false;
    bool connectWhenShown_ = false;
    // Viewers in the table's stacking order, lowest first; null: the button.
    std::vector<scene::Viewer*> stackingOrder_;
};
