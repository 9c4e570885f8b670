// What the session tells on standard error about its link: the right lines in
// the right order for each link history, and never one line per retry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/event_log.h"
#include "iocp/session.h"

#include "iocp/line_client.h"
#include "tests/support/test_server.h"

using test_support::kTestRegistrationLine;
using test_support::sleepMs;
using test_support::TestConnection;
using test_support::TestServer;

namespace {

using Clock = std::chrono::steady_clock;

// A pattern that matches `text` exactly.
std::string literal(const std::string& text)
{
    // Each character with a meaning of its own in a pattern is listed here; letters, digits,
    // spaces and colons pass unchanged.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    // In the replacement, $& stands for the character found and the backslash before it is copied
    // as it is: "(Arn.Fin:)" becomes "\(Arn\.Fin:\)".
    return std::regex_replace(text, special, R"(\$&)");
}

// The messages logged while it lives, with the session clock's time of each.
struct LogCapture {
    // messages and times grow together in the sink, so index i in both belongs to the same log
    // line.
    std::vector<std::string> messages;
    std::vector<Clock::time_point> times;
    // A test that runs the session on a made-up clock assigns the same clock here, so that the
    // times kept can be compared with the session's own.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    // Declared last because its function uses the three members above: it is built after them and
    // destroyed before them, so no message can reach a vector that is already gone.
    ScopedEventLogSink sink{[this](const std::string& m) {
        messages.push_back(m);
        times.push_back(clock());
    }};
};

// A session on 127.0.0.1:port driven like the panel drives it, with a watchdog
// that closes it so no test can hang.
struct LoggedSession {
    // state and client come before session because its constructor is handed both. The hooks
    // capture this, so the object must stay where it was built.
    PanelState state;
    LineClient client;
    std::function<void()> onPump;
    Session session;
    QTimer watchdog;

    explicit LoggedSession(std::uint16_t port)
        : client("127.0.0.1", port), session(client, state,
                                             Session::Hooks{[this] {
                                                                // Qt's timers fire inside this call, so the watchdog
                                                                // and a test's own closing timer work only as long
                                                                // as the session keeps calling its pump hook.
                                                                QCoreApplication::processEvents();
                                                                if (onPump)
                                                                    onPump();
                                                            },
                                                            {},
                                                            kTestRegistrationLine,
                                                            {},
                                                            waitForEvents})
    {
        // The watchdog closes the session instead of aborting it: run() then returns normally, and
        // the test fails on what was logged or counted.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] { session.close(); });
    }

    // Blocks until the session ends, by the server's end line, by a test's close() or by the
    // watchdog. The watchdog counts real time, even when the session has been given another clock.
    void run(int watchdogMs = 4000)
    {
        watchdog.start(watchdogMs);
        session.run();
        watchdog.stop();
    }
};

// One link history: what the server does, when the panel closes (0: never),
// and the messages expected, as patterns in which ADDR stands for the server's
// address.
struct History {
    const char* name;
    bool listeningAtStart;
    // Runs beside the session, from server.start() until server.join(). Where closeAfterMs is 0
    // the script has to end the session itself, with "Arn.Fin:", or the watchdog does it.
    std::function<void(TestServer&)> script;
    int closeAfterMs;
    // One pattern per message, in order. Each must match the whole message, and an additional
    // message fails the history too.
    std::vector<std::string> expected;
};

// The length 16 is given explicitly and counts the bytes up to the last colon, control bytes
// included. With the 100 z's the line has 116 bytes; the message expected below quotes 16 + 64 =
// 80 of them, escaped, and then "...".
const std::string kMalformed = std::string("x:59=7:63=a\tb\x01\xff:", 16) + std::string(100, 'z');

std::vector<History> histories()
{
    // Texts with brackets or dots go through literal(); those with a varying count or duration are
    // written as patterns. The "50 ms" in them comes from the retry interval the test sets, so the
    // two must change together.
    return {
        {"refused then accepted",
         false,
         [](TestServer& s) {
             // At a retry interval of 50 ms this leaves time for several refused attempts, of
             // which just the first may be reported. Their number depends on timing, hence the \d+
             // in the pattern.
             sleepMs(300);
             // On failure ASSERT_TRUE leaves this lambda alone, not the test; the session then
             // never gets its end line and the watchdog closes it.
             ASSERT_TRUE(s.listenAgain());
             TestConnection c = s.accept();
             std::string line;
             // Waiting for the registration line before answering fixes the order of the messages:
             // "registration sent" comes ahead of the server's end.
             c.readLine(line);
             c.send("Arn.Fin:\r\n");
             c.waitClosed();
         },
         0,
         {"connecting to ADDR",
          "cannot reach ADDR: Connection refused; trying again 50 ms after each failure, an attempt waiting at most 2 "
          "s for an answer",
          R"(connected to ADDR after \d+ failed attempts? in \d+\.\d s)", literal("registration sent (5 variables)"),
          literal("server ended the session (Arn.Fin:)")}},
        {"dropped by the server",
         true,
         [](TestServer& s) {
             std::string line;
             {
                 // The connection lives just in this block; its end is the drop the client sees.
                 // The accept after the block takes the reconnection.
                 TestConnection c = s.accept();
                 c.readLine(line);
             }
             TestConnection c = s.accept();
             c.readLine(line);
             c.send("Arn.Fin:\r\n");
             c.waitClosed();
         },
         0,
         {"connecting to ADDR", "connected to ADDR", literal("registration sent (5 variables)"),
          "connection to ADDR lost: .+; reconnecting", R"(reconnected to ADDR after \d+\.\d s \(1 attempt\))",
          literal("registration sent (5 variables)"), literal("server ended the session (Arn.Fin:)")}},
        {"malformed line",
         true,
         [](TestServer& s) {
             std::string line;
             {
                 TestConnection c = s.accept();
                 c.readLine(line);
                 c.send(kMalformed + "\r\n");
                 // The server keeps its side open here, so it is the client that ends the
                 // connection because of the line. Closing first could be reported as a lost
                 // connection instead.
                 c.waitClosed(2000);
             }
             TestConnection c = s.accept();
             c.readLine(line);
             c.send("Arn.Fin:\r\n");
             c.waitClosed();
         },
         0,
         {"connecting to ADDR", "connected to ADDR", literal("registration sent (5 variables)"),
          literal("malformed line dropped the link: \"x:59=7:63=a\\tb\\x01\\xff:" + std::string(64, 'z') +
                  "...\"; reconnecting"),
          R"(reconnected to ADDR after \d+\.\d s \(1 attempt\))", literal("registration sent (5 variables)"),
          literal("server ended the session (Arn.Fin:)")}},
        {"line too long",
         true,
         [](TestServer& s) {
             std::string line;
             {
                 TestConnection c = s.accept();
                 c.readLine(line);
                 // No CR LF follows: the bound must act on the bytes received so far, without
                 // waiting for the line's end.
                 c.send(std::string(LineClient::kMaxLineLength + 10, '7'));
                 c.waitClosed(2000);
             }
             TestConnection c = s.accept();
             c.readLine(line);
             c.send("Arn.Fin:\r\n");
             c.waitClosed();
         },
         0,
         {"connecting to ADDR", "connected to ADDR", literal("registration sent (5 variables)"),
          "connection to ADDR lost: Line too long; reconnecting", R"(reconnected to ADDR after .+ \(1 attempt\))",
          literal("registration sent (5 variables)"), literal("server ended the session (Arn.Fin:)")}},
        {"server's end line",
         true,
         [](TestServer& s) {
             std::string line;
             TestConnection c = s.accept();
             c.readLine(line);
             // Both lines go out in one piece. The variable line is handled without a message, so
             // the end line's message follows the registration's directly.
             c.send("x:59=1:\r\nArn.Fin:\r\n");
             c.waitClosed();
         },
         0,
         {"connecting to ADDR", "connected to ADDR", literal("registration sent (5 variables)"),
          literal("server ended the session (Arn.Fin:)")}},
        {"closed while connected",
         true,
         [](TestServer& s) {
             std::string line;
             TestConnection c = s.accept();
             // Keeps the connection open and takes whatever the client sends, until readLine
             // reports no further line; the closing comes from the panel after 200 ms.
             while (c.readLine(line, 2000)) {}
         },
         200,
         {"connecting to ADDR", "connected to ADDR", literal("registration sent (5 variables)"),
          "session ended, end line sent"}},
        {"closed while unreachable",
         false,
         [](TestServer&) {},
         300,
         {"connecting to ADDR",
          "cannot reach ADDR: Connection refused; trying again 50 ms after each failure, an attempt waiting at most 2 "
          "s for an answer",
          "session ended while not connected, no end line sent"}},
    };
}

TEST(SessionLog, LinkHistories)
{
    for (const History& h : histories()) {
        SCOPED_TRACE(h.name);
        TestServer server;
        if (!h.listeningAtStart)
            server.stopListening();
        // Already a pattern, with its dots escaped. It serves below as replacement text, where
        // backslashes are copied unchanged and just $ would be special.
        const std::string address = R"(127\.0\.0\.1:)" + std::to_string(server.port());
        // Must exist before the session runs, since "connecting to" is its first message. A new
        // one for each history starts with no messages.
        LogCapture log;
        server.start(h.script);
        LoggedSession s(server.port());
        s.session.setRetryInterval(50);
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&] { s.session.close(); });
        if (h.closeAfterMs > 0)
            closer.start(h.closeAfterMs);
        s.run();
        // Waits for the script to finish, as it refers to a server that lives for this history
        // alone.
        server.join();

        // The loop below indexes the messages by the expected count, so a different size has to
        // stop the test here. The remaining histories are then not run.
        ASSERT_EQ(log.messages.size(), h.expected.size()) << ::testing::PrintToString(log.messages);
        for (std::size_t i = 0; i < h.expected.size(); ++i) {
            const std::string pattern = std::regex_replace(h.expected[i], std::regex("ADDR"), address);
            EXPECT_TRUE(std::regex_match(log.messages[i], std::regex(pattern)))
                << "line " << i << ": " << log.messages[i] << "\n  expected: " << pattern;
        }
    }
}

// Minutes and seconds as the session writes a duration of 10 s or more.
std::string wholeSeconds(long long s)
{
    // Below a minute the seconds stand alone; from 60 on they are padded to two digits: 35 gives
    // "35 s", 65 gives "1 min 05 s".
    if (s < 60)
        return std::to_string(s) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    return text;
}

// Each connection attempt moves the session's clock on by 7 s: however many
// attempts, the "still cannot reach" lines come at most once per 30 s and at
// least once per 37 s, each with the true count of attempts so far.
TEST(SessionLog, UnreachableServerIsReportedAtMostEveryThirtySeconds)
{
    std::uint16_t port;
    {
        // The probe is used to obtain a port number; once it is destroyed, attempts on that port
        // are refused.
        TestServer probe;
        port = probe.port();
    }
    constexpr long long kStep = 7;  // seconds per attempt
    constexpr std::uint64_t kAttempts = 120;
    LoggedSession s(port);
    const Clock::time_point t0{};
    // Time depends on the number of attempts alone: attempt n happens at t0 + 7n seconds. A
    // message's count and its time can therefore be checked against each other, and 120 attempts
    // cover 14 minutes without waiting for them.
    auto fakeNow = [&] {
        return t0 + std::chrono::seconds(kStep * static_cast<long long>(s.client.connectAttempts()));
    };
    LogCapture log;
    log.clock = fakeNow;
    s.session.setClock(fakeNow);
    s.session.setRetryInterval(1);
    s.onPump = [&] {
        // Tested with >= so that the session still closes if the pump is not called at the exact
        // count.
        if (s.client.connectAttempts() >= kAttempts)
            s.session.close();
    };
    s.run(20000);
    ASSERT_GE(s.client.connectAttempts(), kAttempts) << "the watchdog closed the session first";

    const std::string address = "127.0.0.1:" + std::to_string(port);
    // The first, second and last message are checked separately, which needs three of them; the
    // loop over the rest may find none.
    ASSERT_GE(log.messages.size(), 3u);
    EXPECT_EQ(log.messages.front(), "connecting to " + address);
    EXPECT_EQ(
        log.messages[1],
        "cannot reach " + address +
            ": Connection refused; trying again 1 ms after each failure, an attempt waiting at most 2 s for an answer");
    EXPECT_EQ(log.messages.back(), "session ended while not connected, no end line sent");

    const std::regex still("still cannot reach " + literal(address) +
                           R"(: Connection refused; (\d+) attempts in (.+))");
    // The first gap is measured from the "cannot reach" line, logged at the first failure, 7 s
    // after t0.
    Clock::time_point previous = log.times[1];
    std::size_t stillLines = 0;
    // Written as i + 1 < size to leave out the closing message without subtracting from an
    // unsigned size.
    for (std::size_t i = 2; i + 1 < log.messages.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(log.messages[i], m, still)) << log.messages[i];
        ++stillLines;
        const long long attempts = std::stoll(m[1]);
        const auto at = log.times[i];
        EXPECT_EQ(t0 + std::chrono::seconds(kStep * attempts), at) << "the count is the attempts made so far";
        // The first failure came with attempt 1, so n attempts span n - 1 steps: the sixth is
        // logged with 7 * 5 = 35, "35 s", and the eleventh with 70, "1 min 10 s".
        EXPECT_EQ(m[2].str(), wholeSeconds(kStep * (attempts - 1))) << "time since the first failure";
        const auto gap = std::chrono::duration_cast<std::chrono::seconds>(at - previous).count();
        EXPECT_GE(gap, 30) << log.messages[i];
        // The clock moves in steps of 7 s, so a line that is due can be late by less than one
        // step: after 28 s it is too early, and the next attempt comes at 35 s.
        EXPECT_LT(gap, 30 + kStep) << log.messages[i];
        previous = at;
    }
    // 7 * 119 = 833 s from the first attempt to the last. That allows at most 833 / 30 = 27 lines
    // and demands at least 833 / 37 = 22; one line every 35 s gives 23.
    const long long span = kStep * static_cast<long long>(kAttempts - 1);
    EXPECT_LE(stillLines, static_cast<std::size_t>(span / 30));
    EXPECT_GE(stillLines, static_cast<std::size_t>(span / (30 + kStep)));
}

TEST(SessionLog, registeredVariableCount)
{
    // The colon that belongs to the prefix is not counted as a variable.
    EXPECT_EQ(registeredVariableCount("Arn.Inicio:"), 0);
    EXPECT_EQ(registeredVariableCount("Arn.Inicio:59:"), 1);
    // The same 5 that the histories above expect in "registration sent (5 variables)".
    EXPECT_EQ(registeredVariableCount(kTestRegistrationLine), 5);
    EXPECT_EQ(registeredVariableCount(""), 0);
}

}  // namespace
