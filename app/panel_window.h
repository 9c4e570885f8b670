// The main window: sixteen viewers, the "Conectar" button, the popup menu, the
// keep-alive and render timers, and the render tick that moves the instruments.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "instruments/attitude/deviation.h"
#include "iocp/panel_state.h"
#include "scene/font_set.h"

namespace scene {
class Viewer;
class MaterialLibrary;
}  // namespace scene
class Instrument;
class ClockInstrument;
class AirspeedInstrument;
class AltimeterInstrument;
class VsiInstrument;
class TasInstrument;
class RmiInstrument;
class EhsiInstrument;
class EadiInstrument;
class LineClient;
class Session;
class LayoutMode;

class PanelPrincipal : public QWidget {
    Q_OBJECT
public:
    // Creates every component of the design, then runs FormCreate with the
    // configuration file at iniPath.
    explicit PanelPrincipal(const std::string& iniPath, QWidget* parent = nullptr);
    ~PanelPrincipal() override;

    // Read-only views for tests and tools.
    const PanelState& state() const { return state_; }
    PanelState& mutableState() { return state_; }
    const PanelConfig& config() const { return config_; }
    const std::string& subscription() const { return FSubscription; }
    scene::Viewer* mainViewer(int instrument) const { return viewers_[instrument]; }
    scene::Viewer* copyViewer(int instrument) const { return copies_[instrument]; }
    QWidget* mainContainer(int instrument) const { return mainBoxes_[instrument]; }
    QWidget* copyContainer(int instrument) const { return copyBoxes_[instrument]; }
    bool viewerEnabled(int instrument) const { return enabled_[instrument]; }
    Instrument* instrument(int i) const;
    QPushButton* connectButton() const { return BtnConectar; }
    QMenu* popupMenu() const { return Menu; }
    QTimer* renderTimer() const { return FPS; }
    bool sessionRunning() const;
    // Moving and sizing the instruments with the mouse (Ctrl+E).
    LayoutMode* layoutMode() const { return layout_.get(); }

    // The render tick (also callable directly by tests).
    void FPSTimer();

public slots:
    void BtnConectarClick();
    void VivoTimer();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void createDesign();
    void FormCreate(const std::string& iniPath);
    void FormShow();
    void stackAsDesigned();
    void startRenderTimer();
    void runGuarded(const std::function<void()>& handler);
#ifdef PANEL_TRACE
    void installTrace(scene::Viewer* viewer);
#endif

    PanelState state_;
    PanelConfig config_;
    std::string FSubscription;

    std::unique_ptr<scene::MaterialLibrary> materials_;
    scene::FontSet fonts_;

    std::unique_ptr<ClockInstrument> clock_;
    std::unique_ptr<AirspeedInstrument> ias_;
    std::unique_ptr<AltimeterInstrument> alt_;
    std::unique_ptr<VsiInstrument> vsi_;
    std::unique_ptr<TasInstrument> tas_;
    std::unique_ptr<RmiInstrument> rmi_;
    std::unique_ptr<EhsiInstrument> ehsi_;
    std::unique_ptr<EadiInstrument> eadi_;
    DeviationTargets deviationTargets_{};

    std::array<scene::Viewer*, kInstrumentCount> viewers_{};
    std::array<scene::Viewer*, kInstrumentCount> copies_{};
    std::array<QWidget*, kInstrumentCount> mainBoxes_{};
    std::array<QWidget*, kInstrumentCount> copyBoxes_{};
    std::array<bool, kInstrumentCount> enabled_{};

    QPushButton* BtnConectar = nullptr;
    QMenu* Menu = nullptr;
    QAction* Cerrar1 = nullptr;
    QAction* Conectar1 = nullptr;
    QTimer* Vivo = nullptr;
    QTimer* FPS = nullptr;

    std::unique_ptr<LineClient> TCPClient;
    std::unique_ptr<Session> session_;
    bool reportingError_ = false;
    std::unique_ptr<LayoutMode> layout_;
    bool drawingPathTold_ = false;
    // Viewers in the design's stacking order, bottom first; null: the button.
    std::vector<scene::Viewer*> stackingOrder_;
};
