// A recorded or hand-written value sequence that replaces the built-in flight.
#pragma once

#include "tools/iocp-demo/values.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& message);
    int line() const { return line_; }

private:
    int line_;
};

struct ScriptStep {
    std::int64_t timeMs = 0;
    Values values;
};

// See script.cpp for the file format.
class Script : public ValueSource {
public:
    static Script parse(std::string_view text);
    static Script load(const std::string& path);  // throws ScriptError (line 0 for I/O errors)

    void updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const override;

    const std::vector<ScriptStep>& steps() const { return steps_; }

private:
    std::vector<ScriptStep> steps_;
};

}  // namespace demo
