// Writing changed values back into an INI file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>

#include "app/ini.h"
#include "app/ini_update.h"
#ifdef _WIN32
#include <filesystem>
#include <system_error>

#include "tests/support/temp_folder.h"
#else
#include <unistd.h>

#include "tests/support/ordinary_user.h"
#endif

namespace {

// Checks how changed values are put into INI text and how that text is saved to disk. A table of
// exact before and after texts and 2000 random files go through updateIniText, and IniFile then
// parses the result to show that a reader finds the new values. For the random files, asciiLower,
// linesOf and changeableLines form a small second model of the reader's rules, which says which
// old lines may differ. The IniSave tests work on real files in a folder made for each test, where
// an empty message from saveIniChanges means success. They compare the file's bytes and also the
// folder's listing, so a leftover temporary file fails the test.
std::string asciiLower(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return s;
}

// Splits at '\n' only, so a CR stays at the end of its line and a changed line end shows up as a
// changed line. A last line without a line end still counts, and a final '\n' adds no empty line:
// "a\r\nb" gives "a\r" and "b", and "a\n" gives just "a".
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first entry line of each changed key, which alone may change: the reader's
// rules (trimmed, first '=' ends the key, ';' starts a comment, '[' a header).
std::vector<bool> changeableLines(const std::vector<std::string>& lines, const std::vector<IniChange>& changes)
{
    // A string of nothing but white space has no first character to keep, and substr from npos
    // would throw, so it becomes empty here. '\r' is in the set because linesOf leaves it on the
    // lines of a CR LF file.
    auto trim = [](const std::string& s) {
        const auto b = s.find_first_not_of(" \t\r\n\v\f");
        const auto e = s.find_last_not_of(" \t\r\n\v\f");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    std::vector<bool> mayChange(lines.size(), false);
    // One flag for each changed name, false until its first entry is met. The names are folded, so
    // changes to IAS/LEFT and ias/left share one flag.
    std::map<std::pair<std::string, std::string>, bool> seen;
    for (const IniChange& c : changes)
        seen[{asciiLower(c.section), asciiLower(c.key)}] = false;
    // Stays empty until the first header, so an entry above all headers never matches a change to
    // a named section.
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            const auto close = t.find(']');
            // The name is what stands between '[' and the first ']', or the rest of the line if
            // there is none. For "[ IAS ] ; airspeed" the bracket is at 6, so substr(1, 5) gives "
            // IAS ", which becomes "ias"; "[IAS" gives "ias" as well.
            section = asciiLower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first match is marked. With "[IAS]", "left=1", "LEFT=2" and a change of
        // IAS/LEFT the result is false, true, false: the duplicate on the third line has to come
        // through unaltered.
        auto it = seen.find({section, asciiLower(trim(t.substr(0, eq)))});
        if (it != seen.end() && !it->second)
            it->second = mayChange[i] = true;
    }
    return mayChange;
}

// One row of the table below: what is printed when the row fails, and after is the whole expected
// text, compared byte for byte.
struct UpdateCase {
    const char* what;
    std::string before;
    std::vector<IniChange> changes;
    std::string after;
};

}  // namespace

TEST(IniUpdate, ChangesOnlyTheValuesAndKeepsEveryOtherByte)
{
    // The rows fix where new lines go. A missing key follows the last entry of the section's first
    // block, not the end of that block: TOP=84 lands right under LEFT=272, above the blank line
    // and "; altimeter", which belong to the next section. With no entries it follows the header.
    // A missing section goes to the end after a blank line, except in an empty file, which gets no
    // blank line first. New lines use the file's line ends, and an unended last line is ended
    // first, so that the new text does not run on from it.
    const UpdateCase cases[] = {
        {"value replaced, spacing and case of the names kept",
         "[ias]\n  Left =  272  \nTop=64\n",
         {{"IAS", "LEFT", "312"}},
         "[ias]\n  Left =  312  \nTop=64\n"},
        {"CR LF file: the CR stays after the new value",
         "[IAS]\r\nLEFT=272\r\nTOP=64\r\n",
         {{"IAS", "TOP", "84"}},
         "[IAS]\r\nLEFT=272\r\nTOP=84\r\n"},
        {"tabs around the equals sign",
         "[IAS]\n\tLEFT\t=\t272\t\n",
         {{"IAS", "LEFT", "-5"}},
         "[IAS]\n\tLEFT\t=\t-5\t\n"},
        {"comments and blank lines untouched, also a commented-out key",
         "; my cockpit\n\n[IAS]\n;LEFT=100\n; the hole is 300 wide\nLEFT=272\n\n",
         {{"IAS", "LEFT", "312"}},
         "; my cockpit\n\n[IAS]\n;LEFT=100\n; the hole is 300 wide\nLEFT=312\n\n"},
        {"the same key in another section is not touched",
         "[ALT]\nLEFT=1160\n[IAS]\nLEFT=272\n",
         {{"IAS", "LEFT", "0"}},
         "[ALT]\nLEFT=1160\n[IAS]\nLEFT=0\n"},
        {"a key before any section belongs to none",
         "LEFT=5\n[IAS]\n",
         {{"IAS", "LEFT", "7"}},
         "LEFT=5\n[IAS]\nLEFT=7\n"},
        {"duplicate keys: the first, which the reader takes, is changed",
         "[IAS]\nleft=1\nLEFT=2\n",
         {{"IAS", "LEFT", "3"}},
         "[IAS]\nleft=3\nLEFT=2\n"},
        {"duplicate sections: the first entry in the file is changed",
         "[IAS]\nTOP=1\n[ALT]\n[ias]\nLEFT=1\n[IAS]\nLEFT=2\n",
         {{"IAS", "LEFT", "9"}},
         "[IAS]\nTOP=1\n[ALT]\n[ias]\nLEFT=9\n[IAS]\nLEFT=2\n"},
        {"missing key: after the section's last entry, before the next one's comment",
         "[IAS]\nLEFT=272\n\n; altimeter\n[ALT]\nLEFT=1160\n",
         {{"IAS", "TOP", "84"}},
         "[IAS]\nLEFT=272\nTOP=84\n\n; altimeter\n[ALT]\nLEFT=1160\n"},
        {"missing key in a CR LF file gets CR LF",
         "[IAS]\r\nLEFT=272\r\n[ALT]\r\n",
         {{"IAS", "ZOOM", "1,05"}},
         "[IAS]\r\nLEFT=272\r\nZOOM=1,05\r\n[ALT]\r\n"},
        {"missing key in a section with no entries: right after its header",
         "[MAIN]\n[IAS]\n",
         {{"MAIN", "POSX", "-1920"}},
         "[MAIN]\nPOSX=-1920\n[IAS]\n"},
        {"missing key: added to the first block of a section written twice",
         "[IAS]\nTOP=1\n[ALT]\n[IAS]\nWIDTH=2\n",
         {{"IAS", "LEFT", "3"}},
         "[IAS]\nTOP=1\nLEFT=3\n[ALT]\n[IAS]\nWIDTH=2\n"},
        {"missing section: at the end, after a blank line",
         "[IAS]\nLEFT=272\n",
         {{"MAIN", "POSX", "10"}, {"MAIN", "POSY", "20"}},
         "[IAS]\nLEFT=272\n\n[MAIN]\nPOSX=10\nPOSY=20\n"},
        {"missing section in a CR LF file whose last line has no line end",
         "[IAS]\r\nLEFT=272",
         {{"ALT", "TOP", "1"}},
         "[IAS]\r\nLEFT=272\r\n\r\n[ALT]\r\nTOP=1\r\n"},
        {"missing key in a file whose last line has no line end",
         "[IAS]\nLEFT=272",
         {{"IAS", "TOP", "1"}},
         "[IAS]\nLEFT=272\nTOP=1\n"},
        {"empty file", "", {{"IAS", "LEFT", "312"}}, "[IAS]\nLEFT=312\n"},
        {"header with spaces and a comment after it",
         "[ IAS ] ; airspeed\nLEFT=1\n",
         {{"IAS", "LEFT", "2"}},
         "[ IAS ] ; airspeed\nLEFT=2\n"},
        {"header without its closing bracket reads as the section",
         "[IAS\nLEFT=1\n",
         {{"IAS", "LEFT", "2"}},
         "[IAS\nLEFT=2\n"},
        {"quoted value keeps its quotes",
         "[IAS]\nLEFT = \"272\"\n",
         {{"IAS", "LEFT", "312"}},
         "[IAS]\nLEFT = \"312\"\n"},
        {"empty value", "[IAS]\nLEFT=   \r\n", {{"IAS", "LEFT", "312"}}, "[IAS]\nLEFT=312   \r\n"},
        {"hexadecimal value becomes decimal", "[IAS]\nWIDTH=0x12C\n", {{"IAS", "WIDTH", "320"}}, "[IAS]\nWIDTH=320\n"},
        {"an equals sign inside the value: the first one ends the key",
         "[IOCPSERVER]\nHOST=a=b\n[IAS]\n",
         {{"IAS", "LEFT", "1"}},
         "[IOCPSERVER]\nHOST=a=b\n[IAS]\nLEFT=1\n"},
        {"unknown keys and lines without '=' stay in place",
         "[IAS]\nCOLOUR=red\ngarbage\nLEFT=1\n",
         {{"IAS", "LEFT", "2"}, {"IAS", "TOP", "3"}},
         "[IAS]\nCOLOUR=red\ngarbage\nLEFT=2\nTOP=3\n"},
        {"only ASCII letters fold: a non-ASCII section name is another section",
         "[\xC3\x84]\nX=1\n",
         {{"\xC3\xA4", "X", "2"}},
         "[\xC3\x84]\nX=1\n\n[\xC3\xA4]\nX=2\n"},
        {"two changes of one key: the last one stands",
         "[IAS]\nLEFT=1\n",
         {{"IAS", "LEFT", "2"}, {"ias", "left", "3"}},
         "[IAS]\nLEFT=3\n"},
    };
    for (const UpdateCase& c : cases) {
        const std::string updated = updateIniText(c.before, c.changes);
        EXPECT_EQ(updated, c.after) << c.what;
        // The reader finds the new values (of a key changed twice, the last).
        std::map<std::pair<std::string, std::string>, std::string> last;
        // Folded names make two spellings of one key meet in the map, where the later value
        // overwrites the earlier: LEFT=2 followed by left=3 leaves "3", the one value the file
        // should hold.
        for (const IniChange& ch : c.changes)
            last[{asciiLower(ch.section), asciiLower(ch.key)}] = ch.value;
        const IniFile read = IniFile::parse(updated);
        // "?" is the default given back for a name that is not found. No row writes that value, so
        // a lost key cannot pass for a right one. The lookup uses folded names, whatever case the
        // file has.
        for (const auto& [name, value] : last)
            EXPECT_EQ(read.readString(name.first, name.second, "?"), value) << c.what;
    }
}

TEST(IniUpdate, RefusesWhatCannotBeWrittenOnOneLine)
{
    // Each list holds something that would read back differently or break the file's structure: a
    // line end starts a new line, "LE=FT" would end the key at LE, ";LEFT" would be a comment,
    // "[LEFT" a header, and "IA]S" would close the section name after IA. In the last list the
    // first change is good, yet the call must still throw: one bad change refuses them all.
    const std::vector<IniChange> bad[] = {
        {{"IAS", "LEFT", "1\n[ALT]"}},
        {{"IAS", "LEFT", "1\r"}},
        {{"IAS", "LEFT", " 1"}},
        {{"IAS", "LEFT", "'1'"}},
        {{"IAS", "LE=FT", "1"}},
        {{"IAS", ";LEFT", "1"}},
        {{"IAS", "[LEFT", "1"}},
        {{"IAS", "", "1"}},
        {{"IA]S", "LEFT", "1"}},
        {{"", "LEFT", "1"}},
        {{"IAS", "LEFT", "1"}, {"IAS\n", "TOP", "1"}},
    };
    // The text itself is valid, so the exception can only come from the changes. The bad change is
    // the last of its list in each row, which is why back() is the one printed.
    for (const auto& changes : bad)
        EXPECT_THROW(updateIniText("[IAS]\nLEFT=0\n", changes), std::invalid_argument)
            << changes.back().section << "/" << changes.back().key << "/" << changes.back().value;
}

// Random files built from the shapes the reader knows, random changes: the
// reader finds every new value, every other key reads as before, and the text
// outside the changed values is the same.
TEST(IniUpdate, RoundTripOnRandomFiles)
{
    // The seed is fixed, so a round that fails comes back when the same build runs again.
    std::mt19937 random(15);
    // IAS, ias and " Ias " are one section to the reader, and " Top" and "ZOOM " are TOP and ZOOM
    // once trimmed and folded, so many files hold duplicate sections and keys.
    const char* sections[] = {"IAS", "ias", " Ias ", "MAIN", "ALT"};
    const char* keys[] = {"LEFT", "left", " Top", "ZOOM ", "WIDTH", "other"};
    // Some of these are more than filler. "#LEFT=1" is an entry whose key is "#LEFT", as only ';'
    // starts a comment; "=1" is an entry with an empty key; a lone "[" is a header with an empty
    // name, so the entries after it no longer belong to the section above.
    const char* noise[] = {"", "; comment", "   ", "garbage", "#LEFT=1", "\t", "[", "=1"};
    // The list is taken by reference so that it stays an array: std::size would not work on the
    // pointer it would otherwise decay to.
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 2000; ++round) {
        // Chosen once for the whole file, so line ends are never mixed within a round.
        const std::string eol = random() % 2 ? "\r\n" : "\n";
        std::string text;
        const int lines = int(random() % 12);
        for (int i = 0; i < lines; ++i) {
            switch (random() % 3) {
            case 0:
                text += std::string("[") + pick(sections) + "]";
                break;
            case 1:
                text += std::string(pick(keys)) + (random() % 2 ? "=" : " = ") + std::to_string(random() % 100);
                break;
            default:
                text += pick(noise);
                break;
            }
            // The last line goes without its line end about half the time, which makes the updater
            // end it before adding anything below.
            if (i + 1 < lines || random() % 2)
                text += eol;
        }
        std::vector<IniChange> changes;
        const int count = 1 + int(random() % 4);
        // CLK is in none of the generated files, so its changes have to add a section. With up to
        // four changes from nine names, the same key can also come up twice.
        const char* changeSections[] = {"IAS", "MAIN", "CLK"};
        const char* changeKeys[] = {"LEFT", "TOP", "ZOOM"};
        // New values run from 1000 to 1999 and old ones from 0 to 99, so an old value left in
        // place can never be taken for the new one.
        for (int i = 0; i < count; ++i)
            changes.push_back({pick(changeSections), pick(changeKeys), std::to_string(1000 + random() % 1000)});

        const std::string updated = updateIniText(text, changes);
        const IniFile before = IniFile::parse(text), after = IniFile::parse(updated);
        std::map<std::pair<std::string, std::string>, std::string> expected;
        for (const IniChange& c : changes)
            expected[{c.section, c.key}] = c.value;
        for (const auto& [name, value] : expected)
            EXPECT_EQ(after.readString(name.first, name.second, "?"), value) << text;
        // A name that was absent reads "?" before and must read "?" after, so this also catches an
        // entry that was added without being asked for.
        for (const char* s : {"IAS", "MAIN", "ALT", "CLK"})
            for (const char* k : {"LEFT", "TOP", "ZOOM", "WIDTH", "OTHER"})
                if (!expected.count({s, k})) {
                    EXPECT_EQ(after.readString(s, k, "?"), before.readString(s, k, "?")) << s << k << "\n" << text;
                }
        // Every other line of the old file is still there, unchanged and in order.
        const std::vector<std::string> oldLines = linesOf(text), newLines = linesOf(updated);
        const std::vector<bool> mayChange = changeableLines(oldLines, changes);
        // Moves only forward through the new lines, so the old lines must appear in their old
        // order. Lines passed over are new or changed ones. Taking the earliest match is enough:
        // if the old lines fit in order at all, this finds a fit.
        std::size_t at = 0;
        for (std::size_t i = 0; i < oldLines.size(); ++i) {
            if (mayChange[i])
                continue;
            // A last line without a line end gets the file's own (its CR too).
            const bool lastOpen = i + 1 == oldLines.size() && text.back() != '\n';
            // When "TOP=4" ends a CR LF file without a line end and a key is added below it, the
            // line comes back from linesOf as "TOP=4\r". Both forms are accepted, since the line
            // may also still be the last one, as it was.
            auto same = [&](const std::string& l) {
                return l == oldLines[i] || (lastOpen && eol == "\r\n" && l == oldLines[i] + "\r");
            };
            while (at < newLines.size() && !same(newLines[at]))
                ++at;
            ASSERT_LT(at, newLines.size()) << "line " << i << " lost from\n" << text << "\nin\n" << updated;
            // Steps past the line just matched, so two equal old lines need two lines in the new
            // text.
            ++at;
        }
    }
}

TEST(IniUpdate, NumbersReadBackAsWritten)
{
    EXPECT_EQ(formatIniInteger(0), "0");
    EXPECT_EQ(formatIniInteger(-1920), "-1920");
    EXPECT_EQ(formatIniInteger(2147483647), "2147483647");
    // The text must be exact: no trailing zeros ("1", not "1.0"), the given separator, and an
    // exponent for 1e-7, whose text holds no separator at all.
    const struct {
        double value;
        char separator;
        const char* text;
    } reals[] = {{1.0, '.', "1"},         {1.05, ',', "1,05"}, {1.05, '.', "1.05"}, {0.5, ',', "0,5"},
                 {1.1025, '.', "1.1025"}, {0.02, ',', "0,02"}, {-2.5, '.', "-2.5"}, {1e-7, ',', "1e-07"}};
    for (const auto& r : reals) {
        EXPECT_EQ(formatIniFloat(r.value, r.separator), r.text);
        double back = 0;
        ASSERT_TRUE(parseIniFloat(formatIniFloat(r.value, r.separator), r.separator, back)) << r.text;
        // Compared without a tolerance: the text must carry enough digits to give back the very
        // same double.
        EXPECT_EQ(back, r.value) << r.text;
        // The other separator does not read, as the reader expects the user's own.
        if (std::string(r.text).find(r.separator) != std::string::npos) {
            // "1" and "1e-07" are left out by the condition above, as they have no separator that
            // could be the wrong one.
            EXPECT_FALSE(parseIniFloat(r.text, r.separator == '.' ? ',' : '.', back)) << r.text;
        }
    }
}

namespace {

// Gives each test an empty folder of its own in dir_ and removes it afterwards, so a listing of
// the folder shows just what the test and the save made.
class IniSave : public ::testing::Test {
protected:
#ifdef _WIN32
    void SetUp() override
    {
        dir_ = testsupport::makeTempFolder("ini-save-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        // Files marked read-only cannot be removed on Windows: unmarked first.
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
#else
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/ini-save-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    // The mode is put back first because a test may leave the folder at 0555, and an ordinary user
    // cannot remove the files in a folder that is not writable.
    void TearDown() override
    {
        ::chmod(dir_.c_str(), 0700);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
#endif
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Binary, so that CR LF is seen as it is stored. A file that is not there reads as "", just
    // like an empty one; files() tells the two apart.
    static std::string read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next call looks at it.
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // Names starting with a dot are listed too, so a hidden temporary file would not go unnoticed.
    // They are sorted because readdir promises no order.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Set by SetUp. Some tests also pass it where a file is expected, as a path that exists but is
    // a folder.
    std::string dir_;
};

}  // namespace

TEST_F(IniSave, ReplacesTheFileKeepingItsPermissions)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes, owners and inode numbers (POSIX): not on Windows";
#else
    const std::string p = path("panel.ini");
    write(p, "; mine\r\n[IAS]\r\nLEFT=272\r\n");
    // 0640 is neither the 0600 of a typical temporary file nor the 0644 that new files often get,
    // so it survives only if the save carries it over.
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    // As root (the panel started with sudo, say) the file stays its owner's.
    if (::geteuid() == 0) {
        // A file made by root would belong to root, so the owner checks below prove something only
        // if the old file belongs to another user. Only root may give a file away, hence the
        // condition.
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    }
    // Taken after the mode and owner are set and before the save, so it holds what the new file
    // must match.
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    EXPECT_EQ(saveIniChanges(p, {{"IAS", "LEFT", "312"}, {"MAIN", "POSX", "5"}}), "");
    EXPECT_EQ(read(p), "; mine\r\n[IAS]\r\nLEFT=312\r\n\r\n[MAIN]\r\nPOSX=5\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits along with
    // set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino);                     // a new file renamed over the old one
    EXPECT_EQ(files(), std::vector<std::string>{"panel.ini"});  // no temporary file left
#endif
}

TEST_F(IniSave, CreatesAMissingFile)
{
    const std::string p = path("panel.ini");
    EXPECT_EQ(saveIniChanges(p, {{"IAS", "LEFT", "312"}}), "");
    // With no old text to take line ends from, the new file gets plain LF.
    EXPECT_EQ(read(p), "[IAS]\nLEFT=312\n");
    EXPECT_EQ(files(), std::vector<std::string>{"panel.ini"});
}

TEST_F(IniSave, AMissingFileStartsAsACopyOfTheGivenOne)
{
    const std::string system = path("system.ini"), p = path("panel.ini");
    const std::string systemText = "; shop\r\n[IOCPSERVER]\r\nHOST=cockpit\r\nNEW=1\r\n[IAS]\r\nLEFT=272\r\n";
    write(system, systemText);
    // The third argument is the file whose text a missing target starts from; its comments,
    // unknown keys and CR LF ends are carried over with it.
    EXPECT_EQ(saveIniChanges(p, {{"IAS", "LEFT", "312"}, {"MAIN", "POSX", "5"}}, system), "");
    EXPECT_EQ(read(p),
              "; shop\r\n[IOCPSERVER]\r\nHOST=cockpit\r\nNEW=1\r\n[IAS]\r\nLEFT=312\r\n\r\n[MAIN]\r\nPOSX=5\r\n");
    EXPECT_EQ(read(system), systemText);

    // Once there, the file itself is changed; the other one no longer counts.
    EXPECT_EQ(saveIniChanges(p, {{"IAS", "TOP", "9"}}, system), "");
    // LEFT=312 and [MAIN] show that this save started from panel.ini: starting from system.ini
    // again would have brought back LEFT=272 and lost [MAIN].
    EXPECT_EQ(read(p), "; shop\r\n[IOCPSERVER]\r\nHOST=cockpit\r\nNEW=1\r\n[IAS]\r\nLEFT=312\r\nTOP=9\r\n\r\n"
                       "[MAIN]\r\nPOSX=5\r\n");
    EXPECT_EQ(read(system), systemText);
    EXPECT_EQ((files()), (std::vector<std::string>{"panel.ini", "system.ini"}));

    // One that cannot be read: nothing is made, and the message names it.
    const std::string fresh = path("fresh.ini");
    // Two ways to fail: a path with nothing there, and a folder, which exists but cannot be read
    // as a file.
    for (const std::string& from : {path("gone.ini"), dir_}) {
        const std::string message = saveIniChanges(fresh, {{"IAS", "LEFT", "312"}}, from);
        EXPECT_NE(message.find(fresh), std::string::npos) << message;
        EXPECT_NE(message.find(from), std::string::npos) << message;
    }
    EXPECT_EQ((files()), (std::vector<std::string>{"panel.ini", "system.ini"}));
}

TEST_F(IniSave, FollowsALinkToItsTarget)
{
#ifdef _WIN32
    GTEST_SKIP() << "a symbolic link needs a privilege on Windows";
#else
    const std::string target = path("real.ini"), link = path("panel.ini");
    write(target, "[IAS]\nLEFT=1\n");
    // The link's text is relative, so it has to be resolved from the link's folder, not from the
    // folder the test runs in.
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    EXPECT_EQ(saveIniChanges(link, {{"IAS", "LEFT", "2"}}), "");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A rename straight onto panel.ini
    // would leave an ordinary file here and the old text in real.ini.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(target), "[IAS]\nLEFT=2\n");
#endif
}

TEST_F(IniSave, ReadOnlyFileOrMissingFolderGiveAMessageAndChangeNothing)
{
    const std::string p = path("panel.ini");
    write(p, "[IAS]\nLEFT=272\n");
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    // This test is not skipped for root, whom mode 0444 does not stop from writing, so the refusal
    // is expected from the file's mode and not from a failed write.
    std::string message = saveIniChanges(p, {{"IAS", "LEFT", "312"}});
    EXPECT_NE(message.find(p), std::string::npos) << message;
    EXPECT_NE(message.find("read-only"), std::string::npos) << message;
    EXPECT_EQ(read(p), "[IAS]\nLEFT=272\n");
    EXPECT_EQ(files(), std::vector<std::string>{"panel.ini"});

    // saveIniChanges does not make missing folders, unlike saveIniChangesAt, which makes those of
    // the user's file.
    const std::string nowhere = path("gone/panel.ini");
    message = saveIniChanges(nowhere, {{"IAS", "LEFT", "312"}});
    EXPECT_NE(message.find(nowhere), std::string::npos) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;

    EXPECT_NE(saveIniChanges(dir_, {{"IAS", "LEFT", "312"}}), "");  // a folder, not a file
}

// A file that may be written, in a folder where new files may be made; one
// marked read-only; one that is not there; a folder: none is a file that only
// another folder can take, and asking leaves nothing behind.
TEST_F(IniSave, AFileInAnOpenFolderIsNotClosed)
{
    const std::string p = path("panel.ini");
    write(p, "[IAS]\nLEFT=272\n");
    // True is meant for one state only: the file can be written but its folder takes no new file,
    // so the write-and-rename cannot work there. Here the folder is open.
    EXPECT_FALSE(iniFileWritableInClosedFolder(p));
    // Finding out whether a folder takes new files must not leave a trial file in it.
    EXPECT_EQ(files(), std::vector<std::string>{"panel.ini"});
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    EXPECT_FALSE(iniFileWritableInClosedFolder(p));
    EXPECT_FALSE(iniFileWritableInClosedFolder(path("gone.ini")));
    EXPECT_FALSE(iniFileWritableInClosedFolder(dir_));
    EXPECT_EQ(files(), std::vector<std::string>{"panel.ini"});
    EXPECT_EQ(read(p), "[IAS]\nLEFT=272\n");
}

// Run as an ordinary user: root may write into any folder.
TEST_F(IniSave, ReadOnlyFolderGivesAMessage)
{
#ifdef _WIN32
    GTEST_SKIP() << "folder modes and another user (POSIX): not on Windows";
#else
    const auto user = testsupport::ordinaryUser();
    if (!user)
        GTEST_SKIP() << "running as root, and there is no user nobody to run as";
    const std::string p = path("panel.ini");
    write(p, "[IAS]\nLEFT=272\n");
    // The user must own the file, so that the folder alone stands in the way. With 0555 the user
    // can still enter the folder and read the file, but cannot make a new one beside it.
    ASSERT_TRUE(testsupport::giveToOrdinaryUser(p, *user));
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    // The user's part only collects its results as strings; the checks are made outside, after it
    // has been seen to have run.
    const auto lines = testsupport::runAsOrdinaryUser(*user, [&] {
        return std::vector<std::string>{saveIniChanges(p, {{"IAS", "LEFT", "312"}}),
                                        iniFileWritableInClosedFolder(p) ? "closed" : "open"};
    });
    ASSERT_TRUE(lines.has_value()) << "the user's part did not run";
    ASSERT_EQ(lines->size(), 2u);
    const std::string& message = (*lines)[0];
    EXPECT_NE(message.find(p), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    EXPECT_EQ((*lines)[1], "closed");
    EXPECT_EQ(read(p), "[IAS]\nLEFT=272\n");
    EXPECT_EQ(files(), std::vector<std::string>{"panel.ini"});
    // Where the folder may be written, or the file may not, the file is not
    // one that only another folder can take.
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    // From here on the question is asked by whoever runs the tests, not by the ordinary user. The
    // answers are the same for root: first the folder is open, then the file is read-only, then
    // there is no file at all.
    EXPECT_FALSE(iniFileWritableInClosedFolder(p));
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    EXPECT_FALSE(iniFileWritableInClosedFolder(p));
    EXPECT_FALSE(iniFileWritableInClosedFolder(path("gone.ini")));
#endif
}
