#include "iocp/decoder.h"

#include <cmath>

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

}  // namespace

void storeVariable(PanelState& s, std::int32_t variable, std::int32_t v, std::int32_t dimmerVariable)
{
    // The dimmer's variable may be one an instrument reads too: both get it.
    if (variable == dimmerVariable && variable != kNoDimmerVariable) {
        s.FDimmer = v;
        ++s.FDimmerArrivals;  // unsigned: wraps
    }
    switch (variable) {
    case iocpvar::kHours:
        s.FHours = v;
        break;
    case iocpvar::kMinutes:
        s.FMinutes = v;
        break;
    case iocpvar::kSeconds:
        s.FSeconds = v;
        break;
    case iocpvar::kAirspeed:
        s.FAirspeed = v;
        break;
    case iocpvar::kAltitude:
        s.FAltitude = v;
        break;
    case iocpvar::kVerticalSpeed:
        s.FVerticalSpeed = v;
        break;
    case iocpvar::kMach:
        s.FMach = v;
        break;
    case iocpvar::kOutsideTemp:
        s.FOutsideTemp = v;
        break;
    case iocpvar::kTotalTemp: {
        // The product wraps in 32 bits as the server's integer arithmetic does;
        // only the division is real.
        const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 256u);
        s.FTotalTemp = truncQuotient(product, 10000.0);
        break;
    }
    case iocpvar::kNeedle1Active:
        s.FNeedle1Active = v != 0;
        break;
    case iocpvar::kNeedle2Active:
        s.FNeedle2Active = v != 0;
        break;
    case iocpvar::kNeedle1Bearing:
        s.FNeedle1Bearing = v;
        break;
    case iocpvar::kNeedle2Bearing:
        s.FNeedle2Bearing = v;
        break;
    case iocpvar::kNeedle1Status:
        storeBits(s.FBitsVar44, v);
        break;
    case iocpvar::kNeedle2Status:
        storeBits(s.FBitsVar53, v);
        break;
    case iocpvar::kHeading:
        s.FHeading = v;
        break;
    case iocpvar::kNavSource:
        s.FNavSource = intToChars(v);
        break;
    case iocpvar::kToFrom:
        s.FToFrom = v;
        break;
    case iocpvar::kDmeDistance:
        s.FDmeDistance = truncQuotient(v, 10.0);
        break;
    case iocpvar::kHeadingBug:
        s.FHeadingBug = v;
        break;
    case iocpvar::kCourse:
        s.FCourse = v;
        break;
    case iocpvar::kBank:
        s.FBank = v;
        break;
    case iocpvar::kPitch:
        s.FPitch = v;
        break;
    case iocpvar::kRadioAltitude:
        s.FRadioAltitude = v;
        break;
    case iocpvar::kDecisionHeight:
        s.FDecisionHeight = v / 100;
        break;
    case iocpvar::kFlightDirectorActive:
        s.FFDActive = v == 100;
        break;
    case iocpvar::kFlightDirectorBank:
        s.FFDBank = v;
        break;
    case iocpvar::kFlightDirectorPitch:
        s.FFDPitch = v;
        break;
    case iocpvar::kIlsActive:
        s.FILSActive = v == 100;
        break;
    case iocpvar::kLocalizerValid:
        s.FLocalizerValid = v != 0;
        break;
    case iocpvar::kGlideslopeValid:
        s.FGlideslopeValid = v != 0;
        break;
    case iocpvar::kLocalizerDeviation:
        s.FLocalizerDeviation = v;
        break;
    case iocpvar::kGlideslopeDeviation:
        s.FGlideslopeDeviation = v;
        break;
    default:
        break;  // registered but not kept (37, 52, 74, 346, 602) or unknown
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
