// Panel Corvel: start-up.
#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>

#include <cstdio>
#include <memory>

#include "app/ini.h"
#include "app/panel_window.h"

int main(int argc, char** argv)
{
    // Every viewer's context: compatibility profile 2.1 with depth and stencil;
    // multisampling is asked per viewer, never here (it would multisample the
    // window's own composition too).
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    fmt.setVersion(2, 1);
    fmt.setDepthBufferSize(24);
    fmt.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(fmt);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Panel Corvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Panel Corvel"));

    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    std::unique_ptr<PanelPrincipal> window;
    try {
        window = std::make_unique<PanelPrincipal>(IniPathForExecutable(exe));
    } catch (const std::exception& e) {
        // A missing or broken texture picture: say which, and stop.
        std::fprintf(stderr, "panel: %s\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Panel Corvel"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    window->show();
    return app.exec();
}
