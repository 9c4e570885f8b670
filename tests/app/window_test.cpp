// The panel window under a virtual X server.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/panel_lighting.h"
#include "app/panel_window.h"
#include "instruments/attitude/eadi.h"
#include "instruments/instrument_set.h"
#include "instruments/instrument_table.h"
#include "instruments/navigation/ehsi.h"
#include "instruments/navigation/rmi.h"
#include "iocp/decoder.h"
#include "scene/gl/viewer.h"

namespace {

std::string writeIni(const QTemporaryDir& dir, const std::string& text)
{
    std::string path = dir.filePath("panel.ini").toStdString();
    std::ofstream(path) << text;
    return path;
}

const char* kDefaultLine =
    "Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:856:790:791:792:"
    "613:1002:41:43:52:105:29:45:346:348:339:62:";

QRect rectOf(const ViewRect& r) { return QRect(r.left, r.top, r.width, r.height); }

}  // namespace

TEST(PanelWindow, DefaultsWithoutConfigurationFile)
{
    QTemporaryDir dir;
    PanelWindow w(dir.filePath("missing.ini").toStdString());
    EXPECT_EQ(w.size(), QSize(1634, 899));
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(w.registrationLine(), kDefaultLine);
    EXPECT_EQ(w.connectButton()->text(), "Conectar");
    EXPECT_EQ(w.connectButton()->geometry(), QRect(11, 8, 75, 25));
    // The window's own two items first and unchanged, then layout mode's.
    ASSERT_EQ(w.popupMenu()->actions().size(), 3);
    EXPECT_EQ(w.popupMenu()->actions()[0]->text(), "Cerrar");
    EXPECT_EQ(w.popupMenu()->actions()[1]->text(), "Conectar");
    EXPECT_EQ(w.popupMenu()->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(w.popupMenu()->actions()[2]->text(), "Ajustar posiciones");
    EXPECT_EQ(w.popupMenu()->actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(w.renderTimer()->interval(), 50);
    EXPECT_FALSE(w.renderTimer()->isActive());

    int viewers = 0;
    for (int i = 0; i <= kTAS; ++i) {
        ASSERT_NE(w.mainViewer(i), nullptr);
        ++viewers;
        EXPECT_EQ(w.mainContainer(i)->geometry(), rectOf(defaultViewerRect(i))) << i;
        EXPECT_FALSE(w.mainContainer(i)->isHidden()) << i;
        EXPECT_TRUE(w.viewerEnabled(i));
        if (i == kTAS) {
            EXPECT_EQ(w.copyViewer(i), nullptr);
        } else {
            ASSERT_NE(w.copyViewer(i), nullptr) << i;
            ++viewers;
            EXPECT_TRUE(w.copyContainer(i)->isHidden()) << i;
        }
    }
    EXPECT_EQ(viewers, 15);  // with the button, the sixteen controls of the eight instruments
}

TEST(PanelWindow, ConfigurationPlacesShowsAndRegisters)
{
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, "[MAIN]\nWIDTH=1635\nHEIGHT=900\nPOSX=10\nPOSY=20\n"
                                "[RENDER]\nTIME=0\n"
                                "[IAS]\nDUAL=1\nLEFT=100\nTOP=50\nWIDTH=200\nHEIGHT=210\n"
                                "[ALT]\nENABLED=0\nDUAL=1\n"
                                "[RMI]\nENABLED=0\n[EADI]\nENABLED=0\n"
                                "[TAS]\nENABLED=yes\n"));
    EXPECT_EQ(w.geometry(), QRect(10, 20, 1635, 900));
    EXPECT_EQ(w.mainContainer(kIAS)->geometry(), QRect(100, 50, 200, 210));
    EXPECT_FALSE(w.copyContainer(kIAS)->isHidden());
    EXPECT_EQ(w.copyContainer(kIAS)->geometry(), QRect(100 + 817, 50, 200, 210));
    EXPECT_TRUE(w.mainContainer(kALT)->isHidden());
    EXPECT_TRUE(w.copyContainer(kALT)->isHidden());
    EXPECT_FALSE(w.viewerEnabled(kALT));
    EXPECT_FALSE(w.mainContainer(kTAS)->isHidden());
    // Without the RMI and the EADI the EHSI registers 79 and the ILS values itself.
    EXPECT_EQ(w.registrationLine(),
              "Arn.Inicio:59:2:3:4:602:63:79:847:848:849:850:856:41:43:52:105:29:45:346:348:339:62:");
}

TEST(PanelWindow, HiddenInstrumentIsNotMovedByTheTick)
{
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, "[IAS]\nENABLED=0\n"));
    w.mutableState().FAirspeed = 12000;
    w.mutableState().FSeconds = 5;
    w.renderTick();
    EXPECT_EQ(w.instruments().tracedValues().airspeed, 0);
    EXPECT_EQ(w.instruments().tracedValues().seconds, 5);
}

TEST(PanelWindow, CtrlCStartsTheSessionAndRegisters)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, "[IOCPSERVER]\nPORT=" + std::to_string(server.serverPort()) + "\n"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QByteArray received;
    bool registered = false;
    int airspeedSeen = 0;
    QTcpSocket* peer = nullptr;
    // The session loop runs inside the key handler; the checks run in its pumps.
    QTimer poll;
    poll.setInterval(5);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        if (peer) {
            received += peer->readAll();
            if (!registered && received.contains("\r\n")) {
                registered = true;
                peer->write("Arn.Resp:59=12000:4=7:\r\n");
                peer->flush();
            }
        }
        if (registered && w.state().FAirspeed == 12000)
            airspeedSeen = 1;
        if (airspeedSeen || clock.elapsed() > 5000) {
            if (!airspeedSeen)
                ADD_FAILURE() << "session running: " << w.sessionRunning() << " peer: " << (peer != nullptr);
            poll.stop();
            w.close();
        }
    });
    poll.start();
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    // The click handler returns once the window has closed.
    EXPECT_TRUE(registered);
    EXPECT_EQ(received.left(received.indexOf("\r\n")).toStdString(), kDefaultLine);
    EXPECT_EQ(airspeedSeen, 1);
    EXPECT_EQ(w.state().FSeconds, 7);
    // Closing while connected sends the end line.
    if (peer) {
        peer->waitForReadyRead(500);
        received += peer->readAll();
        EXPECT_TRUE(received.endsWith("Arn.Fin:\r\n")) << received.toStdString();
    }
}

// [IOCPSERVER] CONNECT=1: the shown window connects without a key or a click,
// and keeps trying while the server is not up yet (here for its first second);
// without it, nothing connects.
TEST(PanelWindow, ConnectAtStartWaitsForTheServer)
{
    for (const bool connectAtStart : {true, false}) {
        SCOPED_TRACE(connectAtStart ? "CONNECT=1" : "CONNECT=0");
        // A port nothing listens on until a second after the window is shown.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        QTemporaryDir dir;
        PanelWindow w(writeIni(dir, "[IOCPSERVER]\nPORT=" + std::to_string(port) +
                                        "\nCONNECT=" + (connectAtStart ? "1" : "0") + "\n"));
        QElapsedTimer sinceListening;
        QTimer::singleShot(1000, [&] {
            EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port));
            sinceListening.start();
        });
        QByteArray received;
        qint64 registeredAfterMs = -1;
        QTcpSocket* peer = nullptr;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        // The session loop runs inside a timer's handler; the checks run in its pumps.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!peer && server.hasPendingConnections())
                peer = server.nextPendingConnection();
            if (peer)
                received += peer->readAll();
            if (registeredAfterMs < 0 && received.contains("\r\n"))
                registeredAfterMs = sinceListening.elapsed();
            if (registeredAfterMs >= 0 || clock.elapsed() > (connectAtStart ? 10000 : 2500)) {
                poll.stop();
                done = true;
                w.close();
            }
        });
        poll.start();
        w.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
        if (connectAtStart) {
            EXPECT_EQ(received.left(received.indexOf("\r\n")).toStdString(), kDefaultLine);
            // Attempts every 200 ms.
            EXPECT_GE(registeredAfterMs, 0);
            EXPECT_LT(registeredAfterMs, 1000);
        } else {
            EXPECT_EQ(peer, nullptr);
            EXPECT_EQ(registeredAfterMs, -1);
        }
    }
}

TEST(PanelWindow, RightClickOnAViewerOpensTheMenu)
{
    // The viewers let input through to the panel: where the window system
    // still hands a viewer the pointer (Wayland), the viewer passes it on.
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, ""));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (int i : {kIAS, kEADI}) {
        SCOPED_TRACE(i);
        scene::Viewer* viewer = w.mainViewer(i);
        ASSERT_TRUE(viewer->flags() & Qt::WindowTransparentForInput);
        QTest::mouseClick(viewer, Qt::RightButton, {}, QPoint(40, 30));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.popupMenu()->isVisible(); }, 2000));
        // The menu opens where the click was.
        const QPoint clicked = w.mapToGlobal(w.mainContainer(i)->geometry().topLeft() + QPoint(40, 30));
        EXPECT_LE((w.popupMenu()->geometry().topLeft() - clicked).manhattanLength(), 2);
        w.popupMenu()->hide();
    }
    // A left click on a viewer opens nothing.
    QTest::mouseClick(w.mainViewer(kALT), Qt::LeftButton, {}, QPoint(40, 30));
    QTest::qWait(50);
    EXPECT_FALSE(w.popupMenu()->isVisible());
}

namespace {

// The screen's pixels in the rectangle r.
QImage grabScreen(const QWidget& w, QRect r)
{
    return w.screen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Share of the pixels of two pictures of one size that clearly differ.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return -1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24;
    return double(differ) / (a.width() * a.height());
}

// The largest viewer the shared context can draw: its maximum viewport and
// renderbuffer size, and X's 32767.
QSize drawableLimit()
{
    QSize limit(32767, 32767);
    QOffscreenSurface surface;
    surface.setFormat(scene::Viewer::windowFormat());
    surface.create();
    QOpenGLContext context;
    context.setFormat(scene::Viewer::windowFormat());
    if (!context.create() || !context.makeCurrent(&surface))
        return limit;
    GLint viewport[2] = {0, 0}, renderbuffer = 0;
    context.functions()->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    context.functions()->glGetIntegerv(0x84E8 /* GL_MAX_RENDERBUFFER_SIZE */, &renderbuffer);
    if (viewport[0] > 0)
        limit = limit.boundedTo(QSize(viewport[0], viewport[1]));
    if (renderbuffer > 0)
        limit = limit.boundedTo(QSize(renderbuffer, renderbuffer));
    context.doneCurrent();
    return limit;
}

}  // namespace

// The button lies just above the lowest viewer (VisorIAS) and below every later
// one: a viewer placed over the button hides it, but the airspeed viewer does not.
// On X11 the window's own picture (its black and the button) waits for the
// first frames of the viewers it shows, a second at most; it then comes.
TEST(PanelWindow, WindowPaintedAfterTheShownViewersFirstFrames)
{
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, "[VSI]\nENABLED=0\n[EHSI]\nDUAL=1\n"));
    QElapsedTimer sinceShow;
    sinceShow.start();
    w.show();
    EXPECT_FALSE(w.updatesEnabled()) << "painted before the instruments";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.updatesEnabled(); }, 5000)) << "never painted";
    const qint64 waited = sinceShow.elapsed();
    bool allDrawn = w.copyViewer(kEHSI)->drawCount() > 0;
    for (int i = 0; i < kInstrumentCount; ++i)
        if (i != kVSI && w.mainViewer(i)->drawCount() == 0)
            allDrawn = false;
    EXPECT_TRUE(allDrawn || waited >= 1000) << "painted after " << waited << " ms with a viewer still empty";
    EXPECT_EQ(w.mainViewer(kVSI)->drawCount(), 0u) << "the hidden viewer drew";
    w.close();
}

TEST(PanelWindow, ConnectButtonLiesAboveTheAirspeedViewerOnly)
{
    struct Case {
        const char* ini;
        bool buttonSeen;
    } cases[] = {
        {"[IAS]\nLEFT=0\nTOP=0\n", true},
        {"[ALT]\nLEFT=0\nTOP=0\n", false},
        {"[EHSI]\nLEFT=0\nTOP=0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        QTemporaryDir dir;
        PanelWindow w(writeIni(dir, c.ini));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Every shown viewer has drawn its first frame.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < kInstrumentCount; ++i)
                    if (w.mainViewer(i)->drawCount() == 0)
                        return false;
                return true;
            },
            60000));
        QTest::qWait(100);
        // Where the button lies on top, hiding it changes the screen there;
        // where a viewer covers it, nothing changes.
        const QRect button(w.connectButton()->mapToGlobal(QPoint(0, 0)), w.connectButton()->size());
        const QImage shown = grabScreen(w, button);
        w.connectButton()->hide();
        QTest::qWait(300);
        const QImage hidden = grabScreen(w, button);
        w.connectButton()->show();
        const double share = differingShare(shown, hidden);
        if (c.buttonSeen) {
            EXPECT_GT(share, 0.5);
        } else {
            EXPECT_EQ(share, 0);
        }
        w.close();
    }
}

// A configuration asking for viewers and a window larger than the display can
// draw gets them limited, with one line on standard error.
TEST(PanelWindow, SizesStayWithinWhatTheDisplayCanDraw)
{
    const QSize limit = drawableLimit();
    QTemporaryDir dir;
    testing::internal::CaptureStderr();
    PanelWindow w(writeIni(dir, "[MAIN]\nWIDTH=40000\nHEIGHT=32768\n"
                                "[IAS]\nWIDTH=32767\nHEIGHT=32767\nDUAL=1\n"
                                "[CLK]\nWIDTH=2147483647\nHEIGHT=-5\n"
                                "[TAS]\nWIDTH=-2147483648\nHEIGHT=100\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(w.width(), 32767);
    EXPECT_LE(w.height(), 32767);
    for (int i = 0; i < kInstrumentCount; ++i) {
        for (QWidget* box : {w.mainContainer(i), w.copyContainer(i)}) {
            if (!box)
                continue;
            EXPECT_LE(box->width(), limit.width()) << i;
            EXPECT_LE(box->height(), limit.height()) << i;
        }
    }
    EXPECT_EQ(w.mainContainer(kIAS)->size(), limit.boundedTo(QSize(32767, 32767)));
    EXPECT_EQ(w.copyContainer(kIAS)->size(), w.mainContainer(kIAS)->size());
    EXPECT_EQ(w.mainContainer(kCLK)->size(), QSize(limit.width(), 0));
    EXPECT_EQ(w.mainContainer(kTAS)->size(), QSize(0, 100));
    // Unlimited instruments keep their default places.
    EXPECT_EQ(w.mainContainer(kRMI)->geometry(), rectOf(defaultViewerRect(kRMI)));
    // One line says what was limited (among the other start-up lines).
    std::vector<std::string> limitedLines;
    {
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            if (line.find("limited to what the display can draw") != std::string::npos)
                limitedLines.push_back(line);
    }
    ASSERT_EQ(limitedLines.size(), 1u) << err;
    const std::string& limited = limitedLines.front();
    for (const char* what : {"MAIN", "IAS", "CLK", "TAS"})
        EXPECT_NE(limited.find(what), std::string::npos) << what << " in " << limited;
    EXPECT_EQ(limited.find("RMI"), std::string::npos) << limited;

    // Shown with viewers and a window cut to the limits (kept cheap to draw
    // here: one dimension over the limit), the panel draws and closes.
    QTemporaryDir dir2;
    testing::internal::CaptureStderr();
    PanelWindow shown(writeIni(dir2, "[MAIN]\nWIDTH=40000\nHEIGHT=600\n"
                                     "[IAS]\nWIDTH=32767\nHEIGHT=150\nDUAL=1\n"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("IAS"), std::string::npos) << said;
    EXPECT_EQ(shown.width(), 32767);
    EXPECT_EQ(shown.mainContainer(kIAS)->size(), QSize(std::min(limit.width(), 32767), 150));
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.mainViewer(kIAS)->drawCount() > 0; }, 60000));
    EXPECT_TRUE(shown.close());
}

// SHADOWS=0 destroys exactly the listed shadow planes of each instrument that
// has the key; the others (the airspeed bug's, the clock's second and
// chronograph hands') stay, and without the key every plane stays.
TEST(PanelWindow, NoShadowsRemovesTheListedPlanes)
{
    struct Planes {
        int instrument;
        std::vector<const char*> removed, kept;
    };
    const Planes planes[] = {
        {kIAS, {"SombraCentroIAS", "SombraAgujaIAS", "SombraLimiteIAS", "SombraAguja2IAS"}, {"SombraBugIAS"}},
        {kCLK, {"SombraMinutos"}, {"SombraSegundos", "SobraCrono"}},
        {kALT, {"SombraAgujaALT"}, {}},
        {kRMI, {"SombraAguja1RMI", "SombraAguja1RMI2"}, {}},
    };
    QTemporaryDir dir;
    PanelWindow off(writeIni(dir, "[IAS]\nSHADOWS=0\n[CLK]\nSHADOWS=0\n[ALT]\nSHADOWS=0\n[RMI]\nSHADOWS=0\n"));
    QTemporaryDir dir2;
    PanelWindow on(writeIni(dir2, "[IAS]\nSHADOWS=1\n[CLK]\nSHADOWS=2\n"));
    for (const Planes& p : planes) {
        for (const char* name : p.removed) {
            EXPECT_EQ(off.instrument(p.instrument)->scene().find(name), nullptr) << name;
            EXPECT_NE(on.instrument(p.instrument)->scene().find(name), nullptr) << name;
        }
        for (const char* name : p.kept) {
            EXPECT_NE(off.instrument(p.instrument)->scene().find(name), nullptr) << name;
            EXPECT_NE(on.instrument(p.instrument)->scene().find(name), nullptr) << name;
        }
    }
    auto* rmi = static_cast<RmiInstrument*>(off.instrument(kRMI));
    EXPECT_EQ(rmi->needle1Shadow(), nullptr);
    EXPECT_EQ(rmi->needle1UpperShadow(), nullptr);
}

// ZOOM sets the focal length of the camera that both viewers of the
// instrument draw through.
TEST(PanelWindow, ZoomReachesTheCameras)
{
    const char* zoomTexts[] = {"0.5", "2", "1.5", "0.25", "3", "0", "1", "0.8"};
    const double zooms[] = {0.5, 2, 1.5, 0.25, 3, 0, 1, 0.8};
    const int eight = int(std::size(zooms));
    // Written with the user's decimal separator, as the panel reads it.
    const QString separator = QLocale::system().decimalPoint();
    std::string ini;
    for (int i = 0; i < eight; ++i)
        ini += std::string("[") + instrumentRow(i).code + "]\nDUAL=1\nZOOM=" +
               QString::fromLatin1(zoomTexts[i]).replace(QLatin1Char('.'), separator).toStdString() + "\n";
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, ini));
    for (int i = 0; i < eight; ++i) {
        EXPECT_FLOAT_EQ(w.instrument(i)->camera().focalLength(), float(50 * zooms[i])) << i;
        EXPECT_EQ(&w.mainViewer(i)->camera(), &w.instrument(i)->camera()) << i;
        if (w.copyViewer(i)) {
            EXPECT_EQ(&w.copyViewer(i)->camera(), &w.instrument(i)->camera()) << i;
        }
    }
}

// A change of the localizer or glideslope deviation moves the EHSI's deviation
// bar and glideslope pointer and the EADI's pointers, each only while its
// instrument is shown.
TEST(PanelWindow, DeviationMovesTheEhsiAndEadiPointers)
{
    struct Case {
        const char* ini;
        bool ehsiMoves, eadiMoves;
    } cases[] = {
        {"", true, true},
        {"[EHSI]\nENABLED=0\n", false, true},
        {"[EADI]\nENABLED=0\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        QTemporaryDir dir;
        PanelWindow w(writeIni(dir, c.ini));
        auto* ehsi = static_cast<EhsiInstrument*>(w.instrument(kEHSI));
        auto* eadi = static_cast<EadiInstrument*>(w.instrument(kEADI));
        const float ehsiBar0 = ehsi->localizerBar()->position().x, ehsiGlide0 = ehsi->glideslopePointer()->position().y;
        const float eadiLoc0 = eadi->localizerPointer()->position().x;
        const float eadiGlide0 = eadi->glideslopePointer()->position().y;
        w.mutableState().FLocalizerDeviation = 100;
        w.mutableState().FGlideslopeDeviation = -50;
        w.renderTick();
        EXPECT_FLOAT_EQ(ehsi->localizerBar()->position().x, c.ehsiMoves ? 1.07f : ehsiBar0);
        EXPECT_FLOAT_EQ(ehsi->glideslopePointer()->position().y, c.ehsiMoves ? 0.535f : ehsiGlide0);
        EXPECT_FLOAT_EQ(eadi->localizerPointer()->position().x, c.eadiMoves ? 1.07f : eadiLoc0);
        EXPECT_FLOAT_EQ(eadi->glideslopePointer()->position().y, c.eadiMoves ? 0.535f : eadiGlide0);
        EXPECT_EQ(w.instruments().deviationStep().lastApplied().localizer, 100);
        EXPECT_EQ(w.instruments().deviationStep().lastApplied().glideslope, -50);
    }
}

// Every instrument resolves its pictures in the panel's own material library,
// even when a newer library holds entries of the same names.
TEST(PanelWindow, EveryInstrumentUsesThePanelsMaterialLibrary)
{
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, ""));
    const scene::MaterialLibrary* panelLibrary = w.instrument(kIAS)->scene().materialLibrary();
    ASSERT_NE(panelLibrary, nullptr);
    scene::MaterialLibrary newer;
    for (const char* name : {"Altimetro", "Numeros", "Veintenas", "DecenasMil", "FondoRMI", "NumerosRMI", "FondoCLK",
                             "Fondo IAS", "EHSI", "EADI", "VSI"}) {
        scene::LibraryMaterial m;
        m.name = name;
        newer.add(m);
    }
    for (int i = 0; i < kInstrumentCount; ++i) {
        const scene::Scene& sc = w.instrument(i)->scene();
        EXPECT_EQ(sc.materialLibrary(), panelLibrary) << i;
        // Every library material its objects name comes from the panel's library.
        std::vector<const scene::Object*> stack{&sc.root()};
        int named = 0;
        while (!stack.empty()) {
            const scene::Object* o = stack.back();
            stack.pop_back();
            for (const scene::Object* child : o->children())
                stack.push_back(child);
            const std::string& name = o->material().libraryMaterial;
            if (name.empty())
                continue;
            ++named;
            const scene::LibraryMaterial* found = scene::findLibraryMaterial(sc, name);
            EXPECT_EQ(found, panelLibrary->find(name)) << i << " " << name;
            EXPECT_NE(found, nullptr) << i << " " << name;
        }
        if (i < kTAS) {  // the seven instruments with pictures
            EXPECT_GT(named, 0) << i;
        }
    }
}

namespace {

// Every instrument of the table with its second copy, at fixed values that
// light every part of them: the render timer never fires, so they stay. The
// altimeter and the VSI move left, so that their copies lie inside the window
// too.
std::string everyCopy()
{
    std::string ini = "[RENDER]\nTIME=0\n";
    for (const InstrumentRow& row : instrumentTable()) {
        if (!row.hasCopy())
            continue;
        ini += std::string("[") + row.code + "]\nDUAL=1\n";
        if (std::string(row.code) == "ALT" || std::string(row.code) == "VSI")
            ini += "LEFT=440\n";
    }
    return ini;
}

void setValues(PanelWindow& w, int variant)
{
    PanelState& s = w.mutableState();
    s.FAirspeed = variant ? 25000 : 16000;
    s.FAltitude = variant ? 12480 : 3350;
    s.FVerticalSpeed = variant ? -90000 : 120000;
    s.FHours = 21;
    s.FMinutes = variant ? 47 : 12;
    s.FSeconds = variant ? 5 : 33;
    s.FMach = 420;
    s.FOutsideTemp = -150000;
    s.FTotalTemp = -5;
    s.FNeedle1Active = s.FNeedle2Active = true;
    s.FNeedle1Bearing = variant ? 900000 : 2100000;
    s.FNeedle2Bearing = variant ? 4000000 : 5200000;
    s.FHeading = variant ? 12300 : 27150;
    s.FNavSource = "ILS1";
    s.FILSActive = s.FLocalizerValid = s.FGlideslopeValid = true;
    s.FLocalizerDeviation = variant ? -40 : 30;
    s.FGlideslopeDeviation = variant ? 25 : -20;
    s.FToFrom = 1;
    s.FDmeDistance = 123;
    s.FHeadingBug = 140;
    s.FCourse = 123;
    s.FBank = variant ? 33500 : 1500;
    s.FPitch = variant ? -500 : 300;
    s.FRadioAltitude = 1800;
    s.FDecisionHeight = 200;
    s.FFDActive = true;
    s.FFDBank = 1000;
    s.FFDPitch = -200;
    w.renderTick();
}

// Shows the panel, waits for every shown viewer's frame, and returns what the
// screen shows of the window.
QImage shownPanel(PanelWindow& w)
{
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < kInstrumentCount; ++i) {
                if (w.mainViewer(i)->drawCount() == 0)
                    return false;
                if (w.copyViewer(i) && !w.copyContainer(i)->isHidden() && w.copyViewer(i)->drawCount() == 0)
                    return false;
            }
            return true;
        },
        30000));
    QTest::qWait(300);
    return grabScreen(w, QRect(w.mapToGlobal(QPoint(0, 0)), w.size()));
}

// Each channel of a dimmed picture against the full one scaled by the level,
// over one viewer's place in the window (the button's rectangle left out).
struct Scaled {
    double worst = 0;
    QPoint at;
    int lit = 0;  // pixels with a channel above 100 in the full picture
};

Scaled scaledWithin(const QImage& dimmed, const QImage& full, double level, QRect place, QRect button)
{
    Scaled r;
    place &= full.rect();
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            if (button.contains(x, y))
                continue;
            const QRgb f = full.pixel(x, y), d = dimmed.pixel(x, y);
            r.lit += std::max({qRed(f), qGreen(f), qBlue(f)}) > 100;
            for (const auto& [dc, fc] : {std::pair{qRed(d), qRed(f)}, {qGreen(d), qGreen(f)}, {qBlue(d), qBlue(f)}}) {
                const double off = std::abs(dc - fc * level);
                if (off > r.worst) {
                    r.worst = off;
                    r.at = QPoint(x, y);
                }
            }
        }
    return r;
}

// Every viewer of the panel, as the window places it.
std::vector<std::pair<std::string, QRect>> viewerPlaces(const PanelWindow& w)
{
    std::vector<std::pair<std::string, QRect>> places;
    for (int i = 0; i < kInstrumentCount; ++i) {
        places.emplace_back(instrumentRow(i).code, w.mainContainer(i)->geometry());
        if (w.copyContainer(i) && !w.copyContainer(i)->isHidden())
            places.emplace_back(std::string(instrumentRow(i).code) + "2", w.copyContainer(i)->geometry());
    }
    return places;
}

QRect buttonPlace(const PanelWindow& w) { return w.connectButton()->geometry(); }

}  // namespace

// [MAIN] BRIGHTNESS=50: every instrument and every second copy shows each
// channel at half of what the same panel shows at 100, within 1; black stays
// black.
TEST(PanelLighting, BrightnessFiftyHalvesEveryViewerAndCopy)
{
    QTemporaryDir dir, dir2;
    QImage full, half;
    {
        PanelWindow w(writeIni(dir, everyCopy()));
        setValues(w, 0);
        full = shownPanel(w);
        EXPECT_EQ(w.mainViewer(kEADI)->brightness(), 1.0f);
        w.close();
    }
    {
        PanelWindow w(writeIni(dir2, everyCopy() + "[MAIN]\nBRIGHTNESS=50\n"));
        setValues(w, 0);
        half = shownPanel(w);
        EXPECT_EQ(w.lighting()->level(), 50);
        for (const auto& [name, place] : viewerPlaces(w)) {
            SCOPED_TRACE(name);
            const Scaled s = scaledWithin(half, full, 0.5, place, buttonPlace(w));
            EXPECT_GT(s.lit, 200) << "hardly anything lit";
            EXPECT_LE(s.worst, 1.0) << "a channel off by " << s.worst << " at " << s.at.x() << "," << s.at.y();
        }
        w.close();
    }
    // The window's black between the viewers stays black.
    EXPECT_EQ(QColor(half.pixel(150, 150)), QColor(Qt::black));
    EXPECT_EQ(QColor(full.pixel(150, 150)), QColor(Qt::black));
    half.save(QDir::temp().filePath("panel_brightness_50.png"));
}

// A change of level draws each viewer once, whole, and nothing while the
// level stays; the partial frames that follow show what a panel started at
// that level shows, exactly.
TEST(PanelLighting, AKeyChangeDrawsEachViewerOnceThenPartialFramesMatchAPanelStartedThere)
{
    QTemporaryDir dir, dir2;
    QImage live;
    QRect button;
    {
        PanelWindow w(writeIni(dir, everyCopy() + "[MAIN]\nBRIGHTNESS=55\n"));
        setValues(w, 0);
        shownPanel(w);
        std::vector<std::uint64_t> before;
        std::vector<scene::Viewer*> viewers;
        for (int i = 0; i < kInstrumentCount; ++i)
            for (scene::Viewer* v : {w.mainViewer(i), w.copyViewer(i)})
                if (v) {
                    viewers.push_back(v);
                    before.push_back(v->drawCount());
                }
        QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(w.lighting()->level(), 50);
        QTest::qWait(300);
        for (std::size_t k = 0; k < viewers.size(); ++k) {
            SCOPED_TRACE(viewers[k]->objectName().toStdString());
            EXPECT_EQ(viewers[k]->drawCount(), before[k] + 1);
            EXPECT_TRUE(viewers[k]->lastFrameWhole());
            EXPECT_FLOAT_EQ(viewers[k]->brightness(), 0.5f);
            before[k] = viewers[k]->drawCount();
        }
        // The level stays: nothing is drawn (also at a limit, where a key
        // changes nothing).
        w.lighting()->setLevel(50);
        QTest::qWait(300);
        for (std::size_t k = 0; k < viewers.size(); ++k)
            EXPECT_EQ(viewers[k]->drawCount(), before[k]) << viewers[k]->objectName().toStdString();

        // New values: the viewers draw what moved.
        setValues(w, 1);
        QTest::qWait(500);
        int partial = 0;
        for (scene::Viewer* v : viewers)
            partial += v->drawCount() > 0 && !v->lastFrameWhole();
        // (Viewers that draw with samples draw whole frames.)
        const scene::DrawingPath path = scene::Viewer::drawingPath();
        if (path.partialFrames && !path.multisampling) {
            EXPECT_GT(partial, 3) << "hardly any partial frames: the comparison proves little";
        }
        live = grabScreen(w, QRect(w.mapToGlobal(QPoint(0, 0)), w.size()));
        button = buttonPlace(w);
        w.close();
    }
    PanelWindow started(writeIni(dir2, everyCopy() + "[MAIN]\nBRIGHTNESS=50\n"));
    setValues(started, 0);
    setValues(started, 1);
    const QImage fresh = shownPanel(started);
    ASSERT_EQ(live.size(), fresh.size());
    for (const auto& [name, place] : viewerPlaces(started)) {
        SCOPED_TRACE(name);
        const Scaled s = scaledWithin(live, fresh, 1.0, place, button);
        EXPECT_EQ(s.worst, 0) << "differs at " << s.at.x() << "," << s.at.y();
        EXPECT_GT(s.lit, 50);
    }
    started.close();
}

// [MAIN] DIMMER: the registration line without the key is today's byte for
// byte; with it the variable is asked for once, at the end; a number the
// protocol cannot carry is refused with a message and the panel runs without
// a dimmer.
TEST(PanelLighting, DimmerKeyAndTheRegistrationLine)
{
    struct Case {
        const char* ini;
        std::string line;
        std::int32_t variable;
        const char* message;
    } cases[] = {
        {"", kDefaultLine, kNoDimmerVariable, nullptr},
        {"[MAIN]\nDIMMER=900\n", std::string(kDefaultLine) + "900:", 900, nullptr},
        {"[MAIN]\nDIMMER=59\n", kDefaultLine, 59, nullptr},
        {"[MAIN]\nDIMMER=59\n[IAS]\nENABLED=0\n",
         "Arn.Inicio:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:856:790:791:792:613:1002:41:43:"
         "52:105:29:45:346:348:339:62:59:",
         59, nullptr},
        {"[MAIN]\nDIMMER=2147483648\n", kDefaultLine, kNoDimmerVariable, "DIMMER=2147483648 refused"},
        {"[MAIN]\nDIMMER=-3\n", kDefaultLine, kNoDimmerVariable, "DIMMER=-3 refused"},
        {"[MAIN]\nDIMMER=knob\n", kDefaultLine, kNoDimmerVariable, "DIMMER=knob is not a variable number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        QTemporaryDir dir;
        testing::internal::CaptureStderr();
        PanelWindow w(writeIni(dir, c.ini));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.registrationLine(), c.line);
        EXPECT_EQ(w.dimmerVariable(), c.variable);
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("DIMMER"), std::string::npos) << err;
        }
        if (c.variable != kNoDimmerVariable) {
            EXPECT_NE(err.find("dimmer on IOCP variable " + std::to_string(c.variable)), std::string::npos) << err;
        }
    }
}

// Values of the file that do not parse reach standard error at start, one
// line each, before the lines that say what was set; the lighting's with
// them.
TEST(PanelWindow, ValuesThatDoNotParseAreToldAtStart)
{
    QTemporaryDir dir;
    testing::internal::CaptureStderr();
    PanelWindow w(writeIni(dir, "[IOCPSERVER]\nCONNECT=yes\n[IAS]\nZOOM=big\n[MAIN]\nBRIGHTNESS=abc\nDIMMER=knob\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"panel: [IOCPSERVER] CONNECT=yes is not an integer: 0 used\n",
                             "panel: [IAS] ZOOM=big is not a number (decimal separator '",
                             "panel: [MAIN] BRIGHTNESS=abc is not an integer: 100 used\n",
                             "panel: [MAIN] DIMMER=knob is not a variable number: the panel has no dimmer\n"}) {
        const std::size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "twice: " << line;
    }
    EXPECT_LT(err.find("CONNECT=yes"), err.find("panel: IOCP server 127.0.0.1:8090, render interval 50 ms\n"));
    EXPECT_FALSE(w.config().connectAtStart);
    EXPECT_EQ(w.lighting()->level(), 100);
}

// Values of the dimmer's variable set the level at the render tick: 0 … 100
// as they stand, below 5 as 5, above 100 as 100; a key press overrides a value
// until the next one arrives, the same value again too.
TEST(PanelLighting, DimmerValuesAndKeysTakeTurns)
{
    QTemporaryDir dir;
    PanelWindow w(writeIni(dir, "[MAIN]\nDIMMER=900\nBRIGHTNESS=70\n"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Step {
        const char* what;
        std::optional<std::int32_t> value;  // a value arrives on variable 900
        int keys;                           // Ctrl+PgUp (> 0) or Ctrl+PgDn presses
        int level;                          // after the next render tick
    } steps[] = {
        {"no value yet: the INI's level", std::nullopt, 0, 70},
        {"30 from the knob", 30, 0, 30},
        {"a key press overrides it", std::nullopt, 1, 35},
        {"and stays at the next ticks", std::nullopt, 0, 35},
        {"the same value again", 30, 0, 30},
        {"two presses down", std::nullopt, -2, 20},
        {"0: the lowest level", 0, 0, 5},
        {"a press down at the limit", std::nullopt, -1, 5},
        {"4", 4, 0, 5},
        {"negative", -7, 0, 5},
        {"100", 100, 0, 100},
        {"a press up at the limit", std::nullopt, 1, 100},
        {"above 100: the end of the scale", 150, 0, 100},
        {"42", 42, 0, 42},
        {"a press up goes to the step", std::nullopt, 1, 45},
        {"2147483647", 2147483647, 0, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.value)
            parseResponse(w.mutableState(), "Arn.Resp:900=" + std::to_string(*s.value) + ":", w.dimmerVariable());
        for (int k = 0; k < std::abs(s.keys); ++k)
            QTest::keyClick(&w, s.keys > 0 ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
        w.renderTick();
        EXPECT_EQ(w.lighting()->level(), s.level);
        EXPECT_FLOAT_EQ(w.mainViewer(kIAS)->brightness(), float(s.level) / 100.0f);
        EXPECT_FLOAT_EQ(w.copyViewer(kIAS)->brightness(), float(s.level) / 100.0f);  // hidden copies too
    }
    w.close();
}

// A panel with [MAIN] DIMMER=900 whose IOCP server is a listener of the test,
// shown and drawn, and the airspeed indicator's picture at 100 %.
struct DimmerPanel {
    QTcpServer server;
    QTemporaryDir dir;
    std::unique_ptr<PanelWindow> window;
    QRect ias;
    QImage full;

    void start()
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        window = std::make_unique<PanelWindow>(
            writeIni(dir, "[IOCPSERVER]\nPORT=" + std::to_string(server.serverPort()) + "\n[MAIN]\nDIMMER=900\n"));
        PanelWindow& w = *window;
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.mainViewer(kIAS)->drawCount() > 0; }, 30000));
        QTest::qWait(300);
        ias = QRect(w.mainContainer(kIAS)->mapToGlobal(QPoint(0, 0)), w.mainContainer(kIAS)->size());
        full = grabScreen(w, ias);
    }

    // Shown again after the session: the airspeed indicator's channels at
    // `level` of those at 100 %, within 1.
    void expectShownAt(double level)
    {
        PanelWindow& w = *window;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(500);
        const QImage dimmed = grabScreen(w, ias);
        const Scaled s = scaledWithin(dimmed, full, level, dimmed.rect(), QRect());
        EXPECT_GT(s.lit, 200);
        EXPECT_LE(s.worst, 1.0) << "a channel off by " << s.worst << " at " << s.at.x() << "," << s.at.y();
        w.close();
    }
};

// A panel with [MAIN] DIMMER=N fed 30 on variable N over the link is at 30 %
// at the first render tick after the line arrived, and its viewers show it:
// the airspeed indicator's channels at 0.3 of those at 100, within 1.
TEST(PanelLighting, DimmerValueFromTheServerAppliesAtTheNextRenderTick)
{
    DimmerPanel p;
    ASSERT_NO_FATAL_FAILURE(p.start());
    QTcpServer& server = p.server;
    PanelWindow& w = *p.window;

    QByteArray received;
    QTcpSocket* peer = nullptr;
    int stage = 0;  // 0: waiting for the registration; 1: 30 sent; 2: applied
    std::uint64_t framesBefore = 0;
    QElapsedTimer sent, clock;
    qint64 appliedAfterMs = -1;
    clock.start();
    // After the window's own handler: the tick has run.
    QObject::connect(w.renderTimer(), &QTimer::timeout, [&] {
        if (stage == 1 && w.state().FDimmerArrivals > 0) {
            EXPECT_EQ(w.lighting()->level(), 30) << "not applied at the first tick after the value arrived";
            appliedAfterMs = sent.elapsed();
            framesBefore = w.mainViewer(kIAS)->drawCount();
            stage = 2;
        }
    });
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        if (peer)
            received += peer->readAll();
        if (stage == 0 && received.contains("\r\n")) {
            EXPECT_EQ(received.left(received.indexOf("\r\n")).toStdString(), std::string(kDefaultLine) + "900:");
            peer->write("Arn.Resp:900=30:\r\n");
            peer->flush();
            sent.start();
            stage = 1;
        }
        if ((stage == 2 && w.mainViewer(kIAS)->drawCount() > framesBefore) || clock.elapsed() > 10000) {
            poll.stop();
            w.close();
        }
    });
    poll.start();
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);  // returns when the window has closed
    ASSERT_EQ(stage, 2);
    std::printf("dimmer value applied %lld ms after it was written (render interval 50 ms)\n",
                static_cast<long long>(appliedAfterMs));
    p.expectShownAt(0.3);
}

// A knob read by an interface card flickers between 50 and 51 ten times a
// second over the link: after the first value no level changes and no viewer
// draws; a turn to 20 reaches every viewer at the first render tick that sees
// it, and each has drawn it by the tick after; a count more (21), held, shows
// no sooner than a second later, and the airspeed indicator's channels are
// then 0.21 of those at 100, within 1.
TEST(PanelLighting, AFlickeringKnobDrawsNothingATurnShowsAtTheNextTick)
{
    DimmerPanel p;
    ASSERT_NO_FATAL_FAILURE(p.start());
    QTcpServer& server = p.server;
    PanelWindow& w = *p.window;

    auto drawCounts = [&] {
        std::vector<std::uint64_t> counts;
        for (int i = 0; i < kInstrumentCount; ++i)
            counts.push_back(w.mainViewer(i)->drawCount());
        return counts;
    };
    constexpr int kFlicks = 30;  // 3 s of flicker
    QByteArray received;
    QTcpSocket* peer = nullptr;
    auto send = [&](int value) {
        peer->write("Arn.Resp:900=" + QByteArray::number(value) + ":\r\n");
        peer->flush();
    };
    // 0: waiting for the registration; 1: 50 sent; 2: flickering; 3: 20 sent;
    // 4: 20 shown; 5: 21 sent; 6: 21 seen; 7: 21 shown.
    int stage = 0, flicks = 0, flickerTicks = 0;
    std::uint32_t arrivals = 0;
    std::vector<std::uint64_t> countsBefore, countsAt50;
    QElapsedTimer clock, since20, since21;
    qint64 shown20AfterMs = -1, drawn20AfterMs = -1, shown21AfterMs = -1;
    clock.start();
    // After the window's own handler: the tick has run.
    QObject::connect(w.renderTimer(), &QTimer::timeout, [&] {
        const PanelState& s = w.state();
        const bool arrived = s.FDimmerArrivals != arrivals;
        arrivals = s.FDimmerArrivals;
        const int level = w.lighting()->level();
        if (stage == 1 && arrived) {
            EXPECT_EQ(level, 50);
            stage = 2;
        } else if (stage == 2) {
            EXPECT_EQ(level, 50) << "a flicker changed the level";
            flickerTicks += arrived;
        } else if (stage == 3 && arrived) {
            EXPECT_EQ(level, 20) << "a turn not shown at the first tick after it arrived";
            shown20AfterMs = since20.elapsed();
            for (int i = 0; i < kInstrumentCount; ++i)
                EXPECT_FLOAT_EQ(w.mainViewer(i)->brightness(), 0.2f) << i;
            stage = 4;
        } else if (stage == 4) {
            const std::vector<std::uint64_t> counts = drawCounts();
            for (int i = 0; i < kInstrumentCount; ++i)
                EXPECT_GT(counts[i], countsAt50[i]) << "viewer " << i << " had not drawn 20 % by the next tick";
            drawn20AfterMs = since20.elapsed();
            send(21);
            stage = 5;
        } else if (stage == 5 && arrived) {
            EXPECT_EQ(level, 20) << "a count shown before it held";
            since21.start();
            stage = 6;
        } else if (stage == 6 && level != 20) {
            EXPECT_EQ(level, 21);
            shown21AfterMs = since21.elapsed();
            stage = 7;
        }
    });
    QTimer flicker;
    flicker.setInterval(100);
    QObject::connect(&flicker, &QTimer::timeout, [&] {
        if (stage < 2)
            return;
        if (flicks == 5)
            countsBefore = drawCounts();  // 50 drawn half a second ago
        if (flicks < kFlicks) {
            send(flicks++ % 2 ? 50 : 51);
            return;
        }
        flicker.stop();
        countsAt50 = drawCounts();
        send(20);
        since20.start();
        stage = 3;
    });
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        if (peer)
            received += peer->readAll();
        if (stage == 0 && received.contains("\r\n")) {
            send(50);
            stage = 1;
            flicker.start();
        }
        if (stage == 7 || clock.elapsed() > 20000) {
            poll.stop();
            w.close();
        }
    });
    poll.start();
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);  // returns when the window has closed
    ASSERT_EQ(stage, 7);
    EXPECT_GT(flickerTicks, kFlicks / 2) << "the ticks hardly saw the flicker";
    EXPECT_EQ(countsAt50, countsBefore) << "a viewer drew while the knob flickered";
    EXPECT_GE(shown21AfterMs, kDimmerSettleMs - 10);
    std::printf("50 to 20: shown %lld ms after it was written, every viewer drawn by %lld ms (render interval 50 ms)\n",
                static_cast<long long>(shown20AfterMs), static_cast<long long>(drawn20AfterMs));
    std::printf("a count held shown %lld ms after the tick that saw it (settle time %lld ms)\n",
                static_cast<long long>(shown21AfterMs), static_cast<long long>(kDimmerSettleMs));
    p.expectShownAt(0.21);
}

// The lowest level, 5 %: white is drawn at 13 of 255, the black stays black.
TEST(PanelLighting, WhiteAtTheLowestLevel)
{
    QTemporaryDir dir, dir5;
    QImage full, low;
    std::vector<std::pair<std::string, QRect>> places;
    QRect button;
    {
        PanelWindow w(writeIni(dir, ""));
        setValues(w, 0);
        full = shownPanel(w);
        places = viewerPlaces(w);
        button = buttonPlace(w);
        w.close();
    }
    {
        PanelWindow w(writeIni(dir5, "[MAIN]\nBRIGHTNESS=0\n"));
        setValues(w, 0);
        low = shownPanel(w);
        EXPECT_EQ(w.lighting()->level(), 5);
        w.close();
    }
    ASSERT_EQ(full.size(), low.size());
    std::map<int, int> whites;  // the channels' values at 5 % where 100 % is white
    for (const auto& [name, place] : places)
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                if (full.pixel(x, y) == qRgb(255, 255, 255) && !button.contains(x, y)) {
                    const QRgb d = low.pixel(x, y);
                    ++whites[qRed(d)], ++whites[qGreen(d)], ++whites[qBlue(d)];
                }
    ASSERT_EQ(whites.size(), 1u) << "white at several values, the lowest " << whites.begin()->first << ", the highest "
                                 << whites.rbegin()->first;
    EXPECT_EQ(whites.begin()->first, 13);
    EXPECT_GT(whites.begin()->second, 3 * 1000) << "hardly any white";
    std::printf("white at 5 %%: %d of 255 (%d channels of white pixels)\n", whites.begin()->first,
                whites.begin()->second);
    EXPECT_EQ(QColor(low.pixel(150, 150)), QColor(Qt::black));
}

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(scene::Viewer::windowFormat());  // as the panel does
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
