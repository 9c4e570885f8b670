// The panel's --help and --version answer without a display: they exit 0
// before any window system is touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>

#include "instruments/instrument_table.h"

namespace {

struct PanelRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

// Runs the panel with no display at all: no DISPLAY, no WAYLAND_DISPLAY, and
// Qt's platform plugin unset or set to xcb.
PanelRun runPanel(const QStringList& args, bool platformXcb)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (platformXcb)
        env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(PANEL_EXE, args);
    PanelRun r;
    if (!p.waitForStarted(5000))
        return r;
    r.finished = p.waitForFinished(20000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(PanelCommandLine, VersionAndHelpNeedNoDisplay)
{
    const QString besideIni = QFileInfo(PANEL_EXE).absolutePath() + "/panel.ini";
    struct Case {
        QStringList args;
        QStringList shown;  // texts the output must hold
    };
    const Case cases[] = {
        {{"--version"}, {QStringLiteral("Panel Corvel " PANEL_VERSION_TEXT "\n")}},
        {{"-platform", "xcb", "--version"}, {QStringLiteral("Panel Corvel " PANEL_VERSION_TEXT "\n")}},
        {{"--help"},
         {"Usage: panel", "Panel Corvel " PANEL_VERSION_TEXT, besideIni,
          "$XDG_CONFIG_HOME/panel-corvel/panel-corvel.ini", "/etc/panel-corvel/panel-corvel.ini", "PANEL_MULTISAMPLE",
          "Ctrl+C", "right click", "\"Conectar\"", "\"Cerrar\"", "Ctrl+E", "Ctrl+S", "Esc", "Ctrl+PgUp", "Ctrl+PgDn",
          "[MAIN] BRIGHTNESS", "--connect", "[IOCPSERVER] CONNECT=1"}},
        {{"-h"}, {"Usage: panel"}},
    };
    for (const Case& c : cases) {
        for (bool xcb : {false, true}) {
            SCOPED_TRACE((c.args.join(' ') + (xcb ? " (QT_QPA_PLATFORM=xcb)" : " (no QT_QPA_PLATFORM)")).toStdString());
            const PanelRun r = runPanel(c.args, xcb);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.status, QProcess::NormalExit);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            for (const QString& text : c.shown)
                EXPECT_TRUE(r.out.contains(text)) << text.toStdString() << "\nin:\n" << r.out.toStdString();
        }
    }
}

// The same environment really has no display: without those arguments the
// panel cannot start, so the answers above came before any window.
TEST(PanelCommandLine, WithoutThemThePanelNeedsADisplay)
{
    const PanelRun r = runPanel({}, true);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.status == QProcess::CrashExit || r.code != 0);
    EXPECT_TRUE(r.out.isEmpty());
}

// --help names the instruments' INI sections as the instrument table has
// them: every row's code, then the rows with a second viewer and the rows with
// a SHADOWS key, each line word for word.
TEST(PanelCommandLine, HelpListsTheInstrumentSectionsOfTheTable)
{
    std::string all, copies, shadows;
    for (const InstrumentRow& row : instrumentTable()) {
        all += std::string(" ") + row.code;
        if (row.hasCopy())
            copies += std::string(" ") + row.code;
        if (row.hasShadowsKey)
            shadows += std::string(" ") + row.code;
    }
    const PanelRun r = runPanel({"--help"}, false);
    ASSERT_TRUE(r.finished);
    const std::string out = r.out.toStdString();
    for (const std::string& line :
         {"Instrument sections (ZOOM, ENABLED, WIDTH, HEIGHT, LEFT, TOP):" + all + "\n",
          "  DUAL=1 shows a second copy of:" + copies + "\n", "  SHADOWS=0 removes the shadows of:" + shadows + "\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
