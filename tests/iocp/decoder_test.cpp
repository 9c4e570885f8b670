#include "iocp/decoder.h"
#include "iocp/variables.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct ConversionCase {
    const char* text;
    std::optional<std::int32_t> expected;  // nullopt: must fail
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, StrictDecimal)
{
    const auto& c = GetParam();
    std::int32_t out = 12345;
    const bool ok = tryStrToInt32(c.text, out);
    if (c.expected) {
        EXPECT_TRUE(ok) << "'" << c.text << "'";
        EXPECT_EQ(out, *c.expected) << "'" << c.text << "'";
        EXPECT_EQ(strToInt32(c.text), *c.expected);
    } else {
        EXPECT_FALSE(ok) << "'" << c.text << "'";
        EXPECT_EQ(out, 12345) << "failure must leave the output alone";
        EXPECT_THROW(strToInt32(c.text), ConversionError) << "'" << c.text << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Conversion,
    ::testing::Values(
        ConversionCase{"0", 0}, ConversionCase{"-0", 0}, ConversionCase{"+7", 7}, ConversionCase{"007", 7},
        ConversionCase{"-250", -250}, ConversionCase{"2147483647", INT32_MAX}, ConversionCase{"+2147483647", INT32_MAX},
        ConversionCase{"-2147483648", INT32_MIN}, ConversionCase{"000002147483647", INT32_MAX},
        ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483649", std::nullopt},
        ConversionCase{"2147483650", std::nullopt}, ConversionCase{"4294967296", std::nullopt},
        ConversionCase{"99999999999999999999", std::nullopt}, ConversionCase{"", std::nullopt},
        ConversionCase{"+", std::nullopt}, ConversionCase{"-", std::nullopt}, ConversionCase{"+-5", std::nullopt},
        ConversionCase{"--5", std::nullopt}, ConversionCase{" 5", std::nullopt}, ConversionCase{"5 ", std::nullopt},
        ConversionCase{"0x10", std::nullopt}, ConversionCase{"$10", std::nullopt}, ConversionCase{"1e3", std::nullopt},
        ConversionCase{"1.0", std::nullopt}, ConversionCase{"abc", std::nullopt}, ConversionCase{"5\r", std::nullopt},
        ConversionCase{"\xff"
                       "5",
                       std::nullopt}));

TEST(Conversion, EmbeddedNulFails)
{
    std::int32_t out = 0;
    EXPECT_FALSE(tryStrToInt32(std::string_view("5\0"
                                                "1",
                                                3),
                               out));
}

TEST(intToChars, Cases)
{
    struct Case {
        std::int32_t value;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""},
        {5394262, "VOR"},                       // 'V' 'O' 'R' 0
        {0x20524F56, "VOR"},                    // trailing space trimmed
        {0x534F4C, "LOS"},                      // 'L' 'O' 'S' 0
        {0x42444E41, "ANDB"},                   // four letters
        {0x31524F56, "VOR1"},                   // the demo server's sources
        {0x31534C49, "ILS1"},                   //
        {0x20202041, "A"},                      // one letter, spaces after it
        {32, ""},                               // lowest byte a space
        {0x41414120, ""},                       // lowest byte 32: that byte alone
        {0x41414110, ""},                       // lowest byte below 32
        {0x21, "!"},                            // 33 is above 32
        {0x41002041, std::string("A \0A", 4)},  // inner bytes kept
        {-1, "\xff\xff\xff\xff"},               // bytes above 127 are not blanks
        {INT32_MIN, ""},                        // 0 0 0 0x80: lowest byte 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intToChars(c.value), c.expected) << c.value;
    }
}

// A field picked out of the state, to compare whole records case by case.
struct DecodeCase {
    const char* line;
    std::function<void(PanelState&)> expect;  // applies the expected changes to a zero state
};

// Calls visit(name, field of a, field of b) for every received field.
template <class Visit>
void forEachReceivedField(const PanelState& a, const PanelState& b, Visit visit)
{
    visit("FHours", a.FHours, b.FHours);
    visit("FMinutes", a.FMinutes, b.FMinutes);
    visit("FSeconds", a.FSeconds, b.FSeconds);
    visit("FAirspeed", a.FAirspeed, b.FAirspeed);
    visit("FAltitude", a.FAltitude, b.FAltitude);
    visit("FVerticalSpeed", a.FVerticalSpeed, b.FVerticalSpeed);
    visit("FMach", a.FMach, b.FMach);
    visit("FOutsideTemp", a.FOutsideTemp, b.FOutsideTemp);
    visit("FTotalTemp", a.FTotalTemp, b.FTotalTemp);
    visit("FNeedle1Active", a.FNeedle1Active, b.FNeedle1Active);
    visit("FNeedle2Active", a.FNeedle2Active, b.FNeedle2Active);
    visit("FNeedle1Bearing", a.FNeedle1Bearing, b.FNeedle1Bearing);
    visit("FNeedle2Bearing", a.FNeedle2Bearing, b.FNeedle2Bearing);
    visit("FBitsVar44", a.FBitsVar44, b.FBitsVar44);
    visit("FBitsVar53", a.FBitsVar53, b.FBitsVar53);
    visit("FHeading", a.FHeading, b.FHeading);
    visit("FNavSource", a.FNavSource, b.FNavSource);
    visit("FToFrom", a.FToFrom, b.FToFrom);
    visit("FDmeDistance", a.FDmeDistance, b.FDmeDistance);
    visit("FHeadingBug", a.FHeadingBug, b.FHeadingBug);
    visit("FCourse", a.FCourse, b.FCourse);
    visit("FBank", a.FBank, b.FBank);
    visit("FPitch", a.FPitch, b.FPitch);
    visit("FRadioAltitude", a.FRadioAltitude, b.FRadioAltitude);
    visit("FDecisionHeight", a.FDecisionHeight, b.FDecisionHeight);
    visit("FFDActive", a.FFDActive, b.FFDActive);
    visit("FFDBank", a.FFDBank, b.FFDBank);
    visit("FFDPitch", a.FFDPitch, b.FFDPitch);
    visit("FILSActive", a.FILSActive, b.FILSActive);
    visit("FLocalizerValid", a.FLocalizerValid, b.FLocalizerValid);
    visit("FGlideslopeValid", a.FGlideslopeValid, b.FGlideslopeValid);
    visit("FLocalizerDeviation", a.FLocalizerDeviation, b.FLocalizerDeviation);
    visit("FGlideslopeDeviation", a.FGlideslopeDeviation, b.FGlideslopeDeviation);
    visit("FDimmer", a.FDimmer, b.FDimmer);
    visit("FDimmerArrivals", a.FDimmerArrivals, b.FDimmerArrivals);
}

// The dimmer's two fields: they hold what arrives on whichever variable
// [MAIN] DIMMER names, not one variable of their own.
constexpr std::size_t kDimmerFields = 2;

void expectSameReceived(const PanelState& a, const PanelState& b, const std::string& line)
{
    SCOPED_TRACE(line);
    forEachReceivedField(a, b, [](const char* name, const auto& x, const auto& y) { EXPECT_EQ(x, y) << name; });
}

// The names of the received fields in which a and b differ.
std::vector<std::string> differingFields(const PanelState& a, const PanelState& b)
{
    std::vector<std::string> names;
    forEachReceivedField(a, b, [&names](const char* name, const auto& x, const auto& y) {
        if (!(x == y))
            names.push_back(name);
    });
    return names;
}

std::array<bool, 8> Bits(unsigned byte)
{
    std::array<bool, 8> b{};
    for (int i = 0; i < 8; ++i)
        b[static_cast<std::size_t>(i)] = ((byte >> (7 - i)) & 1u) != 0;
    return b;
}

// Lines that decode without error: the whole record must match exactly, so a
// value stored into the wrong field is caught too.
TEST(parseResponse, ValidLines)
{
    const DecodeCase cases[] = {
        {"P:59=12000:63=-500:",
         [](PanelState& s) {
             s.FAirspeed = 12000;
             s.FVerticalSpeed = -500;
         }},
        {"any prefix text=1:59=1:", [](PanelState& s) { s.FAirspeed = 1; }},
        {":59=3:", [](PanelState& s) { s.FAirspeed = 3; }},
        {"P:59=12000", [](PanelState&) {}},                        // entry not terminated
        {"P:59=1:59=2:", [](PanelState& s) { s.FAirspeed = 2; }},  // later entry wins
        {"P:999=5:", [](PanelState&) {}},                          // unknown variable ignored
        {"P::59=7:", [](PanelState& s) { s.FAirspeed = 7; }},      // empty entry skipped
        {"P:junk:59=8:", [](PanelState& s) { s.FAirspeed = 8; }},  // entry without '=' skipped
        {"59=9", [](PanelState&) {}},                              // no colon at all
        {"59=9:", [](PanelState&) {}},                             // the only entry is the prefix
        {"", [](PanelState&) {}},
        {"P:29=-15:", [](PanelState& s) { s.FDmeDistance = -1; }},
        {"P:29=15:", [](PanelState& s) { s.FDmeDistance = 1; }},
        {"P:29=-2147483648:", [](PanelState& s) { s.FDmeDistance = -214748364; }},
        {"P:613=25050:", [](PanelState& s) { s.FDecisionHeight = 250; }},
        {"P:613=-250:", [](PanelState& s) { s.FDecisionHeight = -2; }},
        {"P:44=12800:", [](PanelState& s) { s.FBitsVar44 = Bits(128); }},
        {"P:44=12799:", [](PanelState& s) { s.FBitsVar44 = Bits(127); }},
        {"P:53=25600:", [](PanelState& s) { s.FBitsVar53 = Bits(0); }},           // d = 256: low byte 0
        {"P:53=-100:", [](PanelState& s) { s.FBitsVar53 = Bits(0xFF); }},         // d = -1
        {"P:53=-199:", [](PanelState& s) { s.FBitsVar53 = Bits(0xFF); }},         // d = -1 (toward zero)
        {"P:44=-2147483648:", [](PanelState& s) { s.FBitsVar44 = Bits(0xEC); }},  // d = -21474836
        {"P:348=3906:", [](PanelState& s) { s.FTotalTemp = 99; }},
        {"P:348=-3906:", [](PanelState& s) { s.FTotalTemp = -99; }},
        // 8388608 × 256 = 2^31 wraps to -2^31; -2147483648 / 10000 cut toward zero.
        {"P:348=8388608:", [](PanelState& s) { s.FTotalTemp = -214748; }},
        // 2147483647 × 256 wraps to -256.
        {"P:348=2147483647:", [](PanelState& s) { s.FTotalTemp = 0; }},
        {"P:348=16777216:", [](PanelState& s) { s.FTotalTemp = 0; }},  // 2^32 wraps to 0
        // Either side of a whole degree: 40 × 256 = 10240, 39 × 256 = 9984.
        {"P:348=40:", [](PanelState& s) { s.FTotalTemp = 1; }},
        {"P:348=39:", [](PanelState&) {}},
        {"P:348=-40:", [](PanelState& s) { s.FTotalTemp = -1; }},
        {"P:348=-39:", [](PanelState&) {}},
        {"P:348=1:", [](PanelState&) {}},
        {"P:348=100000:", [](PanelState& s) { s.FTotalTemp = 2560; }},
        {"P:348=-100000:", [](PanelState& s) { s.FTotalTemp = -2560; }},
        {"P:348=-2147483648:", [](PanelState&) {}},  // 2^31 × 256 wraps to 0
        {"P:790=100:", [](PanelState& s) { s.FFDActive = true; }},
        {"P:790=100:790=1:", [](PanelState& s) { s.FFDActive = false; }},
        {"P:790=100:790=10000:", [](PanelState& s) { s.FFDActive = false; }},
        {"P:856=100:", [](PanelState& s) { s.FILSActive = true; }},
        {"P:856=-100:", [](PanelState&) {}},
        {"P:47=-3:56=1:849=7:850=-1:",
         [](PanelState& s) { s.FNeedle1Active = s.FNeedle2Active = s.FLocalizerValid = s.FGlideslopeValid = true; }},
        {"P:45=0:", [](PanelState&) {}},
        {"P:45=5394262:", [](PanelState& s) { s.FNavSource = "VOR"; }},
        {"P:37=1:52=2:74=3:346=4:602=5:", [](PanelState&) {}},  // registered, not kept
        {"P:59=1:rest without colon", [](PanelState& s) { s.FAirspeed = 1; }},
        {"Arn.Resp:2=10:3=20:4=30:72=35000:62=780:339=-500000:23=9000:26=-9000:79=36000:41=1:"
         "105=27000:43=9000:77=-1500:75=250:1002=2500:791=-3:792=4:847=-120:848=130:",
         [](PanelState& s) {
             s.FHours = 10;
             s.FMinutes = 20;
             s.FSeconds = 30;
             s.FAltitude = 35000;
             s.FMach = 780;
             s.FOutsideTemp = -500000;
             s.FNeedle1Bearing = 9000;
             s.FNeedle2Bearing = -9000;
             s.FHeading = 36000;
             s.FToFrom = 1;
             s.FHeadingBug = 27000;
             s.FCourse = 9000;
             s.FBank = -1500;
             s.FPitch = 250;
             s.FRadioAltitude = 2500;
             s.FFDPitch = -3;
             s.FFDBank = 4;
             s.FLocalizerDeviation = -120;
             s.FGlideslopeDeviation = 130;
         }},
    };
    for (const auto& c : cases) {
        PanelState got;
        ASSERT_NO_THROW(parseResponse(got, c.line)) << c.line;
        PanelState expected;
        c.expect(expected);
        expectSameReceived(got, expected, c.line);
    }
}

// Lines that fail: the error comes at the bad entry, earlier entries stay stored
// and later ones are not applied.
TEST(parseResponse, FailingLines)
{
    const DecodeCase cases[] = {
        {"P:59=abc:63=5:", [](PanelState&) {}},
        {"P:59=1:63=abc:72=5:", [](PanelState& s) { s.FAirspeed = 1; }},
        {"P:999=abc:", [](PanelState&) {}},     // unknown number still converted
        {"P:abc=5:59=1:", [](PanelState&) {}},  // the number is converted first
        {"P:=5:", [](PanelState&) {}},          // empty number
        {"P:59=:", [](PanelState&) {}},         // empty value
        {"P:59=1=2:", [](PanelState&) {}},      // the value is "1=2"
        {"P:59= 5:", [](PanelState&) {}},
        {"P:59=2147483648:", [](PanelState&) {}},
        {"P:4294967355=1:", [](PanelState&) {}},  // 2^32 + 59 does not alias 59
        {"P:59=0x10:", [](PanelState&) {}},
        {"P:45=5394262:348=3906:59=\x80:",
         [](PanelState& s) {
             s.FNavSource = "VOR";
             s.FTotalTemp = 99;
         }},
    };
    for (const auto& c : cases) {
        PanelState got;
        EXPECT_THROW(parseResponse(got, c.line), ConversionError) << c.line;
        PanelState expected;
        c.expect(expected);
        expectSameReceived(got, expected, c.line);
    }
}

// The table of all variables and the decoder agree: every variable in the
// table but the five registered and not kept is stored, each in a field of
// its own, and no number outside the table is.
TEST(storeVariable, KeepsExactlyTheVariablesOfTheTable)
{
    const std::set<std::int32_t> notKept = {iocpvar::kClockUnused, iocpvar::kAltimeterUnused, iocpvar::kRmiUnused,
                                            iocpvar::kEhsiUnused, iocpvar::kTasUnused};
    const std::set<std::int32_t> table(iocpvar::kAllVariables.begin(), iocpvar::kAllVariables.end());
    ASSERT_EQ(table.size(), iocpvar::kAllVariables.size()) << "a variable listed twice";
    for (const std::int32_t variable : notKept)
        EXPECT_TRUE(table.count(variable)) << variable << " is registered";

    std::set<std::int32_t> numbers = table;
    for (std::int32_t n = -10; n <= 2100; ++n)
        numbers.insert(n);
    for (const std::int32_t n : {INT32_MIN, INT32_MAX, 65536 + 59, 4096 + 79})
        numbers.insert(n);

    // 100 changes every kept field from zero: the flags of 790 and 856 are
    // set only by 100, 44 and 53 read v / 100 = 1, 348 gives 2, 45 "d".
    const PanelState zero;
    std::map<std::string, std::int32_t> storedIn;  // field → variable
    for (const std::int32_t n : numbers) {
        PanelState s;
        storeVariable(s, n, 100);
        const std::vector<std::string> changed = differingFields(s, zero);
        const bool kept = table.count(n) && !notKept.count(n);
        if (!kept) {
            EXPECT_TRUE(changed.empty()) << "variable " << n << " changed " << changed.front();
            continue;
        }
        ASSERT_EQ(changed.size(), 1u) << "variable " << n;
        const auto [at, inserted] = storedIn.emplace(changed.front(), n);
        EXPECT_TRUE(inserted) << changed.front() << " holds both " << at->second << " and " << n;
    }
    std::size_t fieldCount = 0;
    forEachReceivedField(zero, zero, [&fieldCount](const char*, const auto&, const auto&) { ++fieldCount; });
    EXPECT_EQ(storedIn.size(), fieldCount - kDimmerFields) << "every received field but the dimmer's has its variable";
}

// The dimmer's variable, whichever number [MAIN] DIMMER names, is stored into
// FDimmer and counted, each value that arrives (the same one again too); a
// variable an instrument reads as well goes to both. Without a dimmer no
// number reaches those fields.
TEST(storeVariable, DimmerVariable)
{
    struct Case {
        std::int32_t dimmerVariable;
        const char* line;
        std::int32_t dimmer;
        std::uint32_t arrivals;
        std::int32_t airspeed;
    } cases[] = {
        {kNoDimmerVariable, "Arn.Resp:900=30:59=100:-1=5:", 0, 0, 100},
        {900, "Arn.Resp:900=30:", 30, 1, 0},
        {900, "Arn.Resp:900=30:900=30:900=-7:", -7, 3, 0},
        {59, "Arn.Resp:59=12000:", 12000, 1, 12000},
        {900, "Arn.Resp:9000=30:90=1:-1=4:59=100:", 0, 0, 100},
        {0, "Arn.Resp:0=45:", 45, 1, 0},
        {INT32_MAX, "Arn.Resp:2147483647=99:", 99, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PanelState s;
        parseResponse(s, c.line, c.dimmerVariable);
        EXPECT_EQ(s.FDimmer, c.dimmer);
        EXPECT_EQ(s.FDimmerArrivals, c.arrivals);
        EXPECT_EQ(s.FAirspeed, c.airspeed);
    }
    // The count wraps round.
    PanelState s;
    s.FDimmerArrivals = UINT32_MAX;
    storeVariable(s, 900, 50, 900);
    EXPECT_EQ(s.FDimmerArrivals, 0u);
    EXPECT_EQ(s.FDimmer, 50);
}

template <std::size_t N>
const char* pickOf(const char* (&list)[N], std::uint32_t r)
{
    return list[r % N];
}

// Random lines checked against a plain reference decoder of the same rules
// (only for the variables used here): same values stored, same failures.
TEST(parseResponse, AgreesWithReferenceOnRandomLines)
{
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto referenceInt = [](const std::string& t, long long& out) {
        std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
        if (i == t.size())
            return false;
        for (std::size_t k = i; k < t.size(); ++k)
            if (t[k] < '0' || t[k] > '9')
                return false;
        std::size_t firstDigit = i;
        while (firstDigit + 1 < t.size() && t[firstDigit] == '0')
            ++firstDigit;
        if (t.size() - firstDigit > 12)
            return false;  // far out of range
        out = std::stoll(t.substr(firstDigit));
        if (t[0] == '-')
            out = -out;
        return out >= INT32_MIN && out <= INT32_MAX;
    };
    const char* numbers[] = {"59", "63", "29", "348", "999", "+59", "0063"};
    const char* goodValues[] = {"7", "-12", "2147483647", "-2147483648", "0", "-0", "8388608", "+15"};
    const char* badValues[] = {"", " 5", "2147483648", "x", "\x01", "+", "0x1", "5 ", "1=2", "\xff"};
    int failures = 0, stores = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = (next() % 8 == 0) ? "" : "Arn.Resp:";
        const unsigned count = next() % 6;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned kind = next() % 20;
            if (kind == 0) {
                line += "junk";
            } else if (kind == 1) {
                line += pickOf(badValues, next()) + std::string("=5");
            } else {
                line += pickOf(numbers, next());
                line += "=";
                line += kind == 2 ? pickOf(badValues, next()) : pickOf(goodValues, next());
            }
            if (i + 1 < count || next() % 4 != 0)
                line += ":";
        }
        long long airspeed = 0, vs = 0, dme = 0, tat = 0;
        bool refFails = false;
        std::string rest = line;
        if (auto p = rest.find(':'); p != std::string::npos)
            rest.erase(0, p + 1);
        for (auto c = rest.find(':'); c != std::string::npos && !refFails; c = rest.find(':')) {
            std::string entry = rest.substr(0, c);
            rest.erase(0, c + 1);
            auto eq = entry.find('=');
            if (eq == std::string::npos)
                continue;
            long long n = 0, v = 0;
            if (!referenceInt(entry.substr(0, eq), n) || !referenceInt(entry.substr(eq + 1), v)) {
                refFails = true;
                break;
            }
            ++stores;
            if (n == 59)
                airspeed = v;
            if (n == 63)
                vs = v;
            if (n == 29)
                dme = v / 10;
            if (n == 348)
                tat = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 256u) / 10000;
        }
        PanelState s;
        bool fails = false;
        try {
            parseResponse(s, line);
        } catch (const ConversionError&) {
            fails = true;
        }
        failures += fails;
        ASSERT_EQ(fails, refFails) << line;
        ASSERT_EQ(s.FAirspeed, airspeed) << line;
        ASSERT_EQ(s.FVerticalSpeed, vs) << line;
        ASSERT_EQ(s.FDmeDistance, dme) << line;
        ASSERT_EQ(s.FTotalTemp, tat) << line;
    }
    // The generator must exercise both outcomes.
    EXPECT_GT(failures, 2000);
    EXPECT_GT(stores, 20000);
}

}  // namespace
