/*
 * Turns the text of /proc/self/smaps into one record per mapping, picks the records whose pages
 * can be read back from their file, and asks the kernel to drop those pages. Parsing works on
 * views into the text and copies only the permissions and path, so the records outlive it. A
 * record counts as complete only after its following lines have supplied all the figures the
 * choice depends on, and an incomplete one is never dropped. Outside Linux the release step does
 * nothing and reports itself unavailable.
 */
#include "app/startup_code.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The next field separated by spaces, taken off the front of `s`.
std::string_view nextField(std::string_view& s)
{
    s = trimmed(s);
    // With no further space, `end` is npos: the field is all that remains and `s` becomes empty.
    // Later calls then return empty fields, which parseHeader rejects.
    const size_t end = s.find(' ');
    const std::string_view field = s.substr(0, end);
    s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    return field;
}

bool parseHex(std::string_view s, std::uintptr_t& out)
{
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    // Demanding that every character was consumed rejects text such as "12g"; a value too large
    // for the type fails through `ec`.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "start-end perms offset dev inode [path]"; false when the line is not one.
bool parseHeader(std::string_view line, MemoryMapping& m)
{
    std::string_view rest = line;
    const std::string_view range = nextField(rest);
    const size_t dash = range.find('-');
    // This also sorts out the "Name: value" lines: "Rss:" has no dash, so it fails here. `m` may
    // be half filled on failure, so the caller must discard it.
    if (dash == std::string_view::npos || !parseHex(range.substr(0, dash), m.start) ||
        !parseHex(range.substr(dash + 1), m.end) || m.end < m.start)
        return false;
    const std::string_view perms = nextField(rest);
    if (perms.size() != 4)
        return false;
    const std::string_view offset = nextField(rest), device = nextField(rest), inode = nextField(rest);
    std::uintptr_t unused = 0;
    if (!parseHex(offset, unused) || device.find(':') == std::string_view::npos || inode.empty())
        return false;
    m.permissions = std::string(perms);
    // Takes the whole remainder instead of one more field, because a path may contain spaces, as
    // in the " (deleted)" ending tested later.
    m.path = std::string(trimmed(rest));
    return true;
}

// "Name:   123 kB" into the field it names; other names are left alone.
void parseField(std::string_view line, MemoryMapping& m, unsigned& seen)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = trimmed(line.substr(colon + 1));
    long long* field = nullptr;
    unsigned bit = 0;
    if (name == "Rss")
        field = &m.residentKb, bit = 1;
    else if (name == "Private_Dirty")
        field = &m.privateDirtyKb, bit = 2;
    else if (name == "Anonymous")
        field = &m.anonymousKb, bit = 4;
    else if (name == "Swap")
        field = &m.swapKb, bit = 8;
    else if (name == "Locked")
        field = &m.lockedKb, bit = 16;
    if (!field)
        return;
    long long v = 0;
    // Parsing stops at the space before "kB". An unreadable or negative number leaves its bit
    // unset, which keeps the mapping from being dropped.
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    if (r.ec != std::errc() || v < 0)
        return;
    *field = v;
    seen |= bit;
}

// All five bits make 31; a mapping without a Swap line ends at 23 and stays incomplete.
constexpr unsigned kAllFields = 1 | 2 | 4 | 8 | 16;

}  // namespace

std::vector<MemoryMapping> parseSmaps(std::string_view smaps)
{
    std::vector<MemoryMapping> out;
    unsigned seen = 0;
    // Must run before the next push_back and before `seen` is reset, since it judges the last
    // record by the bits gathered for it.
    auto finish = [&] {
        if (!out.empty())
            out.back().fieldsRead = seen == kAllFields;
    };
    while (!smaps.empty()) {
        const size_t eol = smaps.find('\n');
        const std::string_view line = smaps.substr(0, eol);
        smaps.remove_prefix(eol == std::string_view::npos ? smaps.size() : eol + 1);
        MemoryMapping m;
        if (parseHeader(line, m)) {
            finish();
            out.push_back(std::move(m));
            seen = 0;
        } else if (!out.empty()) {
            parseField(line, out.back(), seen);
        }
    }
    // No header follows the last mapping, so it is completed here.
    finish();
    return out;
}

bool droppableCodeMapping(const MemoryMapping& m)
{
    // `fieldsRead` comes first because the figures default to 0: an absent Private_Dirty would
    // otherwise pass for no dirty pages.
    if (!m.fieldsRead || m.permissions.size() != 4 || m.permissions[0] != 'r' || m.permissions[1] != '-')
        return false;
    // A file by its absolute path, still on disk ("(deleted)" names one replaced or removed).
    // Devices are left to their drivers.
    if (m.path.empty() || m.path.front() != '/' || m.path.ends_with(" (deleted)") || m.path.starts_with("/dev/"))
        return false;
    return m.end > m.start && m.residentKb > 0 && m.privateDirtyKb == 0 && m.anonymousKb == 0 && m.swapKb == 0 &&
           m.lockedKb == 0;
}

std::string describeStartupCodeRelease(const StartupCodeRelease& r)
{
    char text[160];
    // For example, 42189 kB prints as 41.2 MB.
    std::snprintf(text, sizeof text, "start-up code given back: %.1f MB of %d file mappings", double(r.droppedKb) / 1024.0,
                  r.mappings);
    std::string line = text;
    if (r.failures > 0)
        line += ", " + std::to_string(r.failures) + " refused";
    return line;
}

StartupCodeRelease releaseStartupCode()
{
    StartupCodeRelease result;
#ifdef __linux__
    std::ifstream in("/proc/self/smaps", std::ios::binary);
    if (!in)
        return result;
    // The whole text is read before the first madvise, so the figures describe the state before
    // any drop.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
        return result;
    result.available = true;
    for (const MemoryMapping& m : parseSmaps(text)) {
        if (!droppableCodeMapping(m))
            continue;
        if (madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) != 0) {
            ++result.failures;
            continue;
        }
        // Adds the resident size from that earlier reading, not a measurement of what was freed.
        result.droppedKb += m.residentKb;
        ++result.mappings;
    }
#endif
    return result;
}
