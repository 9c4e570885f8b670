// The instrument lights' dimmer at a fixed level (--dimmer-variable with the
// built-in flight or a script): one more variable on top of another source.
#pragma once

#include "tools/iocp-demo/values.h"

#include <cstdint>
#include <vector>

namespace demo {

class FixedDimmer : public ValueSource {
public:
    // source must outlive this one.
    FixedDimmer(const ValueSource& source, int variable, std::int32_t level)
        : source_(source), variable_(variable), level_(level)
    {}

    // The source's updates; the first full set also holds the dimmer's
    // variable at the level, unless the source sets that variable itself (a
    // script may: its own values are served).
    void updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const override
    {
        const std::size_t first = out.size();
        source_.updates(fromMs, toMs, out);
        if (fromMs >= 0)
            return;
        if (out.size() == first)
            out.emplace_back();
        out[first].emplace(variable_, level_);
    }

private:
    const ValueSource& source_;
    int variable_;
    std::int32_t level_;
};

}  // namespace demo
