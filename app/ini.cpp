/*
 * Turns INI text into a flat list of entries and answers typed lookups in it. load hands the
 * file's bytes to parse, which trims, folds the names and keeps the entries in file order. The
 * readers all go through find, which folds the names asked for in the same way, and the numeric
 * ones then convert the text with parseIniInteger or parseIniFloat, giving the caller's default
 * when that fails. The overloads with messages also report the failure. iniPathForExecutable
 * stands apart and works on the path text alone.
 */
#include "app/ini.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

bool isIniBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimIniText(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isIniBlank(s[b]))
        ++b;
    // Stops where the first loop ended, so a text of blanks alone gives an empty string.
    while (e > b && isIniBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string foldIniName(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

IniFile IniFile::load(const std::string& path)
{
    // Binary mode leaves line ends as they are; parse trims away the CR of a CRLF.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return IniFile{};
    std::ostringstream ss;
    // An empty file sets the failbit of ss here, but str() still gives an empty text, which parses
    // to no entries.
    ss << in.rdbuf();
    return parse(ss.str());
}

IniFile IniFile::parse(const std::string& text)
{
    IniFile ini;
    std::string section;
    std::size_t pos = 0;
    // pos may equal the size, where substr is still valid: after a final LF this yields one empty
    // line, which is skipped. The last line sets pos to size + 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = (nl == std::string::npos) ? text.size() + 1 : nl + 1;
        line = trimIniText(line);
        // A semicolon makes a comment just at the start of a line; in "TIME=50 ;x" it stays in the
        // value, which then is no integer.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            // The length counts from index 1: in "[MAIN]" the bracket is at 5, so 4 characters are
            // taken. Without a closing bracket the rest of the line is the name; text after the
            // bracket is ignored.
            section =
                foldIniName(trimIniText(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = foldIniName(trimIniText(line.substr(0, eq)));
        std::string value = trimIniText(line.substr(eq + 1));
        // One matching pair of quotes is removed after the trimming, so blanks inside the quotes
        // survive. The size test keeps a lone quote from serving as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        ini.entries_.push_back({section, key, value});
    }
    return ini;
}

const std::string* IniFile::find(const std::string& section, const std::string& key) const
{
    const std::string s = foldIniName(section), k = foldIniName(key);
    // The result points into entries_, so it is valid only as long as this IniFile lives
    // unchanged. A first entry with an empty value also hides later ones of the same name.
    for (const Entry& e : entries_)
        if (e.section == s && e.key == k)
            return &e.value;  // the first one wins
    return nullptr;
}

bool parseIniInteger(const std::string& text, std::int32_t& out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hex = i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
    if (hex)
        i += 2;
    // Refuses an empty text, a lone sign and a bare "0x".
    if (i >= text.size())
        return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + digit;
        // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // 64 bits cannot overflow, however long the text is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        // Eight hexadecimal digits are a 32-bit pattern: 0xFFFFFFFF is −1.
        std::uint32_t bits = std::uint32_t(v);
        // Unsigned negation wraps, giving the two's complement pattern: -0x10 becomes 0xFFFFFFF0,
        // that is -16.
        if (negative)
            bits = 0u - bits;
        out = std::int32_t(bits);
        return true;
    }
    if (negative) {
        // The negative side reaches one further, to -2147483648; the negation is done in 64 bits
        // because 2147483648 does not fit an int32_t.
        if (v > 2147483648ull)
            return false;
        out = std::int32_t(-std::int64_t(v));
    } else {
        if (v > 2147483647ull)
            return false;
        out = std::int32_t(v);
    }
    return true;
}

bool parseIniFloat(const std::string& text, char sep, double& out)
{
    // Grammar: [sign] digits [sep digits] [e|E [sign] digits], at least one digit
    // in the mantissa. Only the given separator is accepted.
    std::string normal;
    // normal is the text rewritten for std::from_chars, which expects '.' and refuses a leading
    // plus: with sep ',' the text "+1,5" becomes "1.5".
    normal.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto digitsRun = [&]() {
        std::size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            normal.push_back(text[i++]);
        return i - start;
    };
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normal.push_back('-');
        ++i;
    }
    std::size_t mantissaDigits = digitsRun();
    if (i < n && text[i] == sep) {
        normal.push_back('.');
        ++i;
        mantissaDigits += digitsRun();
    }
    // Digits on either side of the separator are enough: "5," and ",5" pass, a lone "," does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        normal.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            normal.push_back(text[i++]);
        if (digitsRun() == 0)
            return false;
    }
    // Whatever the grammar did not consume refuses the text; with sep ',' the text "1.5" stops at
    // the point.
    if (i != n)
        return false;
    double v = 0;
    auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    // from_chars reports a value out of double's range, such as 1e999, as an error, so it is
    // refused too.
    if (res.ec != std::errc() || res.ptr != normal.data() + normal.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

std::int32_t IniFile::readInteger(const std::string& section, const std::string& key, std::int32_t def) const
{
    const std::string* v = find(section, key);
    std::int32_t out;
    // out is unset until the parser returns true, so the order of this test matters.
    if (v && parseIniInteger(*v, out))
        return out;
    return def;
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def, char sep) const
{
    const std::string* v = find(section, key);
    double out;
    if (v && parseIniFloat(*v, sep, out))
        return out;
    return def;
}

std::string printableIniValue(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size() && i < 40; ++i)
        out += (value[i] >= 32 && value[i] < 127) ? value[i] : '?';
    return value.size() > 40 ? out + "..." : out;
}

std::string unparsedIniValueMessage(const std::string& section, const std::string& key, const std::string& value,
                                    const std::string& expected, const std::string& used)
{
    return "[" + section + "] " + key + "=" + printableIniValue(value) + " is not " + expected + ": " + used;
}

std::int32_t IniFile::readInteger(const std::string& section, const std::string& key, std::int32_t def,
                                  std::vector<std::string>& messages) const
{
    const std::string* v = find(section, key);
    std::int32_t out;
    if (!v || v->empty())
        return def;
    if (parseIniInteger(*v, out))
        return out;
    messages.push_back(unparsedIniValueMessage(section, key, *v, "an integer", std::to_string(def) + " used"));
    return def;
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def, char sep,
                          std::vector<std::string>& messages) const
{
    const std::string* v = find(section, key);
    double out;
    if (!v || v->empty())
        return def;
    if (parseIniFloat(*v, sep, out))
        return out;
    // The default as the user would write it: the shortest form, with the separator.
    std::ostringstream shown;
    // The classic locale writes '.' and no digit grouping whatever the global locale is, so the
    // loop below has just the point to replace.
    shown.imbue(std::locale::classic());
    shown << def;
    std::string used = shown.str();
    for (char& c : used)
        if (c == '.')
            c = sep;
    messages.push_back(unparsedIniValueMessage(
        section, key, *v, std::string("a number (decimal separator '") + sep + "')", used + " used"));
    return def;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    const std::string* v = find(section, key);
    // Unlike the numeric readers, a key that is present but empty gives the empty text, not the
    // default.
    return v ? *v : def;
}

std::string iniPathForExecutable(const std::string& executablePath)
{
    const std::size_t slash = executablePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A name whose sole dot comes first has no extension: ".panel" gives ".panel.ini".
    if (dot != std::string::npos && dot > 0) {
        const std::string ext = name.substr(dot);
        name = name.substr(0, name.find(ext));
    }
    return folder + name + ".ini";
}
