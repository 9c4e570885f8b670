#include "common/asset_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool holdsFontSettings(const QString& dir) { return QFileInfo(dir + QStringLiteral("/fonts.ini")).isFile(); }

// Whether path is dir or lies below it, both taken with links resolved.
bool isInside(const QString& path, const QString& dir)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString d = QFileInfo(dir).canonicalFilePath();
    if (p.isEmpty() || d.isEmpty())
        return false;
    return p == d || p.startsWith(d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'));
}

}  // namespace

std::string assetDirFor(const std::string& exeDir, const std::string& buildDir, const std::string& sourceAssetDir)
{
    const QString exe = QString::fromStdString(exeDir);
    // The build folder has an assets/ of its own (the generators' build
    // files): only a folder holding the font settings is the asset folder.
    const QString beside = QDir::cleanPath(exe + QStringLiteral("/assets"));
    if (holdsFontSettings(beside))
        return beside.toStdString();
    const QString installed = QDir::cleanPath(exe + QStringLiteral("/../share/panel-corvel"));
    if (holdsFontSettings(installed))
        return installed.toStdString();
    if (!buildDir.empty() && !sourceAssetDir.empty() && isInside(exe, QString::fromStdString(buildDir)))
        return sourceAssetDir;
    return installed.toStdString();
}

std::string findAssetDir()
{
    QString exeDir;
    if (QCoreApplication::instance())
        exeDir = QCoreApplication::applicationDirPath();
    else
        exeDir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
#if defined(PANEL_SOURCE_ASSET_DIR) && defined(PANEL_BUILD_DIR)
    return assetDirFor(exeDir.toStdString(), PANEL_BUILD_DIR, PANEL_SOURCE_ASSET_DIR);
#else
    return assetDirFor(exeDir.toStdString(), {}, {});
#endif
}
