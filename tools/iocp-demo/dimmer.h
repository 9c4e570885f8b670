// The instrument lights' dimmer at a fixed level (--dimmer-variable with the
// built-in flight or a script), or flickering between two levels
// (--dimmer-alternate): one more variable on top of another source.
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

// A potentiometer that flickers: the level alternates between level and
// other every periodMs of the client's time, level from 0 on.
class FlickeringDimmer : public ValueSource {
public:
    // source must outlive this one; periodMs > 0.
    FlickeringDimmer(const ValueSource& source, int variable, std::int32_t level, std::int32_t other,
                     std::int64_t periodMs)
        : source_(source), variable_(variable), level_(level), other_(other), periodMs_(periodMs)
    {}

    // The source's updates, then one update per flick in (fromMs, toMs]; the
    // first full set holds the level at toMs (unless the source sets the
    // variable itself: a script's own values are served beside the flicker).
    void updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const override
    {
        const std::size_t first = out.size();
        source_.updates(fromMs, toMs, out);
        if (fromMs < 0) {
            if (out.size() == first)
                out.emplace_back();
            out[first].emplace(variable_, levelAt(toMs));
            return;
        }
        for (std::int64_t k = fromMs / periodMs_ + 1; k * periodMs_ <= toMs; ++k)
            out.push_back({{variable_, levelAt(k * periodMs_)}});
    }

private:
    std::int32_t levelAt(std::int64_t ms) const { return (ms / periodMs_) % 2 ? other_ : level_; }

    const ValueSource& source_;
    int variable_;
    std::int32_t level_, other_;
    std::int64_t periodMs_;
};

}  // namespace demo
