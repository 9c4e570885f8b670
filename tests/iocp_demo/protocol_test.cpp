// Line framing, registration, value lines, change-only sending and scripts.
#include "iocp/variables.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/protocol.h"
#include "tools/iocp-demo/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace demo;

namespace {

// Each chunk stands for one read from a socket. The reader comes in by reference and keeps an
// unfinished line between chunks and between calls, so a test can call this again to go on in
// mid-line. The lines are copied into strings because the callback gets only a view.
std::vector<std::string> feedAll(LineReader& reader, const std::vector<std::string>& chunks)
{
    std::vector<std::string> lines;
    for (const std::string& c : chunks)
        reader.feed(c, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

}  // namespace

TEST(DemoProtocol, RegistrationParsing)
{
    struct Case {
        std::string line;
        std::vector<int> vars;
    };
    // The limits of a 32-bit number decide the sixth entry: 2147483647 is kept, while the values
    // one above the maximum and one below the minimum are skipped like other junk. A plus sign is
    // accepted, a leading space is not.
    const Case cases[] = {
        {"Arn.Inicio:59:2:3:4:", {59, 2, 3, 4}},
        {"Arn.Inicio:", {}},
        {"Arn.Inicio:59", {59}},                             // last entry without its colon
        {"Arn.Inicio:59:59:72:59:", {59, 72}},               // each once, first order kept
        {"Arn.Inicio:59::abc:72x: 63:-5:+7:", {59, -5, 7}},  // junk skipped
        {"Arn.Inicio:2147483647:2147483648:-2147483649:", {2147483647}},
        {"arn.inicio:59:", {}},  // not a registration
        {"xArn.Inicio:59:", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRegistration(c.line), c.vars) << c.line;

    // The panel's full registration line.
    const std::string full = "Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:"
                             "856:790:791:792:613:1002:41:43:52:105:29:45:346:348:339:62:";
    // Order counts in this comparison, so a variable added to or moved in kAllVariables has to
    // change in the literal above too.
    EXPECT_EQ(parseRegistration(full), std::vector<int>(iocpvar::kAllVariables.begin(), iocpvar::kAllVariables.end()));
}

TEST(DemoProtocol, ClientLineKinds)
{
    struct Case {
        const char* line;
        ClientLine kind;
    };
    // The end line is recognised with or without its colon, a registration only with it. Leading
    // blanks are not trimmed, so " Arn.Fin:" does not end a session.
    const Case cases[] = {
        {"Arn.Inicio:59:", ClientLine::Registration},
        {"Arn.Vivo", ClientLine::KeepAlive},
        {"Arn.Fin:", ClientLine::End},
        {"Arn.Fin", ClientLine::End},
        {"Arn.Resp:59=1:", ClientLine::Other},
        {"", ClientLine::Other},
        {" Arn.Fin:", ClientLine::Other},
        {"Arn.Inicio", ClientLine::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyClientLine(c.line), c.kind) << '"' << c.line << '"';
}

TEST(DemoProtocol, LineFramingAndBounds)
{
    {
        LineReader r;
        // CR and LF come in separate chunks here, so the CR must be held back until the next byte
        // shows whether it belongs to the line end.
        EXPECT_EQ(feedAll(r, {"Arn.Vi", "vo\r", "\nArn.Fin:\r\n"}), (std::vector<std::string>{"Arn.Vivo", "Arn.Fin:"}));
    }
    {
        LineReader r;  // a lone LF ends a line as well; a CR elsewhere stays
        // Just the one CR directly before the LF is taken off, and a blank line is delivered as an
        // empty string.
        EXPECT_EQ(feedAll(r, {"a\nb\r\rc\r\n\n"}), (std::vector<std::string>{"a", "b\r\rc", ""}));
    }
    {
        LineReader r;  // an unterminated rest waits for its end
        EXPECT_TRUE(feedAll(r, {"Arn.Inicio:59:"}).empty());
        EXPECT_EQ(r.buffered(), 14u);
    }
    {
        LineReader r(8);  // longer lines are dropped whole, the next one survives
        // The limit counts the text without its line end: eight characters pass, nine do not. The
        // third line grows to 19 bytes over three chunks and still counts as one drop.
        EXPECT_EQ(feedAll(r, {"12345678\r\n", "123456789\r\n", "abcdefgh", "ijklmnop", "qrs\nok\n"}),
                  (std::vector<std::string>{"12345678", "ok"}));
        EXPECT_EQ(r.buffered(), 0u);
        EXPECT_EQ(r.dropped(), 2u);
        feedAll(r, {std::string(100000, 'x')});
        // Nine is the limit of eight plus one byte, which may turn out to be the CR of a line that
        // just fits.
        EXPECT_LE(r.buffered(), 9u);
        EXPECT_EQ(r.dropped(), 3u) << "counted once, when the line outgrows the limit";
        // The "xx" is the tail of the line already dropped, so it is neither delivered nor counted
        // again; only the nine digits add to the count.
        feedAll(r, {"xx\r\n", "123456789\n"});
        EXPECT_EQ(r.dropped(), 4u) << "nine bytes without a CR are one too many";
    }
    {
        LineReader r(8);  // a dropped line can be told in its place among the lines
        std::vector<std::string> seen;
        // The first overlong line starts in one chunk and ends in the next, yet its drop must be
        // told once, between "a" and "b".
        for (const char* chunk : {"a\r\n123456789", "0123\r\nb\n", "123456789\nc\n"})
            r.feed(
                chunk, [&](std::string_view line) { seen.emplace_back(line); },
                [&] { seen.emplace_back("<dropped>"); });
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "<dropped>", "b", "<dropped>", "c"}));
    }
    {
        LineReader r;  // any byte at all
        std::string junk;
        for (int i = 0; i < 256; ++i)
            junk += static_cast<char>(i);
        const auto lines = feedAll(r, {junk + junk});
        ASSERT_EQ(lines.size(), 2u);
        // Bytes 0 to 9 come before the first LF, which is byte 10. The second line runs from byte
        // 11 to byte 9 of the second copy, and what follows stays in the buffer without an end.
        EXPECT_EQ(lines[0].size(), 10u);
    }
}

TEST(DemoProtocol, ValueLineFormat)
{
    EXPECT_EQ(formatValueLine({{59, 25000}, {63, -130048}, {45, 827477846}}),
              "Arn.Resp:59=25000:63=-130048:45=827477846:\r\n");
    EXPECT_EQ(formatValueLine({{1, INT32_MIN}}), "Arn.Resp:1=-2147483648:\r\n");
}

TEST(DemoProtocol, OnlyRegisteredAndChangedValuesAreSent)
{
    ChangeTracker tracker;
    tracker.setRegistered({63, 59, 999});
    const Values first = {{59, 100}, {63, 5}, {72, 9000}};
    EXPECT_EQ(tracker.diff(first), (Entries{{63, 5}, {59, 100}}));  // registration order; 999 has no value
    // diff remembers what it handed out, so asking again with the same values gives nothing. The
    // calls below build on each other and cannot be reordered.
    EXPECT_TRUE(tracker.diff(first).empty());
    EXPECT_EQ(tracker.diff({{59, 101}, {63, 5}, {72, 9100}}), (Entries{{59, 101}}));
    // A first value of 0 is still sent: having had no value is different from having had zero.
    EXPECT_EQ(tracker.diff({{59, 101}, {63, 5}, {999, 0}}), (Entries{{999, 0}}));
    EXPECT_EQ(tracker.diff({{59, 100}, {63, 5}, {999, 0}}), (Entries{{59, 100}}));  // back to an old value
    // A new registration starts over with a full set.
    tracker.setRegistered({72, 59});
    // 59 is still 100, as last sent, but the new registration has cleared that memory, so it goes
    // out again.
    EXPECT_EQ(tracker.diff({{59, 100}, {63, 5}, {72, 9100}}), (Entries{{72, 9100}, {59, 100}}));
}

TEST(DemoScript, ParsesStepsTextsAndComments)
{
    // The text mixes LF and CR LF ends, a tab as separator, a # inside quotes that starts no
    // comment, two steps at the same time, and a last line with neither values nor a line end.
    const Script s = Script::parse("# heading\n"
                                   "\n"
                                   "0 59=12000 63=-500   # trailing comment\n"
                                   "  250\t59=+12500 45=\"VOR1\" 46=\"A#B\"\r\n"
                                   "250 59=1 59=2\n"
                                   "1000");
    ASSERT_EQ(s.steps().size(), 4u);
    EXPECT_EQ(s.steps()[0].timeMs, 0);
    EXPECT_EQ(s.steps()[0].values, (Values{{59, 12000}, {63, -500}}));
    EXPECT_EQ(s.steps()[1].timeMs, 250);
    EXPECT_EQ(s.steps()[1].values, (Values{{59, 12500}, {45, packText("VOR1")}, {46, packText("A#B")}}));
    EXPECT_EQ(s.steps()[2].values, (Values{{59, 2}}));  // the later entry wins
    EXPECT_EQ(s.steps()[3].timeMs, 1000);
    EXPECT_TRUE(s.steps()[3].values.empty());
}

TEST(DemoScript, RejectsBadLinesWithTheirNumber)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"x 59=1", 1},
        {"-5 59=1", 1},
        {"0 59=1\n# ok\n10 59", 3},
        {"0 59=abc", 1},
        {"0 59=", 1},
        {"0 =5", 1},
        {"0 59=2147483648", 1},
        {"100 59=1\n50 59=2", 2},
        {"0 45=\"TOOLONG\"", 1},
        {"0 45=\"\"", 1},
        {"0 45=\"VOR", 1},
        {"99999999999999999999 59=1", 1},
    };
    for (const Case& c : cases) {
        try {
            Script::parse(c.text);
            // Reached only when parse did not throw. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text << " → " << e.what();
        }
    }
    EXPECT_THROW(Script::load("/nonexistent/iocp-demo-script"), ScriptError);
}

TEST(DemoScript, UpdatesByClientTime)
{
    const Script s = Script::parse("0 59=1 63=7\n"
                                   "100 59=2\n"
                                   "100 72=5\n"
                                   "300 59=3\n");
    std::vector<Values> out;
    s.updates(-1, 150, out);  // first full set: everything up to 150 ms merged
    // The step at 100 ms replaces 59 from the first step, 63 stays from time 0, and 72 joins from
    // the second step at 100 ms.
    EXPECT_EQ(out, (std::vector<Values>{{{59, 2}, {63, 7}, {72, 5}}}));

    out.clear();
    s.updates(0, 100, out);  // each step on its own, oldest first
    // The start of the span is excluded and its end included: the step at 0 is left out, both
    // steps at 100 are in. Although they share a time they stay two updates.
    EXPECT_EQ(out, (std::vector<Values>{{{59, 2}}, {{72, 5}}}));

    out.clear();
    s.updates(100, 299, out);
    // The steps at 100 were covered by the span before and the next is due at 300, so no update is
    // added, not even an empty one.
    EXPECT_TRUE(out.empty());

    out.clear();
    s.updates(299, 100000, out);
    EXPECT_EQ(out, (std::vector<Values>{{{59, 3}}}));

    out.clear();
    s.updates(-1, 0, out);
    EXPECT_EQ(out, (std::vector<Values>{{{59, 1}, {63, 7}}}));
}
