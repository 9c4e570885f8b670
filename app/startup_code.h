// Resident memory held only because the panel started: code that libraries
// ran once while loading. The OpenGL driver's compiler (LLVM, loaded by Mesa's
// software renderer) runs its static constructors from all over its 100 MB of
// code when it loads: about 36 MB of code pages then stay mapped into the
// process, although drawing runs a third of them.
//
// Once the driver has loaded, the panel drops its mappings of every clean,
// read-only page of a file (madvise MADV_DONTNEED). The pages stay in the
// system's page cache, shared with other processes; what the panel still runs
// faults back in from there. A mapping is only dropped when every page of it
// still equals the file: never a writable one, nor one with a page the process
// changed (relocated data, a debugger's breakpoint), made anonymous or swapped
// out, nor a locked one.
//
// Free of Qt; the parsing and the choice are checked without a process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One mapping as /proc/<pid>/smaps describes it.
struct MemoryMapping {
    std::uintptr_t start = 0, end = 0;
    std::string permissions;  // "r-xp"
    std::string path;         // empty for anonymous memory; "[heap]", "memfd:…" and the like as the kernel writes them
    long long residentKb = 0, privateDirtyKb = 0, anonymousKb = 0, swapKb = 0, lockedKb = 0;
    bool fieldsRead = false;  // every field above that a drop depends on was present
};

// The mappings of an smaps text, in order. A header line is
// "start-end perms offset dev inode [path]"; the "Name: value kB" lines after it
// belong to it. Lines of any other shape are skipped.
std::vector<MemoryMapping> parseSmaps(std::string_view smaps);

// Whether dropping the mapping's pages gives memory back and loses nothing: a
// readable, not writable mapping of a file that still exists (not a device), with resident
// pages, none of them dirty, anonymous, swapped or locked.
bool droppableCodeMapping(const MemoryMapping& mapping);

struct StartupCodeRelease {
    long long droppedKb = 0;  // resident before the drop
    int mappings = 0;
    int failures = 0;  // madvise refused (the mapping is left as it was)
    bool available = false;  // false where /proc/self/smaps cannot be read
};

// The start-up log line: "start-up code given back: 41.2 MB of 152 file
// mappings", with ", 2 refused" when madvise refused some.
std::string describeStartupCodeRelease(const StartupCodeRelease& release);

// Drops the process's droppable mappings. Call it on start-up's thread while
// no other thread loads or unloads libraries.
StartupCodeRelease releaseStartupCode();
