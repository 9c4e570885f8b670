// Panel Corvel: start-up.
#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>

#include <cstdio>
#include <memory>

#include "app/ini.h"
#include "app/ini_location.h"
#include "app/panel_window.h"
#include "scene/gl/viewer.h"

#ifdef PANEL_TRACE
#include <ctime>
// Measurement build only: start-up milestones on standard error.
static void traceMark(const char* what)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "trace mark %s %lld\n", what, (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
}
#else
static void traceMark(const char*) {}
#endif

int main(int argc, char** argv)
{
    traceMark("main");
    // Every viewer draws with one shared context in this format (compatibility
    // profile 2.1, depth and stencil, no multisampling in the windows).
    QSurfaceFormat::setDefaultFormat(scene::Viewer::windowFormat());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Panel Corvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Panel Corvel"));

    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    const IniChoice ini = findIniFile(exe, iniSearchRootsFromEnvironment());
    std::fprintf(stderr, "%s\n", describeIniChoice(ini).c_str());
    std::unique_ptr<PanelPrincipal> window;
    try {
        window = std::make_unique<PanelPrincipal>(ini.path);
    } catch (const std::exception& e) {
        // A missing or broken texture picture: say which, and stop.
        std::fprintf(stderr, "panel: %s\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Panel Corvel"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    traceMark("created");
    window->show();
    traceMark("shown");
    return app.exec();
}
