#include "app/ini_update.h"

#include "app/ini.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// One line of the file: its bytes without the LF (a CR before it stays in
// text), and whether an LF ended it.
struct Line {
    std::string text;
    bool terminated = false;
};

enum class LineKind { Other, Header, Entry };

struct Classified {
    LineKind kind = LineKind::Other;
    std::string name;  // folded section name (Header) or key name (Entry)
};

Classified classify(const std::string& raw)
{
    const std::string line = trimIniText(raw);
    if (line.empty() || line[0] == ';')
        return {};
    if (line[0] == '[') {
        const std::size_t close = line.find(']');
        return {LineKind::Header,
                foldIniName(trimIniText(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)))};
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return {};
    return {LineKind::Entry, foldIniName(trimIniText(line.substr(0, eq)))};
}

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({text.substr(pos), false});
            break;
        }
        lines.push_back({text.substr(pos, nl - pos), true});
        pos = nl + 1;
    }
    return lines;
}

// The line end that added lines get: the file's own, taken from its first line.
std::string lineEndOf(const std::string& text)
{
    const std::size_t nl = text.find('\n');
    return (nl != std::string::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

// Replaces the value of an entry line, keeping the key, the spacing around the
// equals sign and the value, the quotes around the value and the CR.
void replaceValue(std::string& raw, const std::string& value)
{
    const std::size_t eq = raw.find('=');
    std::size_t end = raw.size();
    while (end > eq + 1 && isIniBlank(raw[end - 1]))
        --end;
    std::size_t begin = eq + 1;
    while (begin < end && isIniBlank(raw[begin]))
        ++begin;
    if (end - begin >= 2 && (raw[begin] == '"' || raw[begin] == '\'') && raw[end - 1] == raw[begin]) {
        ++begin;
        --end;
    }
    raw.replace(begin, end - begin, value);
}

void checkWritable(const IniChange& c)
{
    auto bad = [&](const char* why) {
        throw std::invalid_argument("INI change [" + c.section + "] " + c.key + ": " + why);
    };
    auto hasLineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (c.section.empty() || trimIniText(c.section) != c.section || hasLineBreak(c.section) ||
        c.section.find(']') != std::string::npos)
        bad("section name cannot be written");
    if (c.key.empty() || trimIniText(c.key) != c.key || hasLineBreak(c.key) || c.key.find('=') != std::string::npos ||
        c.key[0] == ';' || c.key[0] == '[')
        bad("key name cannot be written");
    if (trimIniText(c.value) != c.value || hasLineBreak(c.value))
        bad("value cannot be written on one line");
    if (c.value.size() >= 2 && (c.value.front() == '"' || c.value.front() == '\'') && c.value.back() == c.value.front())
        bad("a value in quotes would lose them when read");
}

// Gives a line that ended the file without a line end the file's own.
void terminate(Line& line, const std::string& cr)
{
    if (line.terminated)
        return;
    line.terminated = true;
    line.text += cr;
}

void applyChange(std::vector<Line>& lines, const IniChange& change, const std::string& lineEnd)
{
    const std::string section = foldIniName(change.section);
    const std::string key = foldIniName(change.key);
    const std::string cr = lineEnd == "\r\n" ? "\r" : "";  // the LF is the terminator

    // The reader takes the first entry of that name in any block of the section.
    std::size_t firstHeader = lines.size();
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Classified c = classify(lines[i].text);
        if (c.kind == LineKind::Header) {
            inSection = c.name == section;
            if (inSection && firstHeader == lines.size())
                firstHeader = i;
        } else if (inSection && c.kind == LineKind::Entry && c.name == key) {
            replaceValue(lines[i].text, change.value);
            return;
        }
    }

    const std::string entry = change.key + "=" + change.value + cr;
    if (firstHeader != lines.size()) {
        // After the last line of the section's first block that is neither blank
        // nor a comment, so that comments and blank lines before the next
        // section stay with it.
        std::size_t insertAfter = firstHeader;
        for (std::size_t i = firstHeader + 1; i < lines.size(); ++i) {
            if (classify(lines[i].text).kind == LineKind::Header)
                break;
            const std::string t = trimIniText(lines[i].text);
            if (!t.empty() && t[0] != ';')
                insertAfter = i;
        }
        terminate(lines[insertAfter], cr);
        lines.insert(lines.begin() + std::ptrdiff_t(insertAfter) + 1, Line{entry, true});
        return;
    }
    if (!lines.empty()) {
        terminate(lines.back(), cr);
        if (!trimIniText(lines.back().text).empty())
            lines.push_back({cr, true});
    }
    lines.push_back({"[" + change.section + "]" + cr, true});
    lines.push_back({entry, true});
}

std::string errnoText(int err) { return std::strerror(err); }

// Paths are narrow text, as everywhere in the panel. On Windows the C
// runtime's file functions (and std::ifstream, which reads the file) take
// them in the process's code page, and so do the Win32 calls here (their
// narrow forms); std::filesystem takes them as UTF-8, which is the same once
// a program runs with UTF-8 as its code page (its manifest's
// activeCodePage). Until then only ASCII paths read alike everywhere.
#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
constexpr int kReadFlags = O_RDONLY | O_BINARY | O_NOINHERIT;

// The text of a Win32 error code, without its trailing line end and period.
std::string win32ErrorText(DWORD code)
{
    char* text = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The file a save writes: path, or the file a link at path leads to.
std::string fileBehind(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::string real(MAX_PATH, '\0');
    DWORD n = GetFinalPathNameByHandleA(file, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED);
    if (n >= real.size()) {
        real.resize(n);
        n = GetFinalPathNameByHandleA(file, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (n == 0 || n >= real.size())
        return path;
    real.resize(n);
    // The name comes as \\?\C:\... or \\?\UNC\server\share\... (a share).
    if (real.rfind("\\\\?\\UNC\\", 0) == 0)
        return "\\\\" + real.substr(8);
    if (real.rfind("\\\\?\\", 0) == 0)
        return real.substr(4);
    return real;
}
#else
constexpr const char* kSeparators = "/";
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;

// The file a save writes: path, or the file a link at path leads to.
std::string fileBehind(const std::string& path)
{
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return target;
}
#endif

// The folder of a file, with its trailing separator ("." for a bare name).
std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.find_last_of(kSeparators);
    return slash == std::string::npos ? "." : file.substr(0, slash + 1);
}

// The whole file's bytes appended to text; 0, or the errno of the failure.
int readWholeFile(const std::string& path, std::string& text)
{
    const int in = ::open(path.c_str(), kReadFlags);
    if (in < 0)
        return errno;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(in);
            return err;
        }
        if (n == 0)
            break;
        text.append(buf, std::size_t(n));
    }
    ::close(in);
    return 0;
}

}  // namespace

std::string updateIniText(const std::string& text, const std::vector<IniChange>& changes)
{
    for (const IniChange& c : changes)
        checkWritable(c);
    std::vector<Line> lines = splitLines(text);
    const std::string lineEnd = lineEndOf(text);
    for (const IniChange& c : changes)
        applyChange(lines, c, lineEnd);
    std::string out;
    out.reserve(text.size() + 64 * changes.size());
    for (const Line& l : lines) {
        out += l.text;
        if (l.terminated)
            out += '\n';
    }
    return out;
}

std::string formatIniInteger(long long value) { return std::to_string(value); }

std::string formatIniFloat(double value, char decimalSeparator)
{
    char buf[64];
    const bool plain = value == 0 || (std::fabs(value) >= 1e-6 && std::fabs(value) < 1e15);
    const auto res = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
    for (char& c : s)
        if (c == '.')
            c = decimalSeparator;
    return s;
}

std::string saveIniChanges(const std::string& path, const std::vector<IniChange>& changes, const std::string& startFrom)
{
    const std::string fail = "Cannot save " + path + ": ";

    // A link is followed: its target gets the new text and the link stays.
    const std::string target = fileBehind(path);

    std::string old;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return fail + "not a regular file";
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return fail + "the file is read-only";
        if (const int err = readWholeFile(target, old))
            return fail + errnoText(err);
    } else if (errno != ENOENT) {
        return fail + errnoText(errno);
    } else if (!startFrom.empty()) {
        struct stat from {};
        if (::stat(startFrom.c_str(), &from) != 0)
            return fail + "cannot read " + startFrom + " to start from: " + errnoText(errno);
        if (!S_ISREG(from.st_mode))
            return fail + "cannot read " + startFrom + " to start from: not a regular file";
        if (const int err = readWholeFile(startFrom, old))
            return fail + "cannot read " + startFrom + " to start from: " + errnoText(err);
    }

    std::string text;
    try {
        text = updateIniText(old, changes);
    } catch (const std::invalid_argument& e) {
        return fail + e.what();
    }

#ifdef _WIN32
    const std::string folder = folderOf(target);
    const std::size_t slash = target.find_last_of(kSeparators);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const char last = folder.back();
    std::string temp = folder + (last == '/' || last == '\\' ? "" : "\\") + "." + name + ".XXXXXX";
    // mingw-w64's mkstemp opens in binary mode, so the bytes are written as
    // they are. The new file gets the folder's inherited access rights, as any
    // new file there; a file marked read-only was left alone above.
    const int out = ::mkstemp(temp.data());
    if (out < 0)
        return fail + "cannot create a file in " + folder + ": " + errnoText(errno);
    auto abandon = [&](const std::string& why) {
        ::_close(out);
        ::_unlink(temp.c_str());
        return fail + why;
    };

    std::size_t written = 0;
    while (written < text.size()) {
        const unsigned chunk = unsigned(std::min<std::size_t>(text.size() - written, 1u << 30));
        const int n = ::_write(out, text.data() + written, chunk);
        if (n < 0)
            return abandon(errnoText(errno));
        written += std::size_t(n);
    }
    if (::_commit(out) != 0)
        return abandon(errnoText(errno));
    if (::_close(out) != 0) {
        const int err = errno;
        ::_unlink(temp.c_str());
        return fail + errnoText(err);
    }
    // Windows' rename does not replace an existing file: MoveFileEx does, in
    // one step, and returns once the move has reached the disk.
    if (!MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        ::_unlink(temp.c_str());
        return fail + win32ErrorText(err);
    }
    return {};
}
#else
    const std::string folder = folderOf(target);
    const std::size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + (folder.back() == '/' ? "" : "/") + "." + name + ".XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0)
        return fail + "cannot create a file in " + folder + ": " + errnoText(errno);
    auto abandon = [&](const std::string& why) {
        ::close(out);
        ::unlink(temp.c_str());
        return fail + why;
    };

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Owner and group as before where this process may set them (as root,
        // for example); otherwise the new file is this user's, as any new file.
        if (::fchown(out, st.st_uid, st.st_gid) != 0 && ::fchown(out, ::geteuid(), st.st_gid) != 0) {
            // Neither may be set: the new file keeps this process's owner and group.
        }
    }
    if (::fchmod(out, mode) != 0)
        return abandon(errnoText(errno));

    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(out, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(errnoText(errno));
        written += std::size_t(n);
    }
    if (::fsync(out) != 0)
        return abandon(errnoText(errno));
    if (::close(out) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail + errnoText(err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail + errnoText(err);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}
#endif

bool iniFileWritableInClosedFolder(const std::string& path)
{
    const std::string target = fileBehind(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // As saveIniChanges judges a file read-only.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        return false;
#ifdef _WIN32
    // Windows' access() sees a folder's read-only mark, not who may make files
    // in it: a file made and removed again says.
    const std::string folder = folderOf(target);
    const char last = folder.back();
    std::string probe = folder + (last == '/' || last == '\\' ? "" : "\\") + ".panel-corvel-probe.XXXXXX";
    const int made = ::mkstemp(probe.data());
    if (made < 0)
        return true;
    ::_close(made);
    ::_unlink(probe.c_str());
    return false;
#else
    return ::access(folderOf(target).c_str(), W_OK | X_OK) != 0;
#endif
}
