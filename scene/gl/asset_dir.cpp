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
        QDir beside(exeDir + QStringLiteral("/assets"));
        if (beside.exists())
            return beside.absolutePath().toStdString();
    }
#ifdef PANEL_SOURCE_ASSET_DIR
    return PANEL_SOURCE_ASSET_DIR;
#else
    return "assets";
#endif
}

}  // namespace scene
