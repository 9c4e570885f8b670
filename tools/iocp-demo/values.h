// Variable values as the server holds them, and the sources that produce them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace demo {

// Variable number → value, as sent on the wire.
using Values = std::map<int, std::int32_t>;

// Produces the values a client sees over time. Time is in milliseconds since
// the client registered.
class ValueSource {
public:
    virtual ~ValueSource() = default;

    // Appends to out the updates that fall in the client time (fromMs, toMs],
    // oldest first; each update holds the variables it sets. With fromMs < 0
    // it appends the whole state at toMs instead (the first full set).
    virtual void updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const = 0;
};

}  // namespace demo
