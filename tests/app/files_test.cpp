// Where the panel finds its configuration file and its pictures, on folders
// made for each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/ini_location.h"
#include "scene/gl/asset_dir.h"

namespace fs = std::filesystem;

namespace {

class TempTree {
public:
    TempTree()
    {
        std::string pattern = (fs::temp_directory_path() / "panel-files-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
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

TEST(IniLookup, UnreadableFileIsSkipped)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    TempTree t;
    ASSERT_FALSE(t.root().empty());
    t.file("opt/bin/panel-corvel.ini");
    t.file("etc/panel-corvel/panel-corvel.ini");
    ASSERT_EQ(chmod(t.path("opt/bin/panel-corvel.ini").c_str(), 0), 0);
    const IniChoice choice = findIniFile(t.path("opt/bin/panel-corvel"), {"", "", t.path("etc")});
    EXPECT_EQ(choice.path, t.path("etc/panel-corvel/panel-corvel.ini"));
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
        const std::string got = scene::assetDirFor(t.path(c.exeDir), t.path("build"), t.path("src/assets"));
        EXPECT_EQ(got, t.path(c.expected));
    }
}
