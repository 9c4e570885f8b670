// Script files for `iocp-demo --script FILE`.
//
// One step per line:
//
//     T_ms number=value number=value ...
//
// T_ms is the step's time in milliseconds after the client registered (a
// whole number, 0 or more, never smaller than the previous step's). Each entry
// sets a variable: number and value are 32-bit decimal integers, or the value
// is a text of one to four characters in double quotes ("VOR1"), packed the
// way the panel unpacks variable 45. A variable keeps its value until a later
// step changes it. Blank lines are ignored, and "#" starts a comment that runs
// to the end of the line (a "#" inside a quoted text is part of the text).
//
//     # take-off roll
//     0     59=0 72=9000 45="VOR1" 47=1
//     1000  59=460
//     2000  59=920 4=2
//
// On registration a client gets every variable it registered that the steps
// up to that moment have set; after that, each step is sent as one value line
// at its time, holding the registered variables it changed. After the last
// step the values stay as they are.
#include "tools/iocp-demo/script.h"

#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/protocol.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace demo {

ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), line_(line)
{}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line into tokens at blanks, honouring double quotes and stopping at
// a "#" outside quotes.
std::vector<std::string_view> tokenize(std::string_view line, int lineNo)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        const std::size_t start = i;
        bool quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == '#' && !quoted)
                break;
            ++i;
        }
        if (quoted)
            throw ScriptError(lineNo, "unterminated quoted text");
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

std::int32_t parseValue(std::string_view text, int lineNo)
{
    if (!text.empty() && text.front() == '"') {
        if (text.size() < 2 || text.back() != '"')
            throw ScriptError(lineNo, "bad quoted text " + std::string(text));
        const std::string_view inner = text.substr(1, text.size() - 2);
        if (inner.empty() || inner.size() > 4 || inner.find('"') != std::string_view::npos)
            throw ScriptError(lineNo, "a quoted text holds one to four characters: " + std::string(text));
        return packText(inner);
    }
    const auto v = parseInt32(text);
    if (!v)
        throw ScriptError(lineNo, "value is not a 32-bit integer: " + std::string(text));
    return *v;
}

}  // namespace

Script Script::parse(std::string_view text)
{
    Script script;
    int lineNo = 0;
    std::int64_t previous = 0;
    while (!text.empty()) {
        ++lineNo;
        const std::size_t lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);

        const std::vector<std::string_view> tokens = tokenize(line, lineNo);
        if (tokens.empty())
            continue;

        ScriptStep step;
        const std::string_view time = tokens.front();
        const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), step.timeMs);
        if (ec != std::errc() || end != time.data() + time.size() || step.timeMs < 0)
            throw ScriptError(lineNo, "time is not a whole number of milliseconds: " + std::string(time));
        if (step.timeMs < previous)
            throw ScriptError(lineNo, "time goes backwards (" + std::to_string(step.timeMs) + " after " +
                                          std::to_string(previous) + ")");
        previous = step.timeMs;

        for (std::size_t k = 1; k < tokens.size(); ++k) {
            const std::string_view entry = tokens[k];
            const std::size_t eq = entry.find('=');
            if (eq == std::string_view::npos)
                throw ScriptError(lineNo, "entry is not number=value: " + std::string(entry));
            const auto number = parseInt32(entry.substr(0, eq));
            if (!number)
                throw ScriptError(lineNo, "variable number is not a 32-bit integer: " + std::string(entry));
            step.values[*number] = parseValue(entry.substr(eq + 1), lineNo);
        }
        script.steps_.push_back(std::move(step));
    }
    return script;
}

Script Script::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ScriptError(0, "cannot open " + path);
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        throw ScriptError(0, "cannot read " + path);
    return parse(contents.str());
}

void Script::updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const
{
    auto after = [](std::int64_t t, const ScriptStep& s) { return t < s.timeMs; };
    const auto last = std::upper_bound(steps_.begin(), steps_.end(), toMs, after);
    if (fromMs < 0) {
        Values state;
        for (auto it = steps_.begin(); it != last; ++it)
            for (const auto& [number, value] : it->values)
                state[number] = value;
        out.push_back(std::move(state));
        return;
    }
    if (toMs <= fromMs)
        return;
    for (auto it = std::upper_bound(steps_.begin(), last, fromMs, after); it != last; ++it)
        out.push_back(it->values);
}

}  // namespace demo
