// Decoding of the server's value lines into the panel state.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "iocp/panel_state.h"

// An entry's variable number or value is not a valid 32-bit decimal integer.
struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Strict conversion of a signed 32-bit decimal integer: an optional "+" or "-"
// followed by one or more digits 0-9 and nothing else (no blanks, no hexadecimal
// forms). Fails on an empty text and on any value outside -2147483648 …
// 2147483647. Never throws; returns false and leaves `out` unchanged on failure.
bool tryStrToInt32(std::string_view text, std::int32_t& out) noexcept;

// As tryStrToInt32, but throws ConversionError naming the text on failure.
std::int32_t strToInt32(std::string_view text);

// Text of a navigation source name packed into an integer: its four bytes, least
// significant first, if the lowest is above 32, else the lowest byte alone; then
// every byte of 32 or less is trimmed from both ends. 5394262 gives "VOR".
std::string intToChars(std::int32_t value);

// Decodes one value line (without its line end) into the received fields.
// Everything up to and including the first ":" is a prefix and is not checked;
// then each ":"-terminated entry "number=value" is stored in order; entries
// without "=" are skipped and text after the last ":" is ignored. Throws
// ConversionError at the first entry whose number or value is not a valid
// integer; the entries before it stay stored. dimmerVariable: see storeVariable.
void parseResponse(PanelState& state, std::string_view line, std::int32_t dimmerVariable = kNoDimmerVariable);

// Stores one received value v of variable `variable` into its field, decoded as
// that variable requires; a value of the dimmer's variable (dimmerVariable, the
// one [MAIN] DIMMER names; kNoDimmerVariable: the panel has no dimmer) also
// into FDimmer, counting it in FDimmerArrivals. Unknown variables are ignored.
void storeVariable(PanelState& state, std::int32_t variable, std::int32_t v,
                   std::int32_t dimmerVariable = kNoDimmerVariable);
