// Read-only INI file: sections in square brackets, key=value lines; section and
// key names are matched without regard to case. Nothing is ever written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty reader, so every
    // key takes its default.
    static IniFile load(const std::string& path);
    static IniFile parse(const std::string& text);

    // Decimal integer with optional sign, or hexadecimal with a leading 0x or 0X;
    // anything else (or a missing key) gives the default.
    std::int32_t readInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    // Decimal number written with the given decimal separator (the user's regional
    // setting); anything else gives the default.
    double readFloat(const std::string& section, const std::string& key, double def, char decimalSeparator) const;
    // The same, adding to messages one line (unparsedIniValueMessage) when the
    // key holds a value that does not parse; a missing key, or an empty
    // value, gives the default without a word.
    std::int32_t readInteger(const std::string& section, const std::string& key, std::int32_t def,
                             std::vector<std::string>& messages) const;
    double readFloat(const std::string& section, const std::string& key, double def, char decimalSeparator,
                     std::vector<std::string>& messages) const;
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;

    // The raw value, or nullptr when the key is missing.
    const std::string* find(const std::string& section, const std::string& key) const;

private:
    struct Entry {
        std::string section;  // lower case
        std::string key;      // lower case
        std::string value;    // trimmed
    };
    std::vector<Entry> entries_;
};

// How the reader compares names, whatever the user's locale: white space is
// ASCII white space, and only the ASCII letters fold to lower case (in a
// Turkish locale the C library would leave the capital I alone).
bool isIniBlank(char c);
std::string trimIniText(const std::string& text);
std::string foldIniName(std::string name);

// A value of the file as a message shows it: printable ASCII (any other byte
// as ?), at most 40 bytes, then "..." when it was longer.
std::string printableIniValue(const std::string& value);

// The one line every key says when its value does not parse, and what is
// used instead: "[SECTION] KEY=VALUE is not EXPECTED: USED", the value as
// printableIniValue shows it.
std::string unparsedIniValueMessage(const std::string& section, const std::string& key, const std::string& value,
                                    const std::string& expected, const std::string& used);

// Strict conversions used by the reader (exposed for tests).
bool parseIniInteger(const std::string& text, std::int32_t& out);
bool parseIniFloat(const std::string& text, char decimalSeparator, double& out);

// The configuration file of an executable: its folder, plus its file name with
// everything from the first occurrence of its extension removed, plus ".ini"
// (an executable named a.exe.b.exe reads a.ini; panel reads panel.ini).
std::string iniPathForExecutable(const std::string& executablePath);
