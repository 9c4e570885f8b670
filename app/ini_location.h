// Which configuration file the panel reads: the first that exists of
//   1. beside the executable, named after it (iniPathForExecutable);
//   2. $XDG_CONFIG_HOME/panel-corvel/panel-corvel.ini (XDG_CONFIG_HOME unset,
//      empty or relative: ~/.config);
//   3. /etc/panel-corvel/panel-corvel.ini.
// With none, every key takes its default. Free of Qt.
#pragma once

#include <string>

// The folders the search starts from; the tests give their own.
struct IniSearchRoots {
    std::string configHome;  // $XDG_CONFIG_HOME as set (may be empty)
    std::string home;        // $HOME as set (may be empty)
    std::string systemConfig = "/etc";
};

// The roots of this process's environment.
IniSearchRoots iniSearchRootsFromEnvironment();

struct IniChoice {
    std::string path;  // the file to read; with found false, the path beside the executable
    bool found = false;
};

IniChoice findIniFile(const std::string& executablePath, const IniSearchRoots& roots);

// One line for standard error: which file was read, or that none was found.
std::string describeIniChoice(const IniChoice& choice);
