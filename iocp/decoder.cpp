#include "iocp/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "iocp/variables.h"

bool tryStrToInt32(std::string_view text, std::int32_t& out) noexcept
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;  // empty, or a sign alone
    // Magnitude limit: 2147483647, or 2147483648 for a negative value.
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    std::uint32_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9')
            return false;
        const std::uint32_t digit = c - '0';
        if (magnitude > (limit - digit) / 10)
            return false;  // would pass the limit
        magnitude = magnitude * 10 + digit;
    }
    // Negation in unsigned arithmetic, then the two's complement reading.
    out = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

std::int32_t strToInt32(std::string_view text)
{
    std::int32_t value = 0;
    if (!tryStrToInt32(text, value)) {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

std::string intToChars(std::int32_t value)
{
    const std::uint32_t u = static_cast<std::uint32_t>(value);
    char bytes[4] = {static_cast<char>(u & 0xFFu), static_cast<char>((u >> 8) & 0xFFu),
                     static_cast<char>((u >> 16) & 0xFFu), static_cast<char>((u >> 24) & 0xFFu)};
    std::size_t length = static_cast<unsigned char>(bytes[0]) > 32 ? 4 : 1;
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    while (first < length && blank(bytes[first]))
        ++first;
    while (length > first && blank(bytes[length - 1]))
        --length;
    return std::string(bytes + first, length - first);
}

namespace {

// Status bits: element i is bit (7 - i) of the low byte of v / 100.
void storeBits(std::array<bool, 8>& bits, std::int32_t v)
{
    const std::uint32_t lowByte = static_cast<std::uint32_t>(v / 100) & 0xFFu;
    for (int i = 0; i < 8; ++i)
        bits[i] = ((lowByte >> (7 - i)) & 1u) != 0;
}

std::int32_t truncQuotient(std::int32_t numerator, double denominator)
{
    // |numerator / denominator| stays well inside the 32-bit range for the
    // denominators used here (10 and 10000).
    return static_cast<std::int32_t>(std::trunc(static_cast<double>(numerator) / denominator));
}

// How a received value v goes into its field: as it is, as a flag, as status
// bits, or decoded by a rule of its own.
using Store = void (*)(PanelState&, std::int32_t);

template <auto field>
void asReceived(PanelState& s, std::int32_t v)
{
    s.*field = v;
}

template <auto field>
void flagIfNotZero(PanelState& s, std::int32_t v)
{
    s.*field = v != 0;
}

template <auto field>
void flagIf100(PanelState& s, std::int32_t v)
{
    s.*field = v == 100;
}

template <auto field>
void statusBits(PanelState& s, std::int32_t v)
{
    storeBits(s.*field, v);
}

void totalTemp(PanelState& s, std::int32_t v)
{
    // The product wraps in 32 bits as the server's integer arithmetic does;
    // only the division is real.
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 256u);
    s.FTotalTemp = truncQuotient(product, 10000.0);
}

void navSource(PanelState& s, std::int32_t v) { s.FNavSource = intToChars(v); }
void dmeDistance(PanelState& s, std::int32_t v) { s.FDmeDistance = truncQuotient(v, 10.0); }
void decisionHeight(PanelState& s, std::int32_t v) { s.FDecisionHeight = v / 100; }

struct KeptVariable {
    std::int32_t variable;
    Store store;
};

// Every variable the decoder keeps, and how; panel_state.h writes the same
// decoding beside each field. The five registered and not kept (37, 52, 74,
// 346, 602) are not here, nor is any other number.
constexpr KeptVariable kKeptVariables[] = {
    {iocpvar::kHours, asReceived<&PanelState::FHours>},
    {iocpvar::kMinutes, asReceived<&PanelState::FMinutes>},
    {iocpvar::kSeconds, asReceived<&PanelState::FSeconds>},
    {iocpvar::kAirspeed, asReceived<&PanelState::FAirspeed>},
    {iocpvar::kAltitude, asReceived<&PanelState::FAltitude>},
    {iocpvar::kVerticalSpeed, asReceived<&PanelState::FVerticalSpeed>},
    {iocpvar::kMach, asReceived<&PanelState::FMach>},
    {iocpvar::kOutsideTemp, asReceived<&PanelState::FOutsideTemp>},
    {iocpvar::kTotalTemp, totalTemp},
    {iocpvar::kNeedle1Active, flagIfNotZero<&PanelState::FNeedle1Active>},
    {iocpvar::kNeedle2Active, flagIfNotZero<&PanelState::FNeedle2Active>},
    {iocpvar::kNeedle1Bearing, asReceived<&PanelState::FNeedle1Bearing>},
    {iocpvar::kNeedle2Bearing, asReceived<&PanelState::FNeedle2Bearing>},
    {iocpvar::kNeedle1Status, statusBits<&PanelState::FBitsVar44>},
    {iocpvar::kNeedle2Status, statusBits<&PanelState::FBitsVar53>},
    {iocpvar::kHeading, asReceived<&PanelState::FHeading>},
    {iocpvar::kNavSource, navSource},
    {iocpvar::kToFrom, asReceived<&PanelState::FToFrom>},
    {iocpvar::kDmeDistance, dmeDistance},
    {iocpvar::kHeadingBug, asReceived<&PanelState::FHeadingBug>},
    {iocpvar::kCourse, asReceived<&PanelState::FCourse>},
    {iocpvar::kBank, asReceived<&PanelState::FBank>},
    {iocpvar::kPitch, asReceived<&PanelState::FPitch>},
    {iocpvar::kRadioAltitude, asReceived<&PanelState::FRadioAltitude>},
    {iocpvar::kDecisionHeight, decisionHeight},
    {iocpvar::kFlightDirectorActive, flagIf100<&PanelState::FFDActive>},
    {iocpvar::kFlightDirectorBank, asReceived<&PanelState::FFDBank>},
    {iocpvar::kFlightDirectorPitch, asReceived<&PanelState::FFDPitch>},
    {iocpvar::kIlsActive, flagIf100<&PanelState::FILSActive>},
    {iocpvar::kLocalizerValid, flagIfNotZero<&PanelState::FLocalizerValid>},
    {iocpvar::kGlideslopeValid, flagIfNotZero<&PanelState::FGlideslopeValid>},
    {iocpvar::kLocalizerDeviation, asReceived<&PanelState::FLocalizerDeviation>},
    {iocpvar::kGlideslopeDeviation, asReceived<&PanelState::FGlideslopeDeviation>},
};

// Where each number's row is: kKeptVariables[kRowOf[n] - 1] for a number n
// below its size, 0 for a number not kept. The numbers are small (up to 1002),
// so one byte per number finds any row in one step.
constexpr auto kRowOf = [] {
    constexpr std::int32_t largest =
        std::max_element(std::begin(kKeptVariables), std::end(kKeptVariables),
                         [](const KeptVariable& a, const KeptVariable& b) { return a.variable < b.variable; })
            ->variable;
    static_assert(std::size(kKeptVariables) < 256, "rows are counted in one byte");
    std::array<std::uint8_t, std::size_t(largest) + 1> rows{};
    for (std::size_t i = 0; i < std::size(kKeptVariables); ++i)
        rows[std::size_t(kKeptVariables[i].variable)] = std::uint8_t(i + 1);
    return rows;
}();
static_assert(
    [] {
        std::size_t found = 0;
        for (const std::uint8_t row : kRowOf)
            found += row != 0;
        return found == std::size(kKeptVariables);
    }(),
    "a variable kept twice, or a negative one");

}  // namespace

void storeVariable(PanelState& s, std::int32_t variable, std::int32_t v, std::int32_t dimmerVariable)
{
    // The dimmer's variable may be one an instrument reads too: both get it.
    if (variable == dimmerVariable && variable != kNoDimmerVariable) {
        s.FDimmer = v;
        ++s.FDimmerArrivals;  // unsigned: wraps
    }
    if (variable >= 0 && std::size_t(variable) < kRowOf.size()) {
        if (const std::uint8_t row = kRowOf[std::size_t(variable)])
            kKeptVariables[row - 1].store(s, v);
    }
}

void parseResponse(PanelState& state, std::string_view line, std::int32_t dimmerVariable)
{
    std::string_view rest = line;
    if (const auto prefixEnd = rest.find(':'); prefixEnd != std::string_view::npos) {
        rest.remove_prefix(prefixEnd + 1);
    }
    for (auto colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':')) {
        const std::string_view entry = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::int32_t variable = strToInt32(entry.substr(0, equals));
        const std::int32_t value = strToInt32(entry.substr(equals + 1));
        storeVariable(state, variable, value, dimmerVariable);
    }
}
