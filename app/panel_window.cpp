#include "app/panel_window.h"
#include "app/layout_mode.h"

#include <QApplication>
#include <QWindow>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "instruments/instrument_set.h"
#include "instruments/standard/altimeter.h"
#include "iocp/event_log.h"
#include "iocp/line_client.h"
#include "iocp/session.h"
#include "scene/gl/asset_dir.h"
#include "scene/gl/viewer.h"

namespace {

// Buffer settings of the main viewers and of the second viewers.
const scene::ViewerSettings& mainSettings(int instrument) { return instrumentDesign(instrument).mainViewer; }
const scene::ViewerSettings& copySettings(int instrument) { return instrumentDesign(instrument).copyViewer; }

}  // namespace

PanelPrincipal::PanelPrincipal(const std::string& iniPath, QWidget* parent) : QWidget(parent)
{
    createDesign();
    FormCreate(iniPath);
    layout_ = std::make_unique<LayoutMode>(*this, iniPath);
}

PanelPrincipal::~PanelPrincipal()
{
    layout_.reset();
    // Viewers go before the scenes they show.
    for (auto* box : copyBoxes_)
        delete box;
    for (auto* box : mainBoxes_)
        delete box;
}

Instrument* PanelPrincipal::instrument(int i) const { return instruments_->instrument(i); }

bool PanelPrincipal::viewerEnabled(int instrument) const { return instruments_->enabled(instrument); }

const scene::BitmapFont* PanelPrincipal::font(const std::string& name, const std::string& typeface, int pixelHeight)
{
    for (const auto& f : fonts_)
        if (f.name == typeface && f.pixelHeight == pixelHeight)
            return &f;
    (void)name;
    scene::BitmapFont f;
    f.name = typeface;
    f.pixelHeight = pixelHeight;
    f.serial = fonts_.size() + 1;
    fonts_.push_back(f);
    return &fonts_.back();
}

void PanelPrincipal::createDesign()
{
    setWindowTitle(QStringLiteral("Panel Principal Corvel"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(1634, 899);
    move(204, 103);

    // Scenes, materials and fonts of every instrument.
    materials_ = std::make_unique<scene::MaterialLibrary>(scene::findAssetDir());
    InstrumentAssets assets{*materials_, [this](const std::string& n, const std::string& t, int h) {
                                return font(n, t, h);
                            }};
    instruments_ = std::make_unique<InstrumentSet>(assets, state_);

    auto makeViewer = [this](int i, const scene::ViewerSettings& settings, scene::Viewer*& viewer, QWidget*& box) {
        Instrument* inst = instrument(i);
        viewer = new scene::Viewer(inst->scene(), inst->camera(), settings);
        const bool copy = &viewer == &copies_[i];
        viewer->setObjectName(QStringLiteral("Visor%1%2").arg(QString::fromLatin1(instrumentDesign(i).code), copy ? "2" : ""));
#ifdef PANEL_TRACE
        installTrace(viewer);
#endif
        // Native viewer windows let mouse and keys through to the panel window,
        // so a right click anywhere opens the menu and Ctrl+C always works.
        viewer->setFlag(Qt::WindowTransparentForInput, true);
        viewer->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        box = QWidget::createWindowContainer(viewer, this);
        box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        box->setFocusPolicy(Qt::NoFocus);
        box->raise();  // each later control lies above the earlier ones
        stackingOrder_.push_back(viewer);
    };

    // Controls in stacking order, with the stored geometry of the design.
    makeViewer(kIAS, mainSettings(kIAS), viewers_[kIAS], mainBoxes_[kIAS]);
    BtnConectar = new QPushButton(QStringLiteral("Conectar"), this);
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        BtnConectar->setFont(f);
    }
    BtnConectar->setGeometry(11, 8, 75, 25);
    // Native viewer windows lie above every plain widget: a native window of
    // its own puts the button between VisorIAS and the later viewers. Its
    // siblings (the viewers' containers) must stay plain widgets: made native,
    // an empty container window would cover its viewer.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    BtnConectar->setAttribute(Qt::WA_NativeWindow);
    BtnConectar->raise();
    stackingOrder_.push_back(nullptr);  // the button's place among the viewers
    connect(BtnConectar, &QPushButton::clicked, this, &PanelPrincipal::BtnConectarClick);
    makeViewer(kALT, mainSettings(kALT), viewers_[kALT], mainBoxes_[kALT]);
    makeViewer(kVSI, mainSettings(kVSI), viewers_[kVSI], mainBoxes_[kVSI]);
    makeViewer(kRMI, mainSettings(kRMI), viewers_[kRMI], mainBoxes_[kRMI]);
    makeViewer(kEADI, mainSettings(kEADI), viewers_[kEADI], mainBoxes_[kEADI]);
    makeViewer(kEHSI, mainSettings(kEHSI), viewers_[kEHSI], mainBoxes_[kEHSI]);
    makeViewer(kTAS, mainSettings(kTAS), viewers_[kTAS], mainBoxes_[kTAS]);
    for (int i : {kIAS, kVSI, kRMI, kALT, kEADI, kEHSI})
        makeViewer(i, copySettings(i), copies_[i], copyBoxes_[i]);
    makeViewer(kCLK, mainSettings(kCLK), viewers_[kCLK], mainBoxes_[kCLK]);
    makeViewer(kCLK, copySettings(kCLK), copies_[kCLK], copyBoxes_[kCLK]);

    for (int i = 0; i < kInstrumentCount; ++i) {
        const ViewRect r = DefaultViewerRect(i);
        mainBoxes_[i]->setGeometry(r.left, r.top, r.width, r.height);
        if (copyBoxes_[i])
            copyBoxes_[i]->hide();
    }

    // The altimeter's drums repaint its main viewer at once after every step.
    instruments_->altimeter().refreshMain = [this] { viewers_[kALT]->refresh(); };

    // Popup menu: "Cerrar", then "Conectar" with its short-cut, which works
    // whenever the window has the keyboard focus.
    Menu = new QMenu(this);
    Cerrar1 = Menu->addAction(QStringLiteral("Cerrar"));
    connect(Cerrar1, &QAction::triggered, this, &QWidget::close);
    Conectar1 = Menu->addAction(QStringLiteral("Conectar"));
    Conectar1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Conectar1->setShortcutContext(Qt::WindowShortcut);
    connect(Conectar1, &QAction::triggered, this, [this] { BtnConectar->click(); });
    addAction(Conectar1);

    // Timers: keep-alive from start; the render tick once the session runs.
    Vivo = new QTimer(this);
    Vivo->setInterval(30000);
    connect(Vivo, &QTimer::timeout, this, [this] { runGuarded([this] { VivoTimer(); }); });
    Vivo->start();
    FPS = new QTimer(this);
    FPS->setInterval(50);
    connect(FPS, &QTimer::timeout, this, [this] { runGuarded([this] { FPSTimer(); }); });

    TCPClient = std::make_unique<LineClient>();
}

void PanelPrincipal::FormCreate(const std::string& iniPath)
{
    const char sep = QLocale::system().decimalPoint().isEmpty()
                         ? '.'
                         : char(QLocale::system().decimalPoint().at(0).toLatin1());
    config_ = ReadPanelConfig(IniFile::load(iniPath), sep == 0 ? '.' : sep);
    // Sizes the display cannot draw would bring the panel down: keep them
    // within its limits, and say so.
    const QSize viewerMax = scene::Viewer::maxSize();
    DrawLimits limits;
    limits.viewerWidth = viewerMax.width();
    limits.viewerHeight = viewerMax.height();
    const std::string limited = LimitPanelConfig(config_, limits);
    if (!limited.empty())
        logEvent(limited);
    for (const std::string& line : DescribePanelConfig(config_))
        logEvent(line);

    FPS->setInterval(config_.renderInterval > 0 ? config_.renderInterval : 0);
    TCPClient->setHost(config_.host);
    TCPClient->setPort(config_.port);
    setGeometry(config_.window.left, config_.window.top, config_.window.width, config_.window.height);

    std::array<bool, kInstrumentCount> shown{};
    for (int i = 0; i < kInstrumentCount; ++i) {
        const InstrumentConfig& ic = config_.instruments[i];
        Instrument* inst = instrument(i);
        inst->camera().setFocalLength(ic.focalLength);
        mainBoxes_[i]->setVisible(ic.shown);
        instruments_->setEnabled(i, ic.shown);
        mainBoxes_[i]->setGeometry(ic.main.left, ic.main.top, ic.main.width, ic.main.height);
        if (copyBoxes_[i]) {
            copyBoxes_[i]->setVisible(ic.copyShown);
            if (ic.copyShown)
                copyBoxes_[i]->setGeometry(ic.copy.left, ic.copy.top, ic.copy.width, ic.copy.height);
        }
        if (ic.removeShadows)
            inst->removeShadows();
        viewers_[i]->refresh();
        shown[i] = ic.shown;
    }
    FSubscription = subscriptionFor(shown);

    SessionHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    hooks.enableRenderTimer = [this] { startRenderTimer(); };
    hooks.disableRenderTimer = [this] { FPS->stop(); };
    hooks.subscription = FSubscription;
    session_ = std::make_unique<Session>(*TCPClient, state_, hooks);
}

void PanelPrincipal::startRenderTimer()
{
    // An interval not above 0 means the render timer never fires.
    if (FPS->interval() > 0 && !FPS->isActive())
        FPS->start();
}

bool PanelPrincipal::sessionRunning() const { return session_ && session_->running(); }

void PanelPrincipal::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void PanelPrincipal::FormShow()
{
    stackAsDesigned();
    if (!drawingPathTold_) {
        drawingPathTold_ = true;
        const scene::DrawingPath path = scene::Viewer::drawingPath();
        if (!path.context) {
            logEvent("drawing: no OpenGL context, the instruments stay empty");
        } else {
            logEvent("viewers draw with " + path.renderer + " into " + path.surfaces + "; multisampling " +
                     (path.multisampling ? "on" : "off") + " (" + path.multisamplingWhy + ")");
        }
    }
    QCoreApplication::processEvents();
    if (instruments_->enabled(kIAS))
        viewers_[kIAS]->refresh();
}

void PanelPrincipal::stackAsDesigned()
{
    // The native windows exist once the panel is shown; the window system
    // stacks them in the order they were made, not in the design's.
    for (scene::Viewer* viewer : stackingOrder_) {
        if (viewer)
            viewer->raise();
        else if (QWindow* button = BtnConectar->windowHandle())
            button->raise();
    }
}

void PanelPrincipal::closeEvent(QCloseEvent* e)
{
    // Stops the session (closing flag, render timer, end line); never refuses
    // the close.
    if (session_)
        session_->close();
    FPS->stop();
    e->accept();
}

void PanelPrincipal::contextMenuEvent(QContextMenuEvent* e)
{
    Menu->popup(e->globalPos());
}

void PanelPrincipal::BtnConectarClick()
{
    if (session_)
        session_->run();
}

void PanelPrincipal::VivoTimer()
{
    if (session_)
        session_->keepAlive();
}

void PanelPrincipal::runGuarded(const std::function<void()>& handler)
{
    // An error that escapes a timer handler is shown in a message box; the rest
    // of that expiry's work is skipped and the timer keeps running.
    try {
        handler();
    } catch (const std::exception& ex) {
        if (reportingError_)
            return;
        reportingError_ = true;
        QMessageBox::critical(this, QStringLiteral("Panel Corvel"), QString::fromLocal8Bit(ex.what()));
        reportingError_ = false;
    }
}

#ifdef PANEL_TRACE
// Measurement build only: one line on standard error per finished frame, with
// the monotonic time and the values last applied, so that benchmarks can tell
// start-up time, redraw rates and the delay from a value's arrival to its frame.
void PanelPrincipal::installTrace(scene::Viewer* viewer)
{
    viewer->setFrameCallback([this, viewer] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::fprintf(stderr, "trace frame %s %lld ias=%d alt=%d hdg=%d sec=%d\n",
                     viewer->objectName().toLatin1().constData(),
                     (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec, state_.FLastAirspeed,
                     state_.FLastAltitude, state_.FLastHeading, state_.FLastSeconds);
    });
}
#endif

void PanelPrincipal::FPSTimer()
{
    instruments_->tick(state_);
}
