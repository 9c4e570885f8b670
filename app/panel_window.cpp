#include "app/panel_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "app/decimal_separator.h"
#include "app/instrument_frame.h"
#include "app/layout_mode.h"
#include "app/native_background.h"
#include "app/panel_lighting.h"
#include "instruments/instrument_set.h"
#include "common/event_log.h"
#include "iocp/line_client.h"
#include "iocp/session.h"
#include "common/asset_dir.h"
#include "scene/gl/bitmap_font.h"
#include "scene/gl/viewer.h"

PanelWindow::PanelWindow(const std::string& iniPath, QWidget* parent) : QWidget(parent)
{
    createComponents();
    applyConfiguration(iniPath);
    layout_ = std::make_unique<LayoutMode>(*this, iniPath);
    lighting_ = std::make_unique<PanelLighting>(*this);
}

PanelWindow::~PanelWindow()
{
    lighting_.reset();  // may save into layout mode's target
    layout_.reset();
    // Viewers go before the scenes they show.
    for (auto& frame : frames_)
        frame.reset();
}

Instrument* PanelWindow::instrument(int i) const { return instruments_->instrument(i); }
scene::Viewer* PanelWindow::mainViewer(int instrument) const { return frames_[instrument]->mainViewer(); }
scene::Viewer* PanelWindow::copyViewer(int instrument) const { return frames_[instrument]->copyViewer(); }
QWidget* PanelWindow::mainContainer(int instrument) const { return frames_[instrument]->mainContainer(); }
QWidget* PanelWindow::copyContainer(int instrument) const { return frames_[instrument]->copyContainer(); }

bool PanelWindow::viewerEnabled(int instrument) const { return instruments_->enabled(instrument); }
std::int32_t PanelWindow::dimmerVariable() const { return session_->dimmerVariable(); }

void PanelWindow::createComponents()
{
    setWindowTitle(QStringLiteral("Panel Principal Corvel"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    // The default window until applyConfiguration places it (config_ holds
    // every key's default until then); 204, 103 is where it lies meanwhile.
    resize(config_.window.width, config_.window.height);
    move(204, 103);

    // Scenes, materials and fonts of every instrument.
    materials_ = std::make_unique<scene::MaterialLibrary>(findAssetDir());
    InstrumentAssets assets{*materials_, fonts_.source()};
    instruments_ = std::make_unique<InstrumentSet>(assets);
    // The glyphs of every font, now rather than at the first frames: the
    // OpenGL driver meanwhile loads on a thread of its own
    // (Viewer::prepareDriverEnvironment), as the pictures' smaller levels
    // were made while they were decoded.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double pixelRatio = screen ? screen->devicePixelRatio() : 1.0;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        scene::sharpGlyphAtlas(fonts_[i].name, fonts_[i].pixelHeight, pixelRatio);

    createViewersAndButton();

    // Popup menu: "Cerrar", then "Conectar" with its short-cut, which works
    // whenever the window has the keyboard focus.
    menu_ = new QMenu(this);
    closeAction_ = menu_->addAction(QStringLiteral("Cerrar"));
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);
    connectAction_ = menu_->addAction(QStringLiteral("Conectar"));
    connectAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connectAction_->setShortcutContext(Qt::WindowShortcut);
    connect(connectAction_, &QAction::triggered, this, [this] { connectButton_->click(); });
    addAction(connectAction_);

    // Timers: keep-alive from start; the render tick once the session runs.
    keepAliveTimer_ = new QTimer(this);
    keepAliveTimer_->setInterval(30000);
    connect(keepAliveTimer_, &QTimer::timeout, this, [this] { runGuarded([this] { sendKeepAlive(); }); });
    keepAliveTimer_->start();
    renderTimer_ = new QTimer(this);
    renderTimer_->setInterval(config_.renderInterval);
    connect(renderTimer_, &QTimer::timeout, this, [this] { runGuarded([this] { renderTick(); }); });

    client_ = std::make_unique<LineClient>();
}

void PanelWindow::createViewersAndButton()
{
    for (int i = 0; i < kInstrumentCount; ++i)
        frames_[i] = std::make_unique<InstrumentFrame>(*this, *instrument(i), instrumentRow(i));

    // Controls in stacking order, each above the ones before.
    for (const ViewerPlace& place : stackingOrder()) {
        scene::Viewer* viewer = frames_[place.instrument]->makeViewer(place.copy);
#ifdef PANEL_TRACE
        installTrace(viewer);
#endif
        stackingOrder_.push_back(viewer);
        if (stackingOrder_.size() == 1)
            createConnectButton();
    }

    // An instrument that shows intermediate positions within one tick has its
    // main viewer draw each of them at once, those the screen would show
    // within one refresh of each other excepted (Viewer::refreshStep).
    for (auto& frame : frames_)
        frame->instrument().setDrawNow([f = frame.get()] { f->mainViewer()->refreshStep(); });
}

void PanelWindow::createConnectButton()
{
    // Just above the lowest viewer, below every other one.
    connectButton_ = new QPushButton(QStringLiteral("Conectar"), this);
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        connectButton_->setFont(f);
    }
    connectButton_->setGeometry(11, 8, 75, 25);
    // Native viewer windows lie above every plain widget: a native window of
    // its own puts the button between the lowest viewer and the later ones.
    // Its siblings (the viewers' containers) must stay plain widgets: made
    // native, an empty container window would cover its viewer.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    connectButton_->setAttribute(Qt::WA_NativeWindow);
    connectButton_->raise();
    stackingOrder_.push_back(nullptr);  // the button's place among the viewers
    connect(connectButton_, &QPushButton::clicked, this, &PanelWindow::onConnect);
}

void PanelWindow::applyConfiguration(const std::string& iniPath)
{
    config_ = readPanelConfig(IniFile::load(iniPath), systemDecimalSeparator());
    // Sizes the display cannot draw would bring the panel down: keep them
    // within its limits, and say so.
    const QSize viewerMax = scene::Viewer::maxSize();
    DrawLimits limits;
    limits.viewerWidth = viewerMax.width();
    limits.viewerHeight = viewerMax.height();
    const std::string limited = limitPanelConfig(config_, limits);
    if (!limited.empty())
        logEvent(limited);
    for (const std::string& line : describePanelConfig(config_))
        logEvent(line);

    renderTimer_->setInterval(config_.renderInterval > 0 ? config_.renderInterval : 0);
    client_->setHost(config_.host);
    client_->setPort(config_.port);
    setGeometry(config_.window.left, config_.window.top, config_.window.width, config_.window.height);

    std::array<bool, kInstrumentCount> shown{};
    for (int i = 0; i < kInstrumentCount; ++i) {
        const InstrumentConfig& ic = config_.instruments[i];
        InstrumentFrame& frame = *frames_[i];
        frame.instrument().camera().setFocalLength(ic.focalLength);
        frame.mainContainer()->setVisible(ic.shown);
        instruments_->setEnabled(i, ic.shown);
        frame.placeMain(ic.main);
        if (frame.copyContainer()) {
            frame.copyContainer()->setVisible(ic.copyShown);
            if (ic.copyShown)
                frame.placeCopy(ic.copy);
        }
        if (ic.removeShadows)
            frame.instrument().removeShadows();
        frame.mainViewer()->refresh();
        shown[i] = ic.shown;
    }
    registrationLine_ = registrationLineWithDimmer(registrationLineFor(shown), config_.lighting.dimmerVariable);

    SessionHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    hooks.enableRenderTimer = [this] { startRenderTimer(); };
    hooks.disableRenderTimer = [this] { renderTimer_->stop(); };
    hooks.registrationLine = registrationLine_;
    hooks.dimmerVariable = config_.lighting.dimmerVariable;
    hooks.waitForEvents = waitForEvents;
    session_ = std::make_unique<Session>(*client_, state_, hooks);
    if (config_.connectAtStart)
        connectWhenShown();
}

void PanelWindow::startRenderTimer()
{
    // An interval not above 0 means the render timer never fires.
    if (renderTimer_->interval() > 0 && !renderTimer_->isActive())
        renderTimer_->start();
}

bool PanelWindow::sessionRunning() const { return session_ && session_->running(); }

void PanelWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        paintAfterFirstFrames();
    }
    QTimer::singleShot(0, this, [this] { finishShowing(); });
}

// On X11 the window's own picture (its black and the button) is painted once
// every shown viewer has drawn its first frame, a second after the first show
// at the latest: the X server's first copy of an image the size of the window
// takes tens of milliseconds, which would otherwise come before the
// instruments. The X server keeps the window black meanwhile. On Wayland the
// window shows nothing before its first picture, so it is painted at once.
void PanelWindow::paintAfterFirstFrames()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        return;
    setNativeBackgroundBlack(*this);
    setUpdatesEnabled(false);
    auto* wait = new QTimer(this);
    wait->setInterval(20);
    QElapsedTimer shown;
    shown.start();
    connect(wait, &QTimer::timeout, this, [this, wait, shown] {
        if (!shownViewersHaveDrawn() && shown.elapsed() < 1000)
            return;
        wait->stop();
        wait->deleteLater();
        setUpdatesEnabled(true);
    });
    wait->start();
}

bool PanelWindow::shownViewersHaveDrawn() const
{
    for (const auto& frame : frames_) {
        if (!frame->mainContainer()->isHidden() && frame->mainViewer()->drawCount() == 0)
            return false;
        if (frame->copyContainer() && !frame->copyContainer()->isHidden() && frame->copyViewer()->drawCount() == 0)
            return false;
    }
    return true;
}

void PanelWindow::finishShowing()
{
    restack();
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
    // Pending events first, then the lowest viewer, the window's first
    // control, draws at once if it is shown.
    QCoreApplication::processEvents();
    const ViewerPlace lowest = stackingOrder().front();
    const InstrumentFrame& frame = *frames_[lowest.instrument];
    if (!(lowest.copy ? frame.copyContainer() : frame.mainContainer())->isHidden())
        (lowest.copy ? frame.copyViewer() : frame.mainViewer())->refresh();
    // Connecting at start: from the event loop, as the button's click does
    // (the session runs until the panel closes).
    if (connectWhenShown_) {
        connectWhenShown_ = false;
        QTimer::singleShot(0, this, [this] { onConnect(); });
    }
}

void PanelWindow::restack()
{
    // The native windows exist once the panel is shown; the window system
    // stacks them in the order they were made, not in the table's.
    for (scene::Viewer* viewer : stackingOrder_) {
        if (viewer)
            viewer->raise();
        else if (QWindow* button = connectButton_->windowHandle())
            button->raise();
    }
}

void PanelWindow::closeEvent(QCloseEvent* e)
{
    // Stops the session (closing flag, render timer, end line); never refuses
    // the close.
    if (session_)
        session_->close();
    renderTimer_->stop();
    lighting_->savePending();
    e->accept();
}

void PanelWindow::contextMenuEvent(QContextMenuEvent* e) { menu_->popup(e->globalPos()); }

void PanelWindow::onConnect()
{
    if (session_)
        session_->run();
}

void PanelWindow::sendKeepAlive()
{
    if (session_)
        session_->keepAlive();
}

void PanelWindow::runGuarded(const std::function<void()>& handler)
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
void PanelWindow::installTrace(scene::Viewer* viewer)
{
    viewer->setFrameCallback([this, viewer] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const InstrumentSet::TracedValues last = instruments_->tracedValues();
        std::fprintf(stderr, "trace frame %s %lld airspeed=%d altitude=%d heading=%d seconds=%d\n",
                     viewer->objectName().toLatin1().constData(), (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec,
                     last.airspeed, last.altitude, last.heading, last.seconds);
    });
}
#endif

void PanelWindow::renderTick()
{
    lighting_->tick(state_);
    instruments_->tick(state_);
}
