#include "common/asset_dir.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

bool holdsFontSettings(const fs::path& dir)
{
    std::error_code ec;
    return fs::is_regular_file(dir / "fonts.ini", ec);
}

// Whether path is dir or lies below it, both taken with links resolved.
bool isInside(const std::string& path, const std::string& dir)
{
    std::error_code ec;
    const fs::path p = fs::canonical(path, ec);
    if (ec)
        return false;
    const fs::path d = fs::canonical(dir, ec);
    if (ec)
        return false;
    // Element by element: a sibling whose name starts like dir is not inside.
    auto at = p.begin();
    for (const fs::path& element : d) {
        if (element.empty())
            continue;  // the empty last element of a path ending in a separator
        if (at == p.end() || *at != element)
            return false;
        ++at;
    }
    return true;
}

// exeDir with a relative path appended, "." and ".." elements and repeated
// separators taken out (links are not resolved), with '/' between elements.
std::string cleanPath(const std::string& exeDir, const char* relative)
{
    return (fs::path(exeDir + relative).lexically_normal()).generic_string();
}

// The folder of the running program's executable; empty when it cannot be
// found.
std::string executableDir()
{
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (n == 0)
            return {};
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    return fs::path(name).parent_path().generic_string();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
#endif
}

}  // namespace

std::string assetDirFor(const std::string& exeDir, const std::string& buildDir, const std::string& sourceAssetDir)
{
    // The build folder has an assets/ of its own (the generators' build
    // files): only a folder holding the font settings is the asset folder.
    const std::string beside = cleanPath(exeDir, "/assets");
    if (holdsFontSettings(beside))
        return beside;
    const std::string installed = cleanPath(exeDir, "/../share/panel-corvel");
    if (holdsFontSettings(installed))
        return installed;
    if (!buildDir.empty() && !sourceAssetDir.empty() && isInside(exeDir, buildDir))
        return sourceAssetDir;
    return installed;
}

std::string findAssetDir()
{
    const std::string exeDir = executableDir();
#if defined(PANEL_SOURCE_ASSET_DIR) && defined(PANEL_BUILD_DIR)
    return assetDirFor(exeDir, PANEL_BUILD_DIR, PANEL_SOURCE_ASSET_DIR);
#else
    return assetDirFor(exeDir, {}, {});
#endif
}
