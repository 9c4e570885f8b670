// Writing values back into an INI file without disturbing anything else in it:
// only the changed values are rewritten; every other byte (comments, blank
// lines, spacing, key order, unknown keys, the case of names, the line ends)
// stays as it was. Free of Qt so it can be checked without a display.
#pragma once

#include <string>
#include <vector>

struct IniChange {
    std::string section;  // as written when the section has to be added, e.g. "MAIN"
    std::string key;      // as written when the key has to be added, e.g. "LEFT"
    std::string value;    // the new value text, written as it stands
};

// The file's text with the changes applied, matched the way IniFile reads
// names (trimmed, ASCII letters compared without case). Of several keys with
// the same name in a section the first one (the one the reader takes) is
// changed. A missing key is added after the last entry of the first block of
// its section, a missing section at the end of the file; added lines end with
// the file's own line end (CR LF if its first line ends so, LF otherwise).
// Throws std::invalid_argument for a name or value that cannot be written as
// one line that reads back the same (line breaks, a '=' or ';' where they
// would change the meaning, surrounding spaces).
std::string updateIniText(const std::string& text, const std::vector<IniChange>& changes);

// Integers are written in plain decimal with a leading "-" for negatives.
std::string formatIniInteger(long long value);
// Reals in their shortest form that reads back as the same double, with the
// given decimal separator and no exponent for ordinary magnitudes: 1.05 with
// ',' gives "1,05".
std::string formatIniFloat(double value, char decimalSeparator);

// Applies the changes to the file at path by writing a new file beside it and
// renaming it over the old one, so that a crash leaves either the old or the
// new file, never part of one. A missing file is created: as a copy of the
// file startFrom with the changes applied when startFrom is given (a startFrom
// that cannot be read is an error, so that no setting of it is lost), from an
// empty text otherwise; its folder must exist. The new file keeps the old
// one's permission bits (and its owner and group where this process may set
// them); a symbolic link is followed and its target replaced, a link that
// leads nowhere is replaced itself. A file that exists but cannot be read, or
// that is marked read-only (no write permission bit, or no write access for
// this process), is left alone. Returns an empty text on success, otherwise a
// message that names the file and the reason.
std::string saveIniChanges(const std::string& path, const std::vector<IniChange>& changes,
                           const std::string& startFrom = {});

// Whether the file at path may be written but not replaced: it exists and this
// process may write it, but may not make a new file in its folder, so that
// saveIniChanges cannot make the new file it renames over the old one. A link
// is followed, as saveIniChanges does.
bool iniFileWritableInClosedFolder(const std::string& path);
