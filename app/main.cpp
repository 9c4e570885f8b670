// Panel Corvel: start-up.
#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ini.h"
#include "app/ini_location.h"
#include "app/layout_mode.h"
#include "app/panel_window.h"
#include "app/stop_signals.h"
#include "common/event_log.h"
#include "scene/gl/viewer.h"
#include "instruments/instrument_table.h"

#ifdef PANEL_TRACE
#include <ctime>
// Measurement build only: start-up milestones on standard error.
static void traceMark(const char* what)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast comes before the multiplication so that the product is computed in 64 bits even
    // where tv_sec is narrower. The mark is in nanoseconds: 12 s and 5 ns print as 12000000005.
    std::fprintf(stderr, "trace mark %s %lld\n", what, (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
}
#else
static void traceMark(const char*) {}
#endif

#ifndef PANEL_VERSION
// Must be a string literal, since it is passed to printf for %s.
#define PANEL_VERSION "unknown"
#endif

// The codes of the instrument table's rows that pass the test, one space before each.
static std::string instrumentCodes(bool (*passes)(const InstrumentRow&))
{
    // The test is a plain function pointer, so only lambdas without captures can be passed. When
    // no row passes, the result is empty and the help line simply ends at its colon.
    std::string codes;
    for (const InstrumentRow& row : instrumentTable())
        if (passes(row))
            codes += std::string(" ") + row.code;
    return codes;
}

// Usage on standard output, before any window system is touched.
static void printHelp()
{
    std::error_code error;
    // The path comes from /proc because no QApplication exists yet to give applicationFilePath().
    // The overload with an error code does not throw; on failure the help shows a generic
    // description in place of the path.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string beside = error ? std::string("<executable>.ini beside the executable")
                                     : iniPathForExecutable(exe.string()) + " (beside the executable)";
    // The %s fields take their arguments in order: version, path of the INI file, then the codes
    // of all instruments, of those with a copy and of those with a shadows key. A percent sign
    // meant for the reader has to be written %%. The temporary strings behind the c_str() calls
    // live until printf returns.
    std::printf("Usage: panel [--help] [--version] [--connect] [Qt options]\n"
                "\n"
                "Panel Corvel %s: the main-panel instruments of an airliner, moved by the values\n"
                "of an IOCP server.\n"
                "\n"
                "Configuration file, the first found of:\n"
                "  %s\n"
                "  $XDG_CONFIG_HOME/panel-corvel/panel-corvel.ini (XDG_CONFIG_HOME unset: ~/.config)\n"
                "  /etc/panel-corvel/panel-corvel.ini\n"
                "None found: server 127.0.0.1:8090, every instrument shown.\n"
                "Layout mode saves into the file read when it lies beside the executable, unless\n"
                "no file can be made in its folder; otherwise into\n"
                "$XDG_CONFIG_HOME/panel-corvel/panel-corvel.ini (made when missing, as a copy of\n"
                "the file read), which is read first at the next start.\n"
                "Instrument sections (ZOOM, ENABLED, WIDTH, HEIGHT, LEFT, TOP):%s\n"
                "  DUAL=1 shows a second copy of:%s\n"
                "  SHADOWS=0 removes the shadows of:%s\n"
                "\n"
                "Options:\n"
                "  --connect     connect to the IOCP server at start, as \"Conectar\" does, and keep\n"
                "                trying until it answers ([IOCPSERVER] CONNECT=1 in the\n"
                "                configuration file does the same); for a panel started at boot\n"
                "\n"
                "The connection: an attempt waits at most 2 s for the server's answer (a host\n"
                "name's look-up at most 10 s) and the next one starts 200 ms after a failure;\n"
                "the window stays usable meanwhile. Once connected, a server that leaves what\n"
                "the panel sent unacknowledged for 5 s, or that neither sends anything nor\n"
                "answers the link's probes (sent after 2 s of silence) for 5 s, is taken as\n"
                "gone and the panel connects again; a server that is merely silent answers\n"
                "the probes and stays connected.\n"
                "\n"
                "Keys and mouse:\n"
                "  Ctrl+C        connect to the IOCP server (\"Conectar\")\n"
                "  right click   menu: \"Cerrar\" closes the panel, \"Conectar\" connects,\n"
                "                \"Ajustar posiciones\" is layout mode\n"
                "  Ctrl+E        layout mode on and off: fit the instruments to a cockpit\n"
                "                (drag to move, drag the lower-right corner to resize, wheel to zoom;\n"
                "                Tab selects, arrows move, Ctrl+arrows resize, +/- zoom)\n"
                "  Ctrl+S        in layout mode: save the layout\n"
                "  Esc           in layout mode: put back the layout of the last save and leave\n"
                "  Ctrl+PgUp     instrument lights 5 %% brighter (up to 100 %%)\n"
                "  Ctrl+PgDn     instrument lights 5 %% dimmer (down to 5 %%); the level set by\n"
                "                these keys is saved as [MAIN] BRIGHTNESS where layout mode saves\n"
                "\n"
                "Signals: SIGTERM, SIGINT and SIGHUP close the panel as closing its window\n"
                "does (the end line sent, a brightness waiting saved, exit status 0).\n"
                "\n"
                "Environment:\n"
                "  PANEL_MULTISAMPLE   1: smooth edges (multisampling) even on a software renderer;\n"
                "                      0: never; unset: on unless the renderer is a software one\n"
                "  LP_NUM_THREADS      drawing threads of Mesa's software renderer; unset: 0 on X11\n"
                "                      with partial frames (the panel's own thread draws), else\n"
                "                      one per core\n"
                "  PANEL_PRESENT_COPY  1: partial frames are shown by Mesa's glXCopySubBufferMESA\n"
                "                      rather than sent by the panel (XPutImage)\n"
                "  XDG_CONFIG_HOME     where the per-user configuration file is looked for\n"
                "  DISPLAY, QT_QPA_PLATFORM\n"
                "                      the X display and Qt's window-system plugin\n"
                "\n"
                "What the panel does (configuration, connection, failures) is told on standard\n"
                "error, one line per event. Other arguments are Qt's (for example -platform xcb).\n",
                PANEL_VERSION, beside.c_str(), instrumentCodes([](const InstrumentRow&) { return true; }).c_str(),
                instrumentCodes([](const InstrumentRow& row) { return row.hasCopy(); }).c_str(),
                instrumentCodes([](const InstrumentRow& row) { return row.hasShadowsKey; }).c_str());
}

// weston 10 starts its [autolaunch] program (the kiosk) with the signals it
// handles itself still blocked: such a panel would never end on SIGTERM (kill,
// systemctl stop). Signals meant for the panel reach it, whoever started it.
static void unblockSignals()
{
    sigset_t none;
    sigemptyset(&none);
    // SIG_SETMASK replaces the whole mask with the empty set, whatever was blocked before. It
    // changes the calling thread only, but threads created later inherit its mask, so main calls
    // this before Qt can start any.
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

int main(int argc, char** argv)
{
    traceMark("main");
    unblockSignals();
    bool connectAtStart = false;
    // The arguments are only read here, not removed, so Qt still receives the full list. The scan
    // runs to the end unless help or version is met: "--connect --help" prints the help and
    // connects to nothing, and of --help and --version the first one given wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connect") == 0)
            connectAtStart = true;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Panel Corvel %s\n", PANEL_VERSION);
            return 0;
        }
    }
    // Every viewer draws with one shared context in this format (compatibility
    // profile 2.1, depth and stencil, no multisampling in the windows).
    QSurfaceFormat::setDefaultFormat(scene::Viewer::windowFormat());

    // Takes argc by reference and removes the options Qt recognises, so the panel's own options
    // are looked for before this. It must exist before any widget, the error box below included.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Panel Corvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Panel Corvel"));
    scene::Viewer::prepareDriverEnvironment();

    // The same path and search roots serve both the search for the file and the choice of the save
    // target further down, so the two work from the same places.
    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    const IniSearchRoots roots = iniSearchRootsFromEnvironment();
    const IniChoice ini = findIniFile(exe, roots);
    // Logged before the window is built, so that the configuration in use is on record even when
    // the construction below fails.
    logEvent(describeIniChoice(ini));
    // Declared outside the try block so that it lasts through the event loop, and after app so
    // that it is destroyed first: widgets must not outlive the QApplication.
    std::unique_ptr<PanelWindow> window;
    try {
        window = std::make_unique<PanelWindow>(ini.path);
    } catch (const std::exception& e) {
        // A missing or broken texture picture: say which, and stop.
        std::fprintf(stderr, "panel: %s\n", e.what());
        // Blocks until the user dismisses the box, so the exit with status 1 waits for that; the
        // line on standard error is written beforehand and does not.
        QMessageBox::critical(nullptr, QStringLiteral("Panel Corvel"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    // Replaces the default target, the file read, before the event loop starts, so no key press
    // can save to the default one first.
    window->layoutMode()->setSaveTarget(iniSaveTarget(exe, ini, roots));
    if (connectAtStart)
        window->connectWhenShown();
    // The handler holds a plain pointer to the window, which stays valid during app.exec() because
    // main owns the window. It allocates, logs and closes a widget, none of which is allowed
    // inside a raw signal handler, so it has to be called from ordinary code on the GUI thread.
    closeOnStopSignals([w = window.get()](int signal) {
        // Gives the name without its prefix, "TERM" for SIGTERM, and null for a number it does not
        // know; hence the prefix added below and the generic wording.
        const char* name = sigabbrev_np(signal);
        logEvent((name ? "SIG" + std::string(name) : std::string("a stop signal")) + " received: closing the panel");
        // Closing comes before quitting so that the window's own close handling runs while the
        // application is still whole.
        w->close();
        // A window never shown does not end the event loop when it closes.
        QCoreApplication::quit();
    });
    traceMark("created");
    window->show();
    traceMark("shown");
    // Returns 0 after quit(), which becomes the exit status; the window is then destroyed before
    // app.
    return app.exec();
}
