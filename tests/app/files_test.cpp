// Where the panel finds its configuration file and its pictures, on folders
// made for each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/ini_location.h"
#include "app/ini_update.h"
#include "common/asset_dir.h"
#include "tests/support/temp_folder.h"
#ifndef _WIN32
#include <unistd.h>

#include "tests/support/ordinary_user.h"
#endif

namespace fs = std::filesystem;

namespace {

class TempTree {
public:
    TempTree() : root_(testsupport::makeTempFolder("panel-files-")) {}
    ~TempTree()
    {
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void file(const std::string& relative) const
    {
        fs::create_directories(fs::path(path(relative)).parent_path());
        std::ofstream(path(relative)) << "[RENDER]\nTIME=40\n";
    }
    void folder(const std::string& relative) const { fs::create_directories(path(relative)); }
    void write(const std::string& relative, const std::string& text) const
    {
        fs::create_directories(fs::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary) << text;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& relative) const
    {
        std::error_code ec;
        return fs::exists(fs::symlink_status(path(relative), ec));
    }

private:
    std::string root_;
};

}  // namespace

TEST(IniLookup, FirstExistingFileWins)
{
    // Which files exist, the roots given, and which file is read (empty: none).
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* configHome;  // relative to the tree; nullptr: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"nothing anywhere", {}, "cfg", "home", nullptr},
        {"beside the executable",
         {"opt/bin/panel-corvel.ini", "cfg/panel-corvel/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini"},
         "cfg",
         "home",
         "opt/bin/panel-corvel.ini"},
        {"user's config home",
         {"cfg/panel-corvel/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini",
          "home/.config/panel-corvel/panel-corvel.ini"},
         "cfg",
         "home",
         "cfg/panel-corvel/panel-corvel.ini"},
        {"config home unset: ~/.config",
         {"home/.config/panel-corvel/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini"},
         nullptr,
         "home",
         "home/.config/panel-corvel/panel-corvel.ini"},
        {"config home set: ~/.config not read", {"home/.config/panel-corvel/panel-corvel.ini"}, "cfg", "home", nullptr},
        {"system-wide", {"etc/panel-corvel/panel-corvel.ini"}, "cfg", "home", "etc/panel-corvel/panel-corvel.ini"},
        {"no config home and no home: system-wide",
         {"etc/panel-corvel/panel-corvel.ini"},
         nullptr,
         nullptr,
         "etc/panel-corvel/panel-corvel.ini"},
        {"other names are not read",
         {"opt/bin/panel.ini", "cfg/panel-corvel/panel.ini", "cfg/panel-corvel.ini", "etc/panel-corvel.ini"},
         "cfg",
         "home",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ASSERT_FALSE(t.root().empty());
        t.folder("opt/bin");
        for (const auto& f : c.files)
            t.file(f);
        IniSearchRoots roots;
        roots.configHome = c.configHome ? t.path(c.configHome) : std::string();
        roots.home = c.home ? t.path(c.home) : std::string();
        roots.systemConfig = t.path("etc");
        const IniChoice choice = findIniFile(t.path("opt/bin/panel-corvel"), roots);
        if (c.expected) {
            EXPECT_TRUE(choice.found);
            EXPECT_EQ(choice.path, t.path(c.expected));
            EXPECT_EQ(describeIniChoice(choice), "configuration read from " + t.path(c.expected));
        } else {
            // The window still gets the place beside the executable.
            EXPECT_FALSE(choice.found);
            EXPECT_EQ(choice.path, t.path("opt/bin/panel-corvel.ini"));
            EXPECT_EQ(describeIniChoice(choice), "no configuration file found: defaults used");
        }
    }
}

TEST(IniLookup, InvalidConfigHomeFallsBackToHome)
{
    // A relative XDG_CONFIG_HOME is ignored; a folder named like the file is no file.
    TempTree t;
    ASSERT_FALSE(t.root().empty());
    t.file("home/.config/panel-corvel/panel-corvel.ini");
    t.folder("cfg/panel-corvel/panel-corvel.ini");
    t.folder("opt/bin/panel-corvel.ini");
    IniSearchRoots roots{"relative/cfg", t.path("home"), t.path("etc")};
    EXPECT_EQ(findIniFile(t.path("opt/bin/panel-corvel"), roots).path,
              t.path("home/.config/panel-corvel/panel-corvel.ini"));
    roots.configHome = t.path("cfg");
    const IniChoice choice = findIniFile(t.path("opt/bin/panel-corvel"), roots);
    EXPECT_FALSE(choice.found);
    EXPECT_EQ(choice.path, t.path("opt/bin/panel-corvel.ini"));
}

// On Windows the executable's path comes with backslashes, as Windows gives
// it, and a folder's name may hold a dot: the file beside the executable is
// found, named and saved into all the same.
#ifdef _WIN32
TEST(IniLookup, BackslashesSeparateFoldersOnWindows)
{
    TempTree t;
    ASSERT_FALSE(t.root().empty());
    t.file("tools.d/bin/panel-corvel.ini");
    t.folder("tools.d/plain");
    auto windowsPath = [&](const std::string& relative) {
        std::string path = t.path(relative);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    const IniSearchRoots roots{"", "", t.path("etc")};
    const std::string exe = windowsPath("tools.d/bin/panel-corvel.exe");
    const IniChoice choice = findIniFile(exe, roots);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.path, t.path("tools.d/bin/panel-corvel.ini"));
    EXPECT_EQ(iniSaveTarget(exe, choice, roots).path, t.path("tools.d/bin/panel-corvel.ini"));
    // A name without an extension, in a folder whose name holds a dot.
    const IniChoice none = findIniFile(windowsPath("tools.d/plain/panel-corvel"), roots);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.path, t.path("tools.d/plain/panel-corvel.ini"));
}
#endif

// Run as an ordinary user: root may read every file.
TEST(IniLookup, UnreadableFileIsSkipped)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes and another user (POSIX): not on Windows";
#else
    const auto user = testsupport::ordinaryUser();
    if (!user)
        GTEST_SKIP() << "running as root, and there is no user nobody to run as";
    TempTree t;
    ASSERT_FALSE(t.root().empty());
    t.file("opt/bin/panel-corvel.ini");
    t.file("etc/panel-corvel/panel-corvel.ini");
    ASSERT_EQ(chmod(t.path("opt/bin/panel-corvel.ini").c_str(), 0), 0);
    ASSERT_EQ(chmod(t.root().c_str(), 0755), 0);
    const auto lines = testsupport::runAsOrdinaryUser(*user, [&] {
        return std::vector<std::string>{findIniFile(t.path("opt/bin/panel-corvel"), {"", "", t.path("etc")}).path};
    });
    ASSERT_TRUE(lines.has_value()) << "the user's part did not run";
    EXPECT_EQ(*lines, std::vector<std::string>{t.path("etc/panel-corvel/panel-corvel.ini")});
#endif
}

TEST(IniSaveTarget, BesideTheExecutableOtherwiseTheUsersFile)
{
    // Which file was read (relative to the tree), the roots, where layout mode
    // saves and what a new file there starts as. Then a save: the next start
    // reads the saved file, which holds the file read with the change applied,
    // and the file read, when another one, is untouched.
    const std::string systemText = "; the cockpit's server\r\n[IOCPSERVER]\r\nHOST=10.0.0.5\r\nFUTURE=1\r\n"
                                   "[IAS]\r\nLEFT=272 ; behind the hole\r\n";
    const std::string systemSaved = "; the cockpit's server\r\n[IOCPSERVER]\r\nHOST=10.0.0.5\r\nFUTURE=1\r\n"
                                    "[IAS]\r\nLEFT=312\r\n";
    const std::string ownText = "[IAS]\nLEFT=1\n[RENDER]\nTIME=40\n";
    const std::string ownSaved = "[IAS]\nLEFT=312\n[RENDER]\nTIME=40\n";
    struct Case {
        const char* name;
        const char* read;        // nullptr: none found
        const char* configHome;  // relative to the tree; nullptr: unset; "rel/...": given as a relative path
        const char* home;
        const char* target;
        const char* startFrom;  // nullptr: none
    } cases[] = {
        {"beside the executable", "opt/bin/panel-corvel.ini", "cfg", "home", "opt/bin/panel-corvel.ini", nullptr},
        {"user's config home", "cfg/panel-corvel/panel-corvel.ini", "cfg", "home", "cfg/panel-corvel/panel-corvel.ini",
         nullptr},
        {"~/.config, config home unset", "home/.config/panel-corvel/panel-corvel.ini", nullptr, "home",
         "home/.config/panel-corvel/panel-corvel.ini", nullptr},
        {"system-wide: a copy in config home", "etc/panel-corvel/panel-corvel.ini", "cfg", "home",
         "cfg/panel-corvel/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini"},
        {"system-wide, config home unset: a copy in ~/.config", "etc/panel-corvel/panel-corvel.ini", nullptr, "home",
         "home/.config/panel-corvel/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini"},
        {"system-wide, config home relative: a copy in ~/.config", "etc/panel-corvel/panel-corvel.ini", "rel/cfg",
         "home", "home/.config/panel-corvel/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini"},
        {"none: a new file in config home", nullptr, "cfg", "home", "cfg/panel-corvel/panel-corvel.ini", nullptr},
        {"none, config home unset: a new file in ~/.config", nullptr, nullptr, "home",
         "home/.config/panel-corvel/panel-corvel.ini", nullptr},
        {"none, config home relative: a new file in ~/.config", nullptr, "rel/cfg", "home",
         "home/.config/panel-corvel/panel-corvel.ini", nullptr},
        {"none, no config home and no home: beside the executable", nullptr, "rel/cfg", nullptr,
         "opt/bin/panel-corvel.ini", nullptr},
        {"system-wide, no config home and no home: a copy beside the executable", "etc/panel-corvel/panel-corvel.ini",
         nullptr, nullptr, "opt/bin/panel-corvel.ini", "etc/panel-corvel/panel-corvel.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ASSERT_FALSE(t.root().empty());
        t.folder("opt/bin");
        const bool fromSystem = c.read && std::string(c.read).rfind("etc/", 0) == 0;
        if (c.read)
            t.write(c.read, fromSystem ? systemText : ownText);
        IniSearchRoots roots;
        if (c.configHome)
            roots.configHome = std::string(c.configHome).rfind("rel/", 0) == 0 ? c.configHome : t.path(c.configHome);
        roots.home = c.home ? t.path(c.home) : std::string();
        roots.systemConfig = t.path("etc");
        const std::string exe = t.path("opt/bin/panel-corvel");

        const IniChoice read = findIniFile(exe, roots);
        ASSERT_EQ(read.found, c.read != nullptr);
        const IniSaveTarget target = iniSaveTarget(exe, read, roots);
        EXPECT_EQ(target.path, t.path(c.target));
        EXPECT_EQ(target.startFrom, c.startFrom ? t.path(c.startFrom) : std::string());

        ASSERT_EQ(saveIniChangesAt(target, {{"IAS", "LEFT", "312"}}), "");
        const IniChoice next = findIniFile(exe, roots);
        EXPECT_TRUE(next.found);
        EXPECT_EQ(next.path, t.path(c.target));
        EXPECT_EQ(t.read(c.target), !c.read ? "[IAS]\nLEFT=312\n" : fromSystem ? systemSaved : ownSaved);
        if (fromSystem) {
            EXPECT_EQ(t.read(c.read), systemText);
        }
    }
}

TEST(IniSaveTarget, UsersFoldersAreMadePrivate)
{
#ifdef _WIN32
    GTEST_SKIP() << "folder modes (POSIX): not on Windows";
#else
    TempTree t;
    ASSERT_FALSE(t.root().empty());
    t.folder("home");
    ASSERT_EQ(::chmod(t.path("home").c_str(), 0751), 0);
    ASSERT_EQ(saveIniChangesAt({t.path("home/.config/panel-corvel/panel-corvel.ini"), {}}, {{"IAS", "LEFT", "312"}}),
              "");
    EXPECT_EQ(t.read("home/.config/panel-corvel/panel-corvel.ini"), "[IAS]\nLEFT=312\n");
    for (const char* folder : {"home/.config", "home/.config/panel-corvel"})
        EXPECT_EQ(fs::status(t.path(folder)).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    // A folder that already exists keeps its mode.
    EXPECT_EQ(fs::status(t.path("home")).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_exec);
#endif
}

TEST(IniSaveTarget, WhatStandsInTheWayIsNamedAndLeftAlone)
{
    TempTree t;
    ASSERT_FALSE(t.root().empty());
    // A file where the folder should be.
    t.write("home/.config", "not a folder\n");
    const std::string path = t.path("home/.config/panel-corvel/panel-corvel.ini");
    const std::string message = saveIniChangesAt({path, {}}, {{"IAS", "LEFT", "312"}});
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(t.read("home/.config"), "not a folder\n");

    // A system-wide file gone since the start: no file that would hide its
    // settings from the next start is made.
    const std::string user = t.path("cfg/panel-corvel/panel-corvel.ini");
    const std::string gone = t.path("etc/panel-corvel/panel-corvel.ini");
    const std::string goneMessage = saveIniChangesAt({user, gone}, {{"IAS", "LEFT", "312"}});
    EXPECT_NE(goneMessage.find(gone), std::string::npos) << goneMessage;
    EXPECT_FALSE(t.exists("cfg/panel-corvel/panel-corvel.ini"));

#ifndef _WIN32  // a symbolic link needs a privilege on Windows
    // A link at the user's file that leads nowhere is replaced, not followed.
    t.folder("cfg/panel-corvel");
    t.folder("elsewhere");
    fs::create_symlink(t.path("elsewhere/panel-corvel.ini"), user);
    ASSERT_EQ(saveIniChangesAt({user, {}}, {{"IAS", "LEFT", "312"}}), "");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(user)));
    EXPECT_EQ(t.read("cfg/panel-corvel/panel-corvel.ini"), "[IAS]\nLEFT=312\n");
    EXPECT_FALSE(t.exists("elsewhere/panel-corvel.ini"));
#endif
}

#ifndef _WIN32
namespace {

// A tree for a user's part of a test: the panel installed in opt/bin, a folder
// the user may not write (as an installed copy in a folder of root's), and the
// user's home; the tree itself open to the user.
struct ClosedInstallation {
    explicit ClosedInstallation(const testsupport::OrdinaryUser& user) : user_(user)
    {
        if (t.root().empty())
            return;
        t.folder("opt/bin");
        t.folder("home");
        ready = ::chmod(t.root().c_str(), 0755) == 0 && testsupport::giveToOrdinaryUser(t.path("home"), user);
    }
    ~ClosedInstallation() { ::chmod(t.path("opt/bin").c_str(), 0755); }
    // The file beside the executable, with its mode; then the folder closed.
    void besideFile(const std::string& text, mode_t mode)
    {
        t.write("opt/bin/panel-corvel.ini", text);
        ready = ready && testsupport::giveToOrdinaryUser(t.path("opt/bin/panel-corvel.ini"), user_) &&
                ::chmod(t.path("opt/bin/panel-corvel.ini").c_str(), mode) == 0 &&
                ::chmod(t.path("opt/bin").c_str(), 0555) == 0;
    }
    IniSearchRoots roots() const { return {"", t.path("home"), t.path("etc")}; }
    std::string exe() const { return t.path("opt/bin/panel-corvel"); }

    TempTree t;
    bool ready = false;

private:
    testsupport::OrdinaryUser user_;
};

}  // namespace
#endif

// A file beside the executable that the user may write, in a folder the user
// may not write: the atomic write cannot make its new file there. The save
// goes into the user's file instead, made as a copy of it with the change, and
// says so; the saves after it go there too, and the next start reads it. The
// file beside the executable stays as it was.
TEST(IniSaveTarget, AFileThatCannotBeReplacedFallsBackToTheUsersFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes and another user (POSIX): not on Windows";
#else
    const auto user = testsupport::ordinaryUser();
    if (!user)
        GTEST_SKIP() << "running as root, and there is no user nobody to run as";
    ClosedInstallation c(*user);
    const std::string besideText = "; the shop's layout\r\n[IAS]\r\nLEFT=272\r\n[RENDER]\r\nTIME=40\r\n";
    c.besideFile(besideText, 0666);
    ASSERT_TRUE(c.ready);
    const std::string beside = c.t.path("opt/bin/panel-corvel.ini");
    const std::string users = c.t.path("home/.config/panel-corvel/panel-corvel.ini");

    const auto lines = testsupport::runAsOrdinaryUser(*user, [&] {
        const IniChoice read = findIniFile(c.exe(), c.roots());
        IniSaveTarget target = iniSaveTarget(c.exe(), read, c.roots());
        std::vector<std::string> out{read.path, target.path, target.fallback,
                                     iniFileWritableInClosedFolder(beside) ? "closed" : "open"};
        const IniSaveResult first = saveIniChangesOrFallBack(target, {{"IAS", "LEFT", "312"}});
        const IniSaveResult second = saveIniChangesOrFallBack(target, {{"MAIN", "BRIGHTNESS", "30"}});
        for (const std::string& line : {first.error, first.notice, target.path, second.error, second.notice,
                                        findIniFile(c.exe(), c.roots()).path})
            out.push_back(line);
        return out;
    });
    ASSERT_TRUE(lines.has_value()) << "the user's part did not run";
    ASSERT_EQ(lines->size(), 10u);
    const std::vector<std::string>& l = *lines;
    EXPECT_EQ(l[0], beside);  // read
    EXPECT_EQ(l[1], beside);  // where saves go
    EXPECT_EQ(l[2], users);   // and where else
    EXPECT_EQ(l[3], "closed");
    EXPECT_EQ(l[4], "");  // the first save
    EXPECT_NE(l[5].find(beside), std::string::npos) << l[5];
    EXPECT_NE(l[5].find(users + ", made as a copy of it"), std::string::npos) << l[5];
    EXPECT_EQ(l[6], users);  // where the saves after it go
    EXPECT_EQ(l[7], "");     // the second save, told no more
    EXPECT_EQ(l[8], "");
    EXPECT_EQ(l[9], users);  // the next start
    EXPECT_EQ(c.t.read("opt/bin/panel-corvel.ini"), besideText);
    EXPECT_EQ(c.t.read("home/.config/panel-corvel/panel-corvel.ini"),
              "; the shop's layout\r\n[IAS]\r\nLEFT=312\r\n[RENDER]\r\nTIME=40\r\n\r\n[MAIN]\r\nBRIGHTNESS=30\r\n");
#endif
}

// No fallback where it would not help: a file beside the executable that is
// read-only is not saved anywhere (as before), and a user's file that cannot
// be made gives a message naming both files; the file stays as it was and the
// next start reads it.
TEST(IniSaveTarget, NoFallbackForAReadOnlyFileAndNoneThatCannotBeMade)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes and another user (POSIX): not on Windows";
#else
    const auto user = testsupport::ordinaryUser();
    if (!user)
        GTEST_SKIP() << "running as root, and there is no user nobody to run as";
    const std::string besideText = "[IAS]\nLEFT=272\n";
    struct Case {
        const char* name;
        mode_t mode;
        bool homeIsAFile;  // the user's folder cannot be made
        const char* reason;
    } cases[] = {
        {"read-only beside the executable", 0444, false, "read-only"},
        {"the user's folder cannot be made", 0666, true, "cannot be replaced"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClosedInstallation c(*user);
        if (k.homeIsAFile) {
            c.t.write("home/.config", "not a folder\n");
            ASSERT_TRUE(testsupport::giveToOrdinaryUser(c.t.path("home/.config"), *user));
        }
        c.besideFile(besideText, k.mode);
        ASSERT_TRUE(c.ready);
        const std::string beside = c.t.path("opt/bin/panel-corvel.ini");
        const auto lines = testsupport::runAsOrdinaryUser(*user, [&] {
            IniSaveTarget target = iniSaveTarget(c.exe(), findIniFile(c.exe(), c.roots()), c.roots());
            const IniSaveResult r = saveIniChangesOrFallBack(target, {{"IAS", "LEFT", "312"}});
            return std::vector<std::string>{r.error, r.notice, target.path, findIniFile(c.exe(), c.roots()).path};
        });
        ASSERT_TRUE(lines.has_value()) << "the user's part did not run";
        ASSERT_EQ(lines->size(), 4u);
        const std::vector<std::string>& l = *lines;
        EXPECT_NE(l[0].find(beside), std::string::npos) << l[0];
        EXPECT_NE(l[0].find(k.reason), std::string::npos) << l[0];
        EXPECT_EQ(l[1], "");
        EXPECT_EQ(l[2], beside);
        EXPECT_EQ(l[3], beside);
        EXPECT_EQ(c.t.read("opt/bin/panel-corvel.ini"), besideText);
        EXPECT_FALSE(c.t.exists("home/.config/panel-corvel"));
    }
#endif
}

TEST(AssetDir, BesideThenInstalledThenSourceFromTheBuildFolderOnly)
{
    // Folders holding fonts.ini, where the executable is, and the folder chosen.
    struct Case {
        const char* name;
        std::vector<std::string> assetFolders;
        const char* exeDir;
        const char* expected;
    } cases[] = {
        {"assets beside the executable",
         {"prefix/bin/assets", "prefix/share/panel-corvel", "src/assets"},
         "prefix/bin",
         "prefix/bin/assets"},
        {"installed copy", {"prefix/share/panel-corvel", "src/assets"}, "prefix/bin", "prefix/share/panel-corvel"},
        {"installed copy inside the build folder",
         {"build/stage/share/panel-corvel", "src/assets"},
         "build/stage/bin",
         "build/stage/share/panel-corvel"},
        {"build folder's own assets/ without fonts.ini", {"src/assets"}, "build", "src/assets"},
        {"test folder inside the build folder", {"src/assets"}, "build/tests/app", "src/assets"},
        {"outside the build folder: never the source tree", {"src/assets"}, "prefix/bin", "prefix/share/panel-corvel"},
        {"a sibling whose name starts like the build folder", {"src/assets"}, "build-other", "share/panel-corvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ASSERT_FALSE(t.root().empty());
        t.folder("build/assets");
        t.folder(c.exeDir);
        for (const auto& f : c.assetFolders) {
            t.folder(f);
            std::ofstream(t.path(f + "/fonts.ini")) << "[Substitutes]\n";
        }
        const std::string got = assetDirFor(t.path(c.exeDir), t.path("build"), t.path("src/assets"));
        EXPECT_EQ(got, t.path(c.expected));
    }
}
