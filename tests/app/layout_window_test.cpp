// Layout mode of the panel window under a virtual X server. The mouse and the
// keyboard of the X server are driven with xdotool, so the events take the road
// a user's do: through the viewers' native windows, which let input through.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <time.h>

#include "app/layout_mode.h"
#include "app/panel_lighting.h"
#include "app/panel_window.h"
#include "instruments/instrument.h"
#include "instruments/instrument_set.h"
#include "scene/gl/viewer.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

QRect rectOf(const ViewRect& r) { return QRect(r.left, r.top, r.width, r.height); }

// What the screen shows in a rectangle (global coordinates).
QImage screenAt(const QRect& global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), global.width(), global.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The part of an image that is not black.
double litFraction(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 60)
                ++lit;
    return double(lit) / std::max(1, image.width() * image.height());
}

// The separator the panel reads and writes ZOOM with.
char decimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    const char sep = point.isEmpty() ? '.' : char(point.at(0).toLatin1());
    return sep == 0 ? '.' : sep;
}

class LayoutWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        iniPath_ = dir_.filePath("panel.ini").toStdString();
    }

    // Real X input needs the xcb platform and xdotool.
    static bool canDriveX()
    {
        return QGuiApplication::platformName() == QLatin1String("xcb") &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

    std::unique_ptr<PanelWindow> openPanel()
    {
        auto w = std::make_unique<PanelWindow>(iniPath_);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QTest::qWait(100);
        return w;
    }

    static void xdotool(const QStringList& args)
    {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
        QTest::qWait(30);
    }
    static void mouseTo(QPoint global)
    {
        xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    }
    // A left drag in three moves, as a hand makes it.
    static void drag(QPoint from, QPoint to)
    {
        mouseTo(from);
        xdotool({"mousedown", "1"});
        mouseTo(from + (to - from) / 3);
        mouseTo(from + (to - from) * 2 / 3);
        mouseTo(to);
        xdotool({"mouseup", "1"});
    }
    static void key(const char* keys) { xdotool({"key", keys}); }

    QTemporaryDir dir_;
    std::string iniPath_;
};

#define REQUIRE_X_INPUT()                                                                                              \
    do {                                                                                                               \
        if (!canDriveX())                                                                                              \
            GTEST_SKIP() << "needs the xcb platform and xdotool to send real X input";                                 \
    } while (0)

}  // namespace

// The issue's own sequence: Ctrl+E, drag the airspeed viewer 40 px right and
// 20 px down, Ctrl+S; the file holds the new LEFT/TOP and every other byte as
// it was; Esc after another drag puts back the saved place; a new panel on the
// same file shows the viewer at the saved place.
TEST_F(LayoutWindow, DragSaveEscapeAndRestart)
{
    REQUIRE_X_INPUT();
    const std::string original = "; Panel of my cockpit\r\n"
                                 "[IOCPSERVER]\r\n"
                                 "Host = 127.0.0.1\r\n"
                                 "\r\n"
                                 "[ias]\r\n"
                                 "  Left = 272   \r\n"
                                 "top=64\r\n"
                                 "Colour=grey\r\n"
                                 "\r\n"
                                 "[RENDER]\r\n"
                                 "TIME=0x32\r\n";
    writeFile(iniPath_, original);
    {
        auto w = openPanel();
        LayoutMode* layout = w->layoutMode();
        ASSERT_NE(layout, nullptr);
        key("ctrl+e");
        ASSERT_TRUE(QTest::qWaitFor([&] { return layout->active(); }, 3000));

        const QPoint centre = w->mapToGlobal(QPoint(272 + 150, 64 + 150));
        drag(centre, centre + QPoint(40, 20));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->mainContainer(kIAS)->geometry() == QRect(312, 84, 300, 300); }, 3000))
            << w->mainContainer(kIAS)->geometry().x() << "," << w->mainContainer(kIAS)->geometry().y();
        EXPECT_EQ(layout->selected(), int(kIAS));
        EXPECT_EQ(readFile(iniPath_), original);  // nothing written before Ctrl+S

        key("ctrl+s");
        std::string expected = original;
        expected.replace(expected.find("Left = 272"), 10, "Left = 312");
        expected.replace(expected.find("top=64"), 6, "top=84");
        EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(iniPath_) != original; }, 3000));
        EXPECT_EQ(readFile(iniPath_), expected);
        EXPECT_TRUE(layout->active());  // saving keeps layout mode

        // Moved again and left with Esc: back at the saved place, file as saved.
        drag(centre + QPoint(40, 20), centre + QPoint(65, 5));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->mainContainer(kIAS)->geometry().topLeft() == QPoint(337, 69); }, 3000));
        key("Escape");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !layout->active(); }, 3000));
        EXPECT_EQ(w->mainContainer(kIAS)->geometry(), QRect(312, 84, 300, 300));
        EXPECT_EQ(readFile(iniPath_), expected);
        w->close();
    }
    auto again = openPanel();
    EXPECT_EQ(again->mainContainer(kIAS)->geometry(), QRect(312, 84, 300, 300));
    // The viewer's own window is there on the screen, not only its container.
    EXPECT_TRUE(QTest::qWaitFor([&] { return again->mainViewer(kIAS)->isExposed(); }, 3000));
    EXPECT_EQ(again->mainViewer(kIAS)->mapToGlobal(QPoint(0, 0)), again->mapToGlobal(QPoint(312, 84)));
    EXPECT_EQ(again->mainViewer(kIAS)->size(), QSize(300, 300));
}

// The lower-right corner resizes, the wheel zooms, the copy follows and is not
// dragged by itself, the background moves the window; the save writes exactly
// what changed, ZOOM with the separator the reader expects.
TEST_F(LayoutWindow, CornerWheelCopyAndBackground)
{
    REQUIRE_X_INPUT();
    writeFile(iniPath_, "[IAS]\nDUAL=1\n");
    auto w = openPanel();
    LayoutMode* layout = w->layoutMode();
    key("ctrl+e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout->active(); }, 3000));
    const int half = w->config().window.width / 2;

    // Real keys reach layout mode whichever widget has the focus (Tab would
    // otherwise move the focus to the button).
    key("Tab");
    EXPECT_TRUE(QTest::qWaitFor([&] { return layout->selected() == int(kCLK); }, 3000));
    key("shift+Tab");
    EXPECT_TRUE(QTest::qWaitFor([&] { return layout->selected() == int(kIAS); }, 3000));
    key("shift+Right");
    key("Left");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->mainContainer(kIAS)->geometry().left() == 281; }, 3000));
    key("shift+Left");
    key("Right");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->mainContainer(kIAS)->geometry().left() == 272; }, 3000));

    // The pointer's shape tells what a drag would do.
    const QPoint corner = w->mapToGlobal(QPoint(272 + 300 - 3, 64 + 300 - 3));
    mouseTo(corner + QPoint(-40, -40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->cursor().shape() == Qt::SizeAllCursor; }, 3000));
    mouseTo(corner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->cursor().shape() == Qt::SizeFDiagCursor; }, 3000));
    mouseTo(w->mapToGlobal(QPoint(150, 150)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->cursor().shape() == Qt::OpenHandCursor; }, 3000));
    drag(corner, corner + QPoint(20, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->mainContainer(kIAS)->geometry() == QRect(272, 64, 320, 310); }, 3000));
    EXPECT_EQ(w->copyContainer(kIAS)->geometry(), QRect(272 + half, 64, 320, 310));

    // A drag on the copy moves nothing.
    const QPoint copyCentre = w->mapToGlobal(QPoint(272 + half + 150, 64 + 150));
    drag(copyCentre, copyCentre + QPoint(30, 30));
    QTest::qWait(200);
    EXPECT_EQ(w->mainContainer(kIAS)->geometry(), QRect(272, 64, 320, 310));
    EXPECT_EQ(w->pos(), QPoint(0, 0));

    auto& camera = w->instrument(kIAS)->camera();
    mouseTo(w->mapToGlobal(QPoint(400, 200)));
    xdotool({"click", "4"});  // wheel up: 5 % more
    EXPECT_TRUE(QTest::qWaitFor([&] { return layout->layout().zoom[kIAS] == 1.05; }, 3000));
    EXPECT_FLOAT_EQ(camera.focalLength(), 52.5f);
    xdotool({"click", "--repeat", "2", "5"});  // wheel down twice
    EXPECT_TRUE(QTest::qWaitFor([&] { return layout->layout().zoom[kIAS] == 0.9524; }, 3000));
    EXPECT_FLOAT_EQ(camera.focalLength(), float(50 * 0.9524));

    // Free black background left of the airspeed viewer and above the clock.
    const QPoint background = w->mapToGlobal(QPoint(150, 150));
    drag(background, background + QPoint(30, 15));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->pos() == QPoint(30, 15); }, 3000))
        << w->pos().x() << "," << w->pos().y();
    EXPECT_EQ(layout->layout().windowLeft, 30);
    EXPECT_EQ(layout->layout().windowTop, 15);
    EXPECT_EQ(w->mainContainer(kIAS)->geometry(), QRect(272, 64, 320, 310));  // inside the window, unmoved

    key("ctrl+s");
    const std::string zoom = std::string("0") + decimalSeparator() + "9524";
    const std::string expected =
        "[IAS]\nDUAL=1\nWIDTH=320\nHEIGHT=310\nZOOM=" + zoom + "\n\n[MAIN]\nPOSX=30\nPOSY=15\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(iniPath_) == expected; }, 3000)) << readFile(iniPath_);
    const PanelConfig read = readPanelConfig(IniFile::load(iniPath_), decimalSeparator());
    EXPECT_DOUBLE_EQ(read.instruments[kIAS].zoom, 0.9524);
    EXPECT_EQ(read.instruments[kIAS].copy, (ViewRect{272 + half, 64, 320, 310}));
    EXPECT_EQ(read.window.left, 30);

    key("ctrl+e");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !layout->active(); }, 3000));
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(w->hasMouseTracking());
    EXPECT_FALSE(w->mainContainer(kIAS)->hasMouseTracking());
}

// Outside layout mode the panel behaves as before: a right click on a viewer
// opens the menu, Ctrl+C starts the session; layout mode leaves nothing behind.
TEST_F(LayoutWindow, RightClickAndCtrlCStillWorkOutsideLayoutMode)
{
    REQUIRE_X_INPUT();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    writeFile(iniPath_, "[IOCPSERVER]\nPORT=" + std::to_string(server.serverPort()) + "\n");
    auto w = openPanel();
    const int childrenBefore = int(w->children().size());

    key("ctrl+e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->layoutMode()->active(); }, 3000));
    ASSERT_NE(w->layoutMode()->banner(), nullptr);
    EXPECT_TRUE(w->layoutMode()->banner()->isVisible());
    // The outlines are native windows of their own; the viewers' containers
    // stay as they were (made native, a container would cover its viewer).
    for (int i = 0; i < kInstrumentCount; ++i)
        EXPECT_EQ(w->mainContainer(i)->internalWinId(), WId(0)) << i;
    // On the screen: the selected airspeed viewer's outline on its left edge, and
    // the dial drawn inside it (its white marks), not covered by the outline.
    QTest::qWait(300);
    const QImage edge = screenAt(QRect(w->mapToGlobal(QPoint(272, 64 + 150)), QSize(2, 1)));
    EXPECT_EQ(QColor(edge.pixel(0, 0)), QColor(0, 255, 140));
    EXPECT_EQ(QColor(edge.pixel(1, 0)), QColor(0, 255, 140));
    EXPECT_GT(litFraction(screenAt(QRect(w->mapToGlobal(QPoint(272 + 20, 64 + 20)), QSize(260, 260)))), 0.05);
    // In layout mode too the right button opens the menu, which shows the mode.
    const QPoint ias = w->mapToGlobal(QPoint(272 + 150, 64 + 150));
    mouseTo(ias);
    xdotool({"click", "3"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->popupMenu()->isVisible(); }, 3000));
    EXPECT_TRUE(w->popupMenu()->actions()[2]->isChecked());
    key("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->popupMenu()->isVisible(); }, 3000));
    key("ctrl+e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->layoutMode()->active(); }, 3000));
    EXPECT_EQ(int(w->children().size()), childrenBefore);
    EXPECT_EQ(w->layoutMode()->banner(), nullptr);

    // Outside layout mode: keys and drags move nothing, Ctrl+S writes nothing.
    key("Right");
    key("ctrl+s");
    drag(ias, ias + QPoint(40, 20));
    QTest::qWait(200);
    EXPECT_EQ(w->mainContainer(kIAS)->geometry(), rectOf(defaultViewerRect(kIAS)));
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    EXPECT_EQ(readFile(iniPath_), "[IOCPSERVER]\nPORT=" + std::to_string(server.serverPort()) + "\n");

    mouseTo(ias);
    xdotool({"click", "3"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->popupMenu()->isVisible(); }, 3000));
    EXPECT_FALSE(w->popupMenu()->actions()[2]->isChecked());
    key("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->popupMenu()->isVisible(); }, 3000));

    // Ctrl+C: the session loop runs inside the key handler; the server ends it
    // once the registration line has arrived.
    QByteArray received;
    QTcpSocket* peer = nullptr;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        if (peer && !received.contains("\r\n")) {
            received += peer->readAll();
            if (received.contains("\r\n")) {
                peer->write("Arn.Fin:\r\n");
                peer->flush();
            }
        }
    });
    poll.start();
    key("ctrl+c");
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.contains("\r\n"); }, 5000));
    EXPECT_TRUE(received.startsWith("Arn.Inicio:59:")) << received.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->sessionRunning(); }, 5000));
    poll.stop();
}

// The keys, one table: each row is a key press in layout mode and the airspeed
// viewer (with its copy) or the selection after it.
TEST_F(LayoutWindow, KeysMoveSizeSelectAndZoom)
{
    writeFile(iniPath_, "[IAS]\nDUAL=1\n[ALT]\nENABLED=0\n");
    auto w = openPanel();
    LayoutMode* layout = w->layoutMode();
    ASSERT_FALSE(layout->active());
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(layout->active());
    ASSERT_EQ(layout->selected(), int(kIAS));  // the first shown instrument
    const int half = w->config().window.width / 2;

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;
        QRect ias;
        double zoom;
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, kIAS, {273, 64, 300, 300}, 1.0},
        {Qt::Key_Down, Qt::ShiftModifier, kIAS, {273, 74, 300, 300}, 1.0},
        {Qt::Key_Left, Qt::ShiftModifier, kIAS, {263, 74, 300, 300}, 1.0},
        {Qt::Key_Up, Qt::NoModifier, kIAS, {263, 73, 300, 300}, 1.0},
        {Qt::Key_Right, Qt::ControlModifier, kIAS, {263, 73, 301, 300}, 1.0},
        {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, kIAS, {263, 73, 301, 290}, 1.0},
        {Qt::Key_Plus, Qt::NoModifier, kIAS, {263, 73, 301, 290}, 1.05},
        {Qt::Key_Equal, Qt::NoModifier, kIAS, {263, 73, 301, 290}, 1.1025},
        {Qt::Key_Minus, Qt::NoModifier, kIAS, {263, 73, 301, 290}, 1.05},
        {Qt::Key_Tab, Qt::NoModifier, kCLK, {263, 73, 301, 290}, 1.05},
        {Qt::Key_Tab, Qt::NoModifier, kVSI, {263, 73, 301, 290}, 1.05},  // the hidden ALT is skipped
        {Qt::Key_Right, Qt::NoModifier, kVSI, {263, 73, 301, 290}, 1.05},
        {Qt::Key_Backtab, Qt::ShiftModifier, kCLK, {263, 73, 301, 290}, 1.05},
        {Qt::Key_Backtab, Qt::ShiftModifier, kIAS, {263, 73, 301, 290}, 1.05},
        // Round the end, to the table's last row.
        {Qt::Key_Backtab, Qt::ShiftModifier, kInstrumentCount - 1, {263, 73, 301, 290}, 1.05},
    };
    for (const auto& s : steps) {
        const std::string row = QKeySequence(s.key | s.modifiers).toString().toStdString();
        QTest::keyClick(w.get(), s.key, s.modifiers);
        EXPECT_EQ(layout->selected(), s.selected) << row;
        EXPECT_EQ(w->mainContainer(kIAS)->geometry(), s.ias) << row;
        EXPECT_EQ(w->copyContainer(kIAS)->geometry(), s.ias.translated(half, 0)) << row;
        EXPECT_DOUBLE_EQ(layout->layout().zoom[kIAS], s.zoom) << row;
        EXPECT_FLOAT_EQ(w->instrument(kIAS)->camera().focalLength(), float(50 * s.zoom)) << row;
    }
    EXPECT_EQ(w->mainContainer(kVSI)->geometry(), rectOf(defaultViewerRect(kVSI)).translated(1, 0));

    // Esc: everything back as the file has it, and layout mode left.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(layout->active());
    EXPECT_EQ(w->mainContainer(kIAS)->geometry(), rectOf(defaultViewerRect(kIAS)));
    EXPECT_EQ(w->copyContainer(kIAS)->geometry(), rectOf(defaultViewerRect(kIAS)).translated(half, 0));
    EXPECT_EQ(w->mainContainer(kVSI)->geometry(), rectOf(defaultViewerRect(kVSI)));
    EXPECT_FLOAT_EQ(w->instrument(kIAS)->camera().focalLength(), 50.0f);
    EXPECT_EQ(readFile(iniPath_), "[IAS]\nDUAL=1\n[ALT]\nENABLED=0\n");

    // Ctrl+E twice keeps what was done (unsaved) in the window; the selection
    // stays where it was (the table's last row).
    const int last = kInstrumentCount - 1;
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(layout->selected(), last);
    QTest::keyClick(w.get(), Qt::Key_Down, Qt::NoModifier);
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(layout->active());
    EXPECT_EQ(w->mainContainer(last)->geometry(), rectOf(defaultViewerRect(last)).translated(0, 1));
}

// A ZOOM in the file whose focal length does not fit a float: layout mode's
// zoom keys give the camera the focal length the start gave it (0, which the
// camera takes as 1), never one past a float's range.
TEST_F(LayoutWindow, AZoomBeyondAFloatKeepsAFocalLengthInRange)
{
    writeFile(iniPath_, "[IAS]\nZOOM=1e300\n");
    auto w = openPanel();
    LayoutMode* layout = w->layoutMode();
    const auto& camera = w->instrument(kIAS)->camera();
    EXPECT_EQ(camera.focalLength(), 0.0f);
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(layout->selected(), int(kIAS));
    // Up: past the keys' limit, the zoom stays; down: 5 % less, still far
    // beyond a float.
    for (Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus}) {
        QTest::keyClick(w.get(), key);
        EXPECT_GT(layout->layout().zoom[kIAS], 1e299) << key;
        EXPECT_EQ(camera.focalLength(), 0.0f) << key;
    }
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(camera.focalLength(), 0.0f);
}

// A file that cannot be written: a message that names it, the layout stays in
// the window and in layout mode, the file is untouched; saving works once the
// file is writable again.
TEST_F(LayoutWindow, SaveIntoAReadOnlyFileKeepsTheLayoutAndSaysWhy)
{
    writeFile(iniPath_, "[IAS]\nLEFT=272\n");
    ASSERT_EQ(::chmod(iniPath_.c_str(), 0444), 0);
    auto w = openPanel();
    LayoutMode* layout = w->layoutMode();
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);

    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMessageBox* b : w->findChildren<QMessageBox*>())
                if (b->isVisible())
                    box = b;
            return box != nullptr;
        },
        3000));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QString::fromStdString(iniPath_))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("read-only"))) << box->text().toStdString();
    EXPECT_TRUE(layout->banner()->text().contains(QStringLiteral("read-only")));
    EXPECT_TRUE(layout->active());
    EXPECT_EQ(w->mainContainer(kIAS)->geometry().topLeft(), QPoint(282, 64));
    EXPECT_EQ(readFile(iniPath_), "[IAS]\nLEFT=272\n");
    box->close();

    ASSERT_EQ(::chmod(iniPath_.c_str(), 0644), 0);
    EXPECT_EQ(layout->save(), "");
    EXPECT_EQ(readFile(iniPath_), "[IAS]\nLEFT=282\n");
    EXPECT_TRUE(layout->banner()->text().contains(QStringLiteral("Guardado en")));
    // The next change makes the message stale: it goes.
    QTest::keyClick(w.get(), Qt::Key_Left);
    EXPECT_FALSE(layout->banner()->text().contains(QStringLiteral("Guardado en")));
}

// The instruments keep drawing and the session keeps running in layout mode:
// values that arrive while a viewer is being moved reach the scene and the screen.
TEST_F(LayoutWindow, SessionKeepsRunningInLayoutMode)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    writeFile(iniPath_, "[IOCPSERVER]\nPORT=" + std::to_string(server.serverPort()) + "\n[RENDER]\nTIME=20\n");
    auto w = openPanel();
    LayoutMode* layout = w->layoutMode();
    scene::Viewer* viewer = w->mainViewer(kIAS);

    QTcpSocket* peer = nullptr;
    QByteArray received;
    int stage = 0;
    std::uint64_t drawsBefore = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        if (peer)
            received += peer->readAll();
        if (stage == 0 && received.contains("\r\n")) {
            // Connected: enter layout mode and move the airspeed viewer.
            QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
            QTest::keyClick(w.get(), Qt::Key_Right, Qt::ShiftModifier);
            drawsBefore = viewer->drawCount();
            peer->write("Arn.Resp:59=12000:\r\n");
            peer->flush();
            stage = 1;
        } else if (stage == 1 && w->instruments().tracedValues().airspeed == 12000 &&
                   viewer->drawCount() > drawsBefore) {
            stage = 2;
            peer->write("Arn.Fin:\r\n");
            peer->flush();
        }
        if (clock.elapsed() > 8000 && stage < 2) {
            ADD_FAILURE() << "stage " << stage << ", airspeed applied " << w->instruments().tracedValues().airspeed;
            stage = 2;
            w->close();
        }
    });
    poll.start();
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);  // returns when the session ends
    poll.stop();
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(layout->active());
    EXPECT_EQ(w->state().FAirspeed, 12000);
    EXPECT_EQ(w->instruments().tracedValues().airspeed, 12000);
    EXPECT_EQ(w->mainContainer(kIAS)->geometry().topLeft(), QPoint(282, 64));
}

namespace {

// A file's inode and text; none when it is missing. Every save replaces the
// file by a rename: a new inode is a new write.
struct FileState {
    bool exists = false;
    ino_t inode = 0;
    std::string text;
    long long writtenNs = 0;  // its modification time
    bool operator==(const FileState&) const = default;
};

FileState fileState(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_ino, readFile(path), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

// Ctrl+PgDn and Ctrl+PgUp outside layout mode: the level is kept for the next
// start in the file layout mode saves to, as layout mode writes it (only the
// key changed, every other byte as it was); nothing is written while the
// level is what the file holds.
TEST_F(LayoutWindow, BrightnessKeysAreKeptForTheNextStart)
{
    const std::string original = "; my cockpit\r\n[MAIN]\r\nPOSX = 0\r\n\r\n[IAS]\r\nLEFT=272\r\n";
    writeFile(iniPath_, original);
    const FileState untouched = fileState(iniPath_);
    {
        auto w = openPanel();
        PanelLighting* lighting = w->lighting();
        ASSERT_EQ(lighting->level(), 100);
        // At the top a step up changes nothing: nothing drawn, nothing written.
        QTest::keyClick(w.get(), Qt::Key_PageUp, Qt::ControlModifier);
        QTest::qWait(1200);
        EXPECT_EQ(lighting->level(), 100);
        EXPECT_EQ(fileState(iniPath_), untouched);

        // Three steps down: the first is written at once, the level after the
        // last a second after it.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(w.get(), Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(lighting->level(), 85);
        EXPECT_FLOAT_EQ(w->mainViewer(kEHSI)->brightness(), 0.85f);
        EXPECT_EQ(readFile(iniPath_),
                  "; my cockpit\r\n[MAIN]\r\nPOSX = 0\r\nBRIGHTNESS=95\r\n\r\n[IAS]\r\nLEFT=272\r\n");
        const FileState first = fileState(iniPath_);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileState(iniPath_) != first; }, 3000));
        EXPECT_GE(sinceFirst.elapsed(), 990);
        EXPECT_EQ(readFile(iniPath_),
                  "; my cockpit\r\n[MAIN]\r\nPOSX = 0\r\nBRIGHTNESS=85\r\n\r\n[IAS]\r\nLEFT=272\r\n");

        // Down and up again within the second: back at what the file holds,
        // nothing is written.
        const FileState saved = fileState(iniPath_);
        QTest::keyClick(w.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(w.get(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(lighting->level(), 85);
        QTest::qWait(1500);
        EXPECT_EQ(fileState(iniPath_), saved);
        EXPECT_FALSE(w->layoutMode()->active());
        // A step waiting for its second is written when the panel closes.
        QTest::keyClick(w.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(w.get(), Qt::Key_PageDown, Qt::ControlModifier);
        w->close();
        EXPECT_EQ(readFile(iniPath_),
                  "; my cockpit\r\n[MAIN]\r\nPOSX = 0\r\nBRIGHTNESS=75\r\n\r\n[IAS]\r\nLEFT=272\r\n");
    }
    auto again = openPanel();
    EXPECT_EQ(again->lighting()->level(), 75);
    for (int i = 0; i < kInstrumentCount; ++i)
        EXPECT_FLOAT_EQ(again->mainViewer(i)->brightness(), 0.75f) << i;
}

// A key held down (its repeats): the file is written at most once a second
// while it is held, and holds the level it was let go at.
TEST_F(LayoutWindow, AHeldBrightnessKeyWritesAtMostOnceASecond)
{
    writeFile(iniPath_, "[MAIN]\nBRIGHTNESS=100\n");
    auto w = openPanel();
    std::vector<long long> writes;  // the files' modification times, ms
    FileState last = fileState(iniPath_);
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const FileState now = fileState(iniPath_);
        if (now != last) {
            writes.push_back(now.writtenNs / 1000000);
            last = now;
        }
    });
    watch.start();
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    const long long startNs = start.tv_sec * 1000000000LL + start.tv_nsec;
    // 19 repeats, 120 ms apart: from 100 % down to the lowest level, 5 %.
    for (int k = 0; k < 19; ++k) {
        QTest::keyClick(w.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QTest::qWait(120);
    }
    EXPECT_EQ(w->lighting()->level(), 5);
    const qint64 letGo = clock.elapsed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(iniPath_) == "[MAIN]\nBRIGHTNESS=5\n"; }, 3000));
    QTest::qWait(1200);  // and nothing after that
    watch.stop();
    ASSERT_GE(writes.size(), 2u) << "held " << letGo << " ms";
    EXPECT_LE(writes.front() - (startNs / 1000000), 100) << "the first step is written at once";
    // Apart by a second at least (less the file system's clock step).
    for (std::size_t k = 1; k < writes.size(); ++k)
        EXPECT_GE(writes[k] - writes[k - 1], 990) << "write " << k;
    EXPECT_LE(writes.size(), std::size_t(letGo / 1000 + 2));
}

// Dimmed to 30 %, layout mode's outlines and banner keep their colours while
// the instruments under them dim; its save keeps [MAIN] BRIGHTNESS as the
// file has it.
TEST_F(LayoutWindow, OutlinesAndBannerAreNotDimmed)
{
    REQUIRE_X_INPUT();
    struct Shown {
        QImage edge, label, corner, banner, dial;
    };
    auto shownAt = [&](const std::string& brightness) {
        writeFile(iniPath_, "[MAIN]\nBRIGHTNESS = " + brightness + "\n[IAS]\nLEFT=272\n");
        auto w = openPanel();
        key("ctrl+e");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->layoutMode()->active(); }, 3000));
        QTest::qWait(400);
        const QPoint ias = w->mapToGlobal(QPoint(272, 64));
        Shown s;
        s.edge = screenAt(QRect(ias + QPoint(0, 40), QSize(2, 220)));
        s.label = screenAt(QRect(ias, QSize(24, 12)));
        s.corner = screenAt(QRect(ias + QPoint(300 - 10, 300 - 10), QSize(10, 10)));
        s.banner =
            screenAt(QRect(w->layoutMode()->banner()->mapToGlobal(QPoint(0, 0)), w->layoutMode()->banner()->size()));
        s.dial = screenAt(QRect(ias + QPoint(20, 20), QSize(260, 260)));
        EXPECT_EQ(QColor(s.edge.pixel(0, 100)), QColor(0, 255, 140));
        // The layout mode's save writes LEFT only.
        key("Right");
        key("ctrl+s");
        EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(iniPath_).find("LEFT=273") != std::string::npos; }, 3000));
        EXPECT_EQ(readFile(iniPath_), "[MAIN]\nBRIGHTNESS = " + brightness + "\n[IAS]\nLEFT=273\n");
        w->close();
        return s;
    };
    const Shown full = shownAt("100");
    const Shown dim = shownAt("0x1E");  // 30
    EXPECT_EQ(dim.edge, full.edge);
    EXPECT_EQ(dim.label, full.label);
    EXPECT_EQ(dim.corner, full.corner);
    EXPECT_EQ(dim.banner, full.banner);
    // The dial under them is dimmed: its brightest white at 30 %.
    auto brightest = [](const QImage& image) {
        int top = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                top = std::max(top, qGray(image.pixel(x, y)));
        return top;
    };
    EXPECT_GT(brightest(full.dial), 200);
    EXPECT_LE(brightest(dim.dial), int(0.3 * brightest(full.dial) + 1.5));
    EXPECT_GT(brightest(dim.dial), int(0.3 * brightest(full.dial) - 1.5));
}

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(scene::Viewer::windowFormat());  // as the panel does
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
