#include "scene/gl/asset_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace scene {

std::string findAssetDir()
{
    QString exeDir;
    if (QCoreApplication::instance())
        exeDir = QCoreApplication::applicationDirPath();
    else
        exeDir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    if (!exeDir.isEmpty()) {
        // The build folder has an assets/ of its own (the generators' build
        // files): only a folder holding the font settings is the asset folder.
        QDir beside(exeDir + QStringLiteral("/assets"));
        if (beside.exists(QStringLiteral("fonts.ini")))
            return beside.absolutePath().toStdString();
    }
#ifdef PANEL_SOURCE_ASSET_DIR
    return PANEL_SOURCE_ASSET_DIR;
#else
    return "assets";
#endif
}

}  // namespace scene
