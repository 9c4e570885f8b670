// Fuzz target of the value-line decoder: any byte sequence as one line.
// parseResponse must never crash or overflow, and must agree with a plain
// reading of the decoding rules written independently here: the same entries
// stored (through storeVariable, whose table is tested elsewhere), the same
// failure at the same entry. The line's length picks the dimmer's variable
// ([MAIN] DIMMER): none, one of its own, or one an instrument reads too; its
// values must land in FDimmer, each counted, as the plain reading says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "iocp/decoder.h"

namespace {

[[noreturn]] void failure(const char* what)
{
    std::fprintf(stderr, "parse response fuzz: %s\n", what);
    std::abort();
}

// Optional sign, then at least one digit and nothing else; inside the signed
// 32-bit range. Accumulated in 64 bits with the leading zeros skipped.
bool referenceInt(std::string_view t, std::int32_t& out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    if (i == t.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        magnitude = magnitude * 10 + (t[i] - '0');
        if (magnitude > 2147483648LL)
            return false;
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Every received field, a list kept as written.
// clang-format off
#define RECEIVED_FIELDS(X)                                                                     \
    X(FHours) X(FMinutes) X(FSeconds) X(FAirspeed) X(FAltitude) X(FVerticalSpeed) X(FMach)    \
    X(FOutsideTemp) X(FTotalTemp) X(FNeedle1Active) X(FNeedle2Active) X(FNeedle1Bearing)      \
    X(FNeedle2Bearing) X(FBitsVar44) X(FBitsVar53) X(FHeading) X(FNavSource) X(FToFrom)       \
    X(FDmeDistance) X(FHeadingBug) X(FCourse) X(FBank) X(FPitch) X(FRadioAltitude)            \
    X(FDecisionHeight) X(FFDActive) X(FFDBank) X(FFDPitch) X(FILSActive) X(FLocalizerValid)   \
    X(FGlideslopeValid) X(FLocalizerDeviation) X(FGlideslopeDeviation)
// clang-format on

bool sameReceived(const PanelState& a, const PanelState& b)
{
#define SAME(f)                                                                                                        \
    if (!(a.f == b.f))                                                                                                 \
        return false;
    RECEIVED_FIELDS(SAME)
#undef SAME
    return true;
}

// The dimmer variables the decoder is told of, one picked per input: none,
// the lowest and highest numbers, one of no instrument, and the airspeed's.
constexpr std::int32_t kDimmers[] = {kNoDimmerVariable, 0, 900, 59, 2147483647};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const std::int32_t dimmer = kDimmers[size % std::size(kDimmers)];

    PanelState decoded;
    bool failed = false;
    try {
        parseResponse(decoded, line, dimmer);
    } catch (const ConversionError&) {
        failed = true;
    }

    // The rules read plainly: prefix up to the first ":", then ":"-ended
    // entries; an entry without "=" is skipped.
    PanelState expected;
    bool expectFail = false;
    std::int32_t expectedDimmer = 0;
    std::uint32_t expectedArrivals = 0;
    std::string_view rest = line;
    if (const auto p = rest.find(':'); p != std::string_view::npos)
        rest.remove_prefix(p + 1);
    while (!expectFail) {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            break;
        const std::string_view entry = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::int32_t number = 0, value = 0;
        if (!referenceInt(entry.substr(0, eq), number) || !referenceInt(entry.substr(eq + 1), value)) {
            expectFail = true;
            break;
        }
        storeVariable(expected, number, value);  // the instruments' fields alone
        if (dimmer != kNoDimmerVariable && number == dimmer) {
            expectedDimmer = value;
            ++expectedArrivals;
        }
    }

    if (failed != expectFail)
        failure("failure differs from the rules");
    if (!sameReceived(decoded, expected))
        failure("stored values differ from the rules");
    if (decoded.FDimmer != expectedDimmer || decoded.FDimmerArrivals != expectedArrivals)
        failure("dimmer differs from the rules");
    if (decoded.FNavSource.size() > 4)
        failure("navigation source longer than four characters");
    if (!decoded.FNavSource.empty() && (static_cast<unsigned char>(decoded.FNavSource.front()) <= 32 ||
                                        static_cast<unsigned char>(decoded.FNavSource.back()) <= 32))
        failure("navigation source not trimmed");
    return 0;
}
