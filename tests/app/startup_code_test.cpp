// Giving back the code pages run only while starting: what smaps says, which
// mappings may be dropped, and a real drop in this process.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/startup_code.h"

namespace {

// An smaps entry with the fields a drop depends on.
std::string entry(const std::string& header, int rss, int dirty, int anonymous, int swap = 0, int locked = 0)
{
    // Size stays at 1024 kB whatever range the header gives, so the parser must not reject an
    // entry whose range and Size disagree. The closing newline lets entries be joined end to end
    // like the real listing.
    return header + "\nSize:               1024 kB\nRss:                " + std::to_string(rss) +
           " kB\nShared_Clean:          0 kB\nPrivate_Dirty:      " + std::to_string(dirty) +
           " kB\nAnonymous:          " + std::to_string(anonymous) + " kB\nSwap:               " +
           std::to_string(swap) + " kB\nLocked:             " + std::to_string(locked) +
           " kB\nVmFlags: rd ex mr mw me\n";
}

}  // namespace

// Five entries joined into one text check that each header starts a new mapping and that the field
// lines after it go to that mapping and not to its neighbour.
TEST(StartupCode, ParsesHeadersAndTheirFields)
{
    const std::string text =
        entry("7f1bbce00000-7f1bc357c000 r-xp 00000000 fe:00 332525                     "
              "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1",
              47864, 0, 0) +
        entry("7f1bc357d000-7f1bc3d9b000 r--p 0677c000 fe:00 332525 /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", 8292,
              8292, 8292) +
        entry("55d0c0a00000-55d0c0c00000 rw-p 00000000 00:00 0                          [heap]", 18640, 18640, 18640) +
        entry("7f0000000000-7f0000100000 rw-p 00000000 00:00 0 ", 24, 24, 24) +
        entry("7f0000200000-7f0000300000 r--p 00000000 08:01 77 /opt/my fonts/Deja Vu.ttf", 444, 0, 0);
    const auto maps = parseSmaps(text);
    // An assertion rather than an expectation, because the checks below index up to maps[4] and
    // would read past the end of a shorter vector.
    ASSERT_EQ(maps.size(), 5u);
    EXPECT_EQ(maps[0].start, 0x7f1bbce00000u);
    EXPECT_EQ(maps[0].end, 0x7f1bc357c000u);
    EXPECT_EQ(maps[0].permissions, "r-xp");
    EXPECT_EQ(maps[0].path, "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1");
    EXPECT_EQ(maps[0].residentKb, 47864);
    EXPECT_TRUE(maps[0].fieldsRead);
    EXPECT_EQ(maps[1].privateDirtyKb, 8292);
    EXPECT_EQ(maps[1].anonymousKb, 8292);
    EXPECT_EQ(maps[2].path, "[heap]");
    EXPECT_EQ(maps[3].path, "");
    EXPECT_EQ(maps[4].path, "/opt/my fonts/Deja Vu.ttf");  // spaces in a path stay
    EXPECT_TRUE(parseSmaps("").empty());
}

TEST(StartupCode, OnlyWhollyCleanReadOnlyFileMappingsAreDropped)
{
    // Starts with the space after the permissions, so a row only has to supply the range and the
    // four permission letters.
    const std::string lib = " 00000000 fe:00 1 /usr/lib/libx.so";
    // Most rows change one thing from the clean rows at the top, so a wrong answer points at one
    // condition. The range 1000-9000 is hexadecimal: 0x8000 bytes, or 32 kB, which matches the Rss
    // of 32 used in most rows.
    const struct {
        std::string text;
        bool droppable;
        const char* why;
    } cases[] = {
        {entry("1000-9000 r-xp" + lib, 32, 0, 0), true, "clean code"},
        {entry("1000-9000 r--p" + lib, 32, 0, 0), true, "clean read-only data"},
        {entry("1000-9000 r--s 00000000 fe:00 1 /var/cache/fontconfig/x.cache-8", 8, 0, 0), true,
         "a shared read-only file"},
        {entry("1000-9000 r-xp" + lib, 0, 0, 0), false, "nothing resident"},
        {entry("1000-9000 r-xp" + lib, 32, 4, 4), false, "a breakpoint's copied page"},
        {entry("1000-9000 r--p" + lib, 32, 32, 32), false, "relocated data made read-only"},
        {entry("1000-9000 r--p" + lib, 32, 0, 4), false, "an anonymous page"},
        {entry("1000-9000 r-xp" + lib, 32, 0, 0, 4), false, "a page swapped out"},
        {entry("1000-9000 r-xp" + lib, 32, 0, 0, 0, 32), false, "locked"},
        {entry("1000-9000 rw-p" + lib, 32, 0, 0), false, "writable"},
        {entry("1000-9000 rwxp" + lib, 32, 0, 0), false, "writable code"},
        {entry("1000-9000 ---p" + lib, 32, 0, 0), false, "not readable"},
        {entry("1000-9000 r-xp 00000000 00:00 0 ", 32, 0, 0), false, "anonymous memory"},
        {entry("1000-9000 r--p 00000000 00:00 0 [vdso]", 8, 0, 0), false, "the kernel's page"},
        {entry("1000-9000 r-xp 00000000 fe:00 1 /usr/lib/libold.so (deleted)", 32, 0, 0), false,
         "a file no longer on disk"},
        {entry("1000-9000 r--s 00000000 00:05 9 /dev/dri/card0", 32, 0, 0), false, "a device"},
        {entry("1000-9000 r--s 00000000 00:01 9 memfd:xorg (deleted)", 32, 0, 0), false, "shared memory"},
        // A kernel that leaves a field out: nothing is known about those pages.
        {"1000-9000 r-xp" + lib + "\nRss: 32 kB\nPrivate_Dirty: 0 kB\nAnonymous: 0 kB\nSwap: 0 kB\n", false,
         "no Locked line"},
        {"1000-9000 r-xp" + lib + "\nRss: 32 kB\nPrivate_Dirty: x kB\nAnonymous: 0 kB\nSwap: 0 kB\nLocked: 0 kB\n",
         false, "a field that is not a number"},
    };
    for (const auto& c : cases) {
        const auto maps = parseSmaps(c.text);
        // Even the rows with a missing or unreadable field must still parse to one mapping.
        // Incomplete fields make a mapping undroppable; they do not make it disappear.
        ASSERT_EQ(maps.size(), 1u) << c.why;
        EXPECT_EQ(droppableCodeMapping(maps[0]), c.droppable) << c.why;
    }
}

TEST(StartupCode, MalformedLinesAreSkippedNotMistakenForMappings)
{
    const char* lines[] = {
        "zzzz-9000 r-xp 00000000 fe:00 1 /usr/lib/libx.so",  // not hexadecimal
        "9000-1000 r-xp 00000000 fe:00 1 /usr/lib/libx.so",  // ends before it starts
        "1000-9000 r-x 00000000 fe:00 1 /usr/lib/libx.so",   // permissions of three letters
        "1000-9000 r-xp 00000000 fe00 1 /usr/lib/libx.so",   // no device
        "1000 r-xp 00000000 fe:00 1 /usr/lib/libx.so",       // no range
        "Rss: 32 kB",                                        // a field before any mapping
        "ffffffffffffffffff-1 r-xp 00000000 fe:00 1 /x",     // a number too big
        "",
    };
    // Each line is parsed by itself, so the lone Rss line has no earlier mapping to attach to.
    // EXPECT lets the remaining lines run after one fails, and the line is printed to tell them
    // apart.
    for (const char* line : lines)
        EXPECT_TRUE(parseSmaps(line).empty()) << line;
}

// A clean mapping of a file in this process: its pages leave the process's
// resident memory and come back unchanged when read again; a private copy
// that was written to is never dropped.
TEST(StartupCode, DropsAReadFileMappingAndItsPagesReadBackUnchanged)
{
    // In the working folder (the build tree), not /tmp, which may be tmpfs.
    char path[] = "startup-code-test-XXXXXX";
    // mkstemp writes the chosen name over the X's, so path must be a writable array; the same
    // array later names the file to remove.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const size_t size = 64 * 4096;
    std::string content(size, '\0');
    // 4096 leaves remainder 2 when divided by 23, so the second page starts with 'c' where the
    // first starts with 'a'. Neighbouring pages therefore differ, and a page read back from the
    // wrong place next door would show in the comparison.
    for (size_t i = 0; i < size; ++i)
        content[i] = char('a' + i % 23);
    ASSERT_EQ(write(fd, content.data(), size), ssize_t(size));
    ASSERT_EQ(fsync(fd), 0);  // pages not yet written to disk count as dirty

    void* clean = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    void* copied = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ASSERT_NE(clean, MAP_FAILED);
    ASSERT_NE(copied, MAP_FAILED);
    // volatile keeps the compiler from discarding the reads below, whose only purpose is to fault
    // in each 4096-byte page.
    volatile char sum = 0;
    for (size_t i = 0; i < size; i += 4096)
        sum = sum + static_cast<const char*>(clean)[i];
    // '#' lies outside the 'a' to 'w' range of the file's content, so finding it later proves the
    // private copy survived and was not reread from the file.
    static_cast<char*>(copied)[0] = '#';  // a private copy of the first page
    // With the write permission gone, the permissions look the same as those of the clean mapping.
    // Only the dirty and anonymous counts still tell the two apart.
    ASSERT_EQ(mprotect(copied, size, PROT_READ), 0);  // read-only now, but changed

    // Reads smaps afresh on each call, so it reports the state at that moment.
    auto residentKb = [](void* at) {
        std::ifstream in("/proc/self/smaps");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const MemoryMapping& m : parseSmaps(text))
            if (m.start == reinterpret_cast<std::uintptr_t>(at))
                return m.residentKb;
        // -1 means no mapping starts at that address, which keeps a vanished mapping distinct from
        // one with 0 kB resident. The LL suffix matches the type of residentKb, as a lambda's
        // deduced return types must agree.
        return -1LL;
    };
    // 64 pages of 4096 bytes are 262144 bytes, or 256 kB: the loop above has brought in the whole
    // mapping.
    EXPECT_EQ(residentKb(clean), 256);
    {
        std::ifstream in("/proc/self/smaps");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const MemoryMapping& m : parseSmaps(text))
            if (m.start == reinterpret_cast<std::uintptr_t>(clean) && m.privateDirtyKb > 0) {
                // GTEST_SKIP returns from the test at once, so the mappings, descriptor and file
                // have to be released before it.
                munmap(clean, size);
                munmap(copied, size);
                close(fd);
                std::remove(path);
                GTEST_SKIP() << "the file system keeps the file's pages dirty after fsync (tmpfs)";
            }
    }

    const StartupCodeRelease released = releaseStartupCode();
    EXPECT_TRUE(released.available);
    // A lower bound, since the release covers the whole process and other mappings, such as
    // libraries, may add to the 256 kB of this file.
    EXPECT_GE(released.droppedKb, 256);
    EXPECT_EQ(released.failures, 0);
    // Must come before the memcmp on clean, which faults the pages back in and would make this
    // count non-zero.
    EXPECT_EQ(residentKb(clean), 0);
    // Only the first page is sure to be resident here, as it was the only one written, so the
    // check asks for more than zero and not for 256.
    EXPECT_GT(residentKb(copied), 0);
    EXPECT_EQ(static_cast<const char*>(copied)[0], '#');
    // Starts at the second byte because the first now holds '#' and differs from the file.
    EXPECT_EQ(std::memcmp(static_cast<const char*>(copied) + 1, content.data() + 1, size - 1), 0);
    EXPECT_EQ(std::memcmp(clean, content.data(), size), 0);
    // Only the fixed wording is checked, because the amounts depend on what else the process has
    // mapped.
    EXPECT_NE(describeStartupCodeRelease(released).find("start-up code given back: "), std::string::npos);

    munmap(clean, size);
    munmap(copied, size);
    close(fd);
    std::remove(path);
}
