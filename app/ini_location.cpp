/*
 * Chooses the INI file to read, decides where later saves go and carries them out. The search
 * roots and the executable's path give an IniChoice, from which iniSaveTarget makes the target
 * that the saving functions take. findIniFile and saveIniChangesOrFallBack both ask
 * iniFileWritableInClosedFolder, so a save diverted to the user's file is found there at the next
 * start. The two must keep agreeing on that test.
 */
#include "app/ini_location.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

#include "app/ini.h"
#include "app/ini_update.h"

namespace {

bool isReadableFile(const std::string& path)
{
    std::error_code ec;
    // The error_code form does not throw. An empty path, which userIniPath gives when there is no
    // user folder, counts as no file, as does one that cannot be opened, so the search moves on.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    return std::ifstream(path).good();
}

std::string environment(const char* name)
{
    const char* v = std::getenv(name);
    // getenv's null becomes an empty text, so callers see an unset variable and an empty one
    // alike.
    return v ? std::string(v) : std::string();
}

#ifdef _WIN32
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// How many leading characters of path name its root: "C:/" or "C:\\" (3),
// "//server/share/" or "\\\\server\\share\\" (up to the separator after the
// share); 0 for a path that is not absolute.
std::size_t rootLength(const std::string& path)
{
    // "C:x" has no separator after the colon and is relative to the drive's current folder, so it
    // does not count. The cast is needed because isalpha is undefined for negative values.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && isSeparator(path[2]))
        return 3;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t at = 2;
        // Passes the server, then the share, each with its separator: "//server/share/x" moves at
        // from 2 to 9 to 15.
        for (int element = 0; element < 2 && at < path.size(); ++element) {
            while (at < path.size() && !isSeparator(path[at]))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    return 0;
}

bool isAbsolute(const std::string& path) { return rootLength(path) > 0; }

int makeFolder(const std::string& folder) { return ::_mkdir(folder.c_str()); }

std::size_t nextSeparator(const std::string& path, std::size_t from) { return path.find_first_of("/\\", from); }

std::size_t firstSeparatorAfterRoot(const std::string& path)
{
    // For "C:/a/b.ini" the search starts at 3 and finds 4, so the first folder is "C:/a" and not
    // the drive. The minimum of 1 keeps a leading separator from giving an empty folder name.
    return nextSeparator(path, std::max<std::size_t>(rootLength(path), 1));
}
#else
bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

int makeFolder(const std::string& folder) { return ::mkdir(folder.c_str(), 0700); }

std::size_t nextSeparator(const std::string& path, std::size_t from) { return path.find('/', from); }

// Starting at 1 passes the leading '/', before which there is no folder name.
std::size_t firstSeparatorAfterRoot(const std::string& path) { return nextSeparator(path, 1); }
#endif

// Makes every missing folder above path, outermost first (mode 0700 where
// folders have modes); an empty text, or the message naming the folder that
// could not be made.
std::string makeFoldersAbove(const std::string& path)
{
    // Each separator ends one folder: "/home/u/p.ini" tries "/home", then "/home/u". The file name
    // has no separator after it and is not made.
    for (std::size_t slash = firstSeparatorAfterRoot(path); slash != std::string::npos;
         slash = nextSeparator(path, slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // Making the folder without looking first lets another process make it at the same time;
        // EEXIST then counts as success.
        if (makeFolder(folder) == 0 || errno == EEXIST)
            continue;
        return "Cannot save " + path + ": cannot make the folder " + folder + ": " + std::strerror(errno);
    }
    return {};
}

}  // namespace

IniSearchRoots iniSearchRootsFromEnvironment()
{
    IniSearchRoots roots;
    roots.configHome = environment("XDG_CONFIG_HOME");
    roots.home = environment("HOME");
    const std::string testSystem = environment("PANEL_TEST_SYSTEM_CONFIG_DIR");
    // Otherwise the default given in IniSearchRoots stays.
    if (!testSystem.empty())
        roots.systemConfig = testSystem;
    return roots;
}

namespace {

// The file of step 1. On Windows a path may separate its folders with
// backslashes, which iniPathForExecutable does not take for separators: they
// are given to it as '/'.
std::string besideExecutable(const std::string& executablePath)
{
#ifdef _WIN32
    std::string path = executablePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return iniPathForExecutable(path);
#else
    return iniPathForExecutable(executablePath);
#endif
}

}  // namespace

std::string userIniPath(const IniSearchRoots& roots)
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as is an empty one.
    std::string configHome = roots.configHome;
    // With neither folder absolute, configHome becomes empty and so does the result, which callers
    // take as no user's file.
    if (!isAbsolute(configHome))
        configHome = isAbsolute(roots.home) ? roots.home + "/.config" : std::string();
    return configHome.empty() ? std::string() : configHome + "/panel-corvel/panel-corvel.ini";
}

IniChoice findIniFile(const std::string& executablePath, const IniSearchRoots& roots)
{
    const std::string beside = besideExecutable(executablePath);
    const std::string user = userIniPath(roots);
    if (isReadableFile(beside)) {
        // The write test comes last, so it runs just when there is a user's file to prefer; on
        // Windows it makes and removes a probe file.
        if (user != beside && isReadableFile(user) && iniFileWritableInClosedFolder(beside))
            return {user, true};
        return {beside, true};
    }

    if (isReadableFile(user))
        return {user, true};
    if (!roots.systemConfig.empty()) {
        const std::string system = roots.systemConfig + "/panel-corvel/panel-corvel.ini";
        if (isReadableFile(system))
            return {system, true};
    }
    return {beside, false};
}

std::string describeIniChoice(const IniChoice& choice)
{
    if (choice.found)
        return "configuration read from " + choice.path;
    return "no configuration file found: defaults used";
}

IniSaveTarget iniSaveTarget(const std::string& executablePath, const IniChoice& read, const IniSearchRoots& roots)
{
    const std::string beside = besideExecutable(executablePath);
    const std::string user = userIniPath(roots);
    // The paths are compared as text, so executablePath must be spelled as it was for findIniFile.
    // When there is no user's file path, the fallback is empty as well.
    if (read.found && read.path == beside)
        return {beside, {}, user != beside ? user : std::string()};
    const std::string path = user.empty() ? beside : user;
    // A system-wide file that was read becomes startFrom; when the user's own file was read, the
    // paths are equal and startFrom stays empty.
    return {path, read.found && read.path != path ? read.path : std::string(), {}};
}

std::string saveIniChangesAt(const IniSaveTarget& target, const std::vector<IniChange>& changes)
{
    // The folders must exist first, because saveIniChanges makes its temporary file in the
    // target's folder.
    if (std::string error = makeFoldersAbove(target.path); !error.empty())
        return error;
    return saveIniChanges(target.path, changes, target.startFrom);
}

IniSaveResult saveIniChangesOrFallBack(IniSaveTarget& target, const std::vector<IniChange>& changes)
{
    IniSaveResult result;
    if (target.fallback.empty() || target.fallback == target.path || !iniFileWritableInClosedFolder(target.path)) {
        result.error = saveIniChangesAt(target, changes);
        return result;
    }
    const std::string file = target.path;
    const std::string why = file + " cannot be replaced: no new file can be made in its folder";
    // Its own fallback is empty, so later saves take the direct branch above. The file is a
    // starting copy just when the user's file does not exist; an existing one keeps its content
    // and gets the changes.
    const IniSaveTarget fallback{target.fallback, file, {}};
    // Must be asked before the save, after which the file exists either way.
    const bool made = !isReadableFile(fallback.path);
    result.error = saveIniChangesAt(fallback, changes);
    // On failure target is left as it was, so the next save tries the same way again.
    if (!result.error.empty()) {
        result.error += " (" + why + ")";
        return result;
    }
    result.notice = why + "; saved into " + fallback.path + (made ? ", made as a copy of it," : ",") +
                    " which the panel reads in its place from now on";
    target = fallback;
    return result;
}
