// Which configuration file the panel reads: the first that exists of
//   1. beside the executable, named after it (iniPathForExecutable);
//   2. $XDG_CONFIG_HOME/panel-corvel/panel-corvel.ini (XDG_CONFIG_HOME unset,
//      empty or relative: ~/.config);
//   3. /etc/panel-corvel/panel-corvel.ini.
// With none, every key takes its default. And where layout mode saves: the
// file read when it lies beside the executable, otherwise the user's file of
// step 2, which comes before /etc at the next start. A file beside the
// executable that this user may write but not replace (a folder not theirs)
// is saved into the user's file instead, which from then on comes first.
// Free of Qt.
#pragma once

#include <string>
#include <vector>

struct IniChange;

// The folders the search starts from; the tests give their own.
struct IniSearchRoots {
    std::string configHome;  // $XDG_CONFIG_HOME as set (may be empty)
    std::string home;        // $HOME as set (may be empty)
    std::string systemConfig = "/etc";
};

// The roots of this process's environment. PANEL_TEST_SYSTEM_CONFIG_DIR, when
// set, stands in for /etc: the tests of an installed copy put a system-wide
// file there without touching the real /etc.
IniSearchRoots iniSearchRootsFromEnvironment();

struct IniChoice {
    std::string path;  // the file to read; with found false, the path beside the executable
    bool found = false;
};

// The file of step 1 is passed over for the user's file when the user's file
// exists and the file of step 1 may be written but not replaced
// (iniFileWritableInClosedFolder): saves went to the user's file instead.
IniChoice findIniFile(const std::string& executablePath, const IniSearchRoots& roots);

// One line for standard error: which file was read, or that none was found.
std::string describeIniChoice(const IniChoice& choice);

// The user's file of step 2; empty when neither XDG_CONFIG_HOME nor HOME is an
// absolute path.
std::string userIniPath(const IniSearchRoots& roots);

// Where layout mode writes, and what a file that is not there yet starts as.
struct IniSaveTarget {
    std::string path;
    std::string startFrom;  // copied, then changed, when path is missing; empty: start empty
    // Where saves go when path may be written but not replaced
    // (iniFileWritableInClosedFolder); empty: nowhere else.
    std::string fallback = {};
};

// The file read when it lies beside the executable, with the user's file as
// its fallback. Otherwise the user's file; when the file read was another one
// (the system-wide file), the user's file starts as a copy of it, so that
// every comment and key of it is kept. With no user folder to go to (no
// absolute XDG_CONFIG_HOME or HOME): beside the executable, starting the same
// way, with no fallback.
IniSaveTarget iniSaveTarget(const std::string& executablePath, const IniChoice& read, const IniSearchRoots& roots);

// saveIniChanges (ini_update.h) into target, first making the missing folders
// on the way to it with mode 0700, as a user's configuration folders are made.
std::string saveIniChangesAt(const IniSaveTarget& target, const std::vector<IniChange>& changes);

struct IniSaveResult {
    std::string error;   // empty: saved
    std::string notice;  // saved into the fallback: why, in one line for standard error
};

// saveIniChangesAt into target, or, when target's file may be written but not
// replaced and target has a fallback, into the fallback, started as a copy of
// the file; target then becomes the fallback, for the saves that follow.
IniSaveResult saveIniChangesOrFallBack(IniSaveTarget& target, const std::vector<IniChange>& changes);
