#include "instruments/instrument_table.h"
#include "iocp/registration.h"
#include "iocp/variables.h"

#include <gtest/gtest.h>

namespace {

// Order of the flags: IAS, CLK, ALT, VSI, RMI, EADI, EHSI, TAS (later rows not shown).
TEST(Registration, Lines)
{
    struct Case {
        std::array<bool, kInstrumentCount> shown;
        const char* expected;
    };
    const Case cases[] = {
        {{true, true, true, true, true, true, true, true},
         "Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:856:790:791:"
         "792:613:1002:41:43:52:105:29:45:346:348:339:62:"},
        {{false, false, false, false, false, false, false, false}, "Arn.Inicio:"},
        {{false, false, false, false, false, false, true, false},
         "Arn.Inicio:79:847:848:849:850:856:41:43:52:105:29:45:"},
        // The RMI registered 79: the EHSI adds only its deviation and own lists.
        {{false, false, false, false, true, false, true, false},
         "Arn.Inicio:23:26:79:47:56:44:53:37:847:848:849:850:856:41:43:52:105:29:45:"},
        // The EADI registered 847…856: the EHSI adds 79 and its own list.
        {{false, false, false, false, false, true, true, false},
         "Arn.Inicio:75:77:847:848:849:850:856:790:791:792:613:1002:79:41:43:52:105:29:45:"},
        {{true, false, false, false, false, false, false, true}, "Arn.Inicio:59:346:348:339:62:"},
        {{false, true, true, true, false, false, false, false}, "Arn.Inicio:2:3:4:602:72:74:63:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registrationLineFor(c.shown), c.expected);
    }
}

// The protocol library's table of every variable is the content of the line
// with every instrument shown, in its order.
TEST(Registration, FullLineHoldsTheTableOfAllVariables)
{
    std::string expected = kRegistrationLineStart;
    for (const std::int32_t variable : iocpvar::kAllVariables)
        expected += std::to_string(variable) + ":";
    std::array<bool, kInstrumentCount> all;
    all.fill(true);
    EXPECT_EQ(registrationLineFor(all), expected);
}

// Only a number with a colon on both sides counts as registered: "179:" or
// ":7900:" do not stop the EHSI from adding 79, nor ":8470:" 847.
TEST(Registration, EhsiTestsWholeNumbers)
{
    std::string line = "Arn.Inicio:179:7900:8470:";
    appendToRegistrationLine(line, instrumentRow(kEHSI).registration);
    EXPECT_EQ(line, "Arn.Inicio:179:7900:8470:79:847:848:849:850:856:41:43:52:105:29:45:");

    // The prefix supplies the leading colon of a first entry.
    std::string first = "Arn.Inicio:79:847:";
    appendToRegistrationLine(first, instrumentRow(kEHSI).registration);
    EXPECT_EQ(first, "Arn.Inicio:79:847:41:43:52:105:29:45:");
}

}  // namespace
