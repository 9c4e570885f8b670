// The demo server's values as the panel reads them: written into a value line
// by the server's own formatting and decoded by the panel's own parseResponse.
#pragma once

#include <string>

#include "iocp/decoder.h"
#include "tools/iocp-demo/protocol.h"
#include "tools/iocp-demo/values.h"

namespace demo_test {

inline PanelState readByPanel(const demo::Values& values)
{
    std::string line = demo::formatValueLine(demo::Entries(values.begin(), values.end()));
    line.resize(line.size() - 2);  // the CR LF, which the panel's line client takes off
    PanelState state;
    parseResponse(state, line);
    return state;
}

// One variable's value as the panel reads it.
inline PanelState readByPanel(std::int32_t variable, std::int32_t value) { return readByPanel({{variable, value}}); }

}  // namespace demo_test
