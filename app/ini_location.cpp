#include "app/ini_location.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/ini.h"

namespace {

bool isReadableFile(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    return std::ifstream(path).good();
}

std::string environment(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

IniSearchRoots iniSearchRootsFromEnvironment()
{
    IniSearchRoots roots;
    roots.configHome = environment("XDG_CONFIG_HOME");
    roots.home = environment("HOME");
    return roots;
}

IniChoice findIniFile(const std::string& executablePath, const IniSearchRoots& roots)
{
    const std::string beside = iniPathForExecutable(executablePath);
    if (isReadableFile(beside))
        return {beside, true};

    // A relative XDG_CONFIG_HOME is invalid and ignored, as is an empty one.
    std::string configHome = roots.configHome;
    if (configHome.empty() || configHome.front() != '/')
        configHome = roots.home.empty() || roots.home.front() != '/' ? std::string() : roots.home + "/.config";
    if (!configHome.empty()) {
        const std::string user = configHome + "/panel-corvel/panel-corvel.ini";
        if (isReadableFile(user))
            return {user, true};
    }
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
