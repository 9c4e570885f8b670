/*
 * Drives a real session against a scripted TCP server and checks both the lines on the wire and
 * the values left in the panel state. The server script runs on its own thread, while run() blocks
 * the test thread until the session ends. Probes, nested starts and close requests therefore come
 * from Qt timers or from onPump, which run inside the session's own pumps. Variables that a script
 * writes are read after server.join(), which makes the writes visible to the test thread. The
 * SessionTest cases run once for each IdleWait value.
 */
#include "iocp/session.h"

#include "iocp/line_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <vector>

#include "iocp/registration.h"
#include "tests/support/test_server.h"

using test_support::kTestRegistrationLine;
using test_support::msSince;
using test_support::sleepMs;
using test_support::TestConnection;
using test_support::TestServer;
using test_support::UnansweringServer;

namespace {

using Clock = std::chrono::steady_clock;

// The read loop's way of waiting, set by the parameterised fixture.
IdleWait gMode = IdleWait::Events;

// Copies the test parameter into gMode before the test body starts, so a Harness built there picks
// up the wait mode without being told.
class SessionTest : public ::testing::TestWithParam<IdleWait> {
protected:
    void SetUp() override { gMode = GetParam(); }
};

// The session as the panel window drives it, with a watchdog that closes it so
// no test can hang.
struct Harness {
    // The session is constructed with references to state and client, so both must be declared
    // before it: members are built in declaration order and destroyed in reverse.
    PanelState state;
    LineClient client;
    int enableCalls = 0;
    int disableCalls = 0;
    int pumps = 0;
    std::function<void()> onPump;  // extra per-pump observation
    Session session;
    QTimer watchdog;
    bool watchdogFired = false;

    // The default argument is evaluated at each construction, so it reads the mode that SetUp has
    // just stored.
    explicit Harness(std::uint16_t port, IdleWait mode = gMode)
        : client("127.0.0.1", port), session(client, state,
                                             Session::Hooks{[this] {
                                                                ++pumps;
                                                                QCoreApplication::processEvents();
                                                                // Runs after processEvents, so the observer also
                                                                // sees what timers changed during this pump. The
                                                                // check is needed because calling an empty
                                                                // std::function throws.
                                                                if (onPump)
                                                                    onPump();
                                                            },
                                                            [this] { ++enableCalls; }, kTestRegistrationLine,
                                                            [this] { ++disableCalls; }, waitForEvents})
    {
        session.setIdleWait(mode);
        watchdog.setSingleShot(true);
        // Firing does not fail the test by itself; it ends the loop and leaves a flag for the test
        // to check. run() does not reset that flag, so it covers every run of the harness.
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            watchdogFired = true;
            session.close();
        });
    }

    // Runs the session like a click on "Conectar"; returns its duration in ms.
    long long run(int watchdogMs = 4000)
    {
        // Restarted for each run and stopped afterwards, so time left over from one run cannot
        // close the session during a later one.
        watchdog.start(watchdogMs);
        const auto start = Clock::now();
        session.run();
        watchdog.stop();
        return msSince(start);
    }
};

// A timer that runs an action once inside the session's pumps.
struct Later {
    // The delay counts from construction, not from run(), and the action fires only when something
    // processes events. The object must stay alive until then, since destroying the timer cancels
    // it.
    QTimer timer;
    Later(int ms, std::function<void()> action)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, std::move(action));
        timer.start(ms);
    }
};

TEST_P(SessionTest, RegistersOnEveryConnectionAndKeepsStateAcrossReconnects)
{
    TestServer server;
    std::vector<std::string> firstLines;
    server.start([&](TestServer& s) {
        std::string line;
        {
            TestConnection c = s.accept();
            c.readLine(line);
            firstLines.push_back(line);
            c.send("x:59=100:47=1:56=1:\r\n");
        }  // closed by the server: a re-connection follows
        {
            TestConnection c = s.accept();
            c.readLine(line);
            firstLines.push_back(line);
            c.send("x:63=5:\r\n");
            sleepMs(50);
            c.send("Arn.Fin:\r\n");
            c.waitClosed();
        }
    });
    Harness h(server.port());
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_FALSE(h.watchdogFired);
    // Two equal entries show that the registration is the first line on the second connection too,
    // not just on the first.
    EXPECT_EQ(firstLines, (std::vector<std::string>{kTestRegistrationLine, kTestRegistrationLine}));
    EXPECT_EQ(h.state.FAirspeed, 100);
    EXPECT_EQ(h.state.FVerticalSpeed, 5);
    EXPECT_TRUE(h.state.FNeedle1Active) << "a re-connection keeps the needle flags";
    EXPECT_TRUE(h.state.FNeedle2Active);
    EXPECT_EQ(h.enableCalls, 1) << "only the first registration enables the render timer";
    EXPECT_FALSE(h.client.isConnected());
    EXPECT_FALSE(h.session.running());

    // A new start after the server's end line: a new session, with the needle
    // flags cleared and the registration sent again; other values are kept.
    server.start([&](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        c.readLine(line);
        firstLines.push_back(line);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
    });
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_EQ(firstLines.size(), 3u);
    EXPECT_EQ(firstLines.back(), kTestRegistrationLine);
    EXPECT_FALSE(h.state.FNeedle1Active);
    EXPECT_FALSE(h.state.FNeedle2Active);
    EXPECT_EQ(h.state.FAirspeed, 100);
    // The count adds up over both runs: one for the first run with its two connections and one for
    // the second, so 2 after three connections.
    EXPECT_EQ(h.enableCalls, 2);
}

// Which received lines end the session, which are skipped and which are decoded.
TEST_P(SessionTest, LineKinds)
{
    TestServer server;
    int connections = 0;
    std::string afterEnd;
    server.start([&](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        ++connections;
        c.readLine(line);
        c.send("\tx:72=1:\r\n");      // first byte below 32: skipped
        c.send(" :63=2:\r\n");        // space then text: a value line
        c.send("Arn.Fin:59=4:\r\n");  // more after the end text: a value line
        c.send("Arn.Fin:x\r\n");      // likewise, with nothing to store
        c.send("\r\n \r\n");          // empty and lone space: skipped
        c.send("arn.fin:\r\n");       // case matters
        c.send("Arn.Fin:\r\n");       // the end line
        c.send("x:59=99:\r\n");       // never read
        c.waitClosed();
        // Waits 300 ms for a connection that should not come. An invalid result leaves the count
        // at 1.
        if (TestConnection again = s.accept(300); again.valid())
            ++connections;
    });
    Harness h(server.port());
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_FALSE(h.watchdogFired);
    // Key 72 is stored in FAltitude, so a 1 here would mean that the line starting with a tab had
    // been decoded.
    EXPECT_EQ(h.state.FAltitude, 0);
    EXPECT_EQ(h.state.FVerticalSpeed, 2);
    // The 4 comes from the text after "Arn.Fin:" on a longer line. A 99 would mean that reading
    // went on past the real end line.
    EXPECT_EQ(h.state.FAirspeed, 4);
    EXPECT_EQ(connections, 1) << "the end line ends the session without re-connecting";
    EXPECT_FALSE(h.client.isConnected());
}

TEST_P(SessionTest, MalformedLineReconnectsKeepingEarlierEntries)
{
    TestServer server;
    std::vector<std::string> firstLines;
    bool droppedByClient = false;
    server.start([&](TestServer& s) {
        std::string line;
        {
            TestConnection c = s.accept();
            c.readLine(line);
            firstLines.push_back(line);
            // Both lines go out in one send, so the second can already be buffered when the first
            // one fails. The altitude tells the mistakes apart: 9 would mean that decoding went on
            // after the bad entry, 11 that the buffered line outlived the connection.
            c.send("x:59=7:63=abc:72=9:\r\nx:72=11:\r\n");
            // The script keeps its own end open here, so true means that the client dropped the
            // link.
            droppedByClient = c.waitClosed(2000);
        }
        TestConnection c = s.accept();
        c.readLine(line);
        firstLines.push_back(line);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_TRUE(droppedByClient);
    EXPECT_EQ(firstLines, (std::vector<std::string>{kTestRegistrationLine, kTestRegistrationLine}));
    EXPECT_EQ(h.state.FAirspeed, 7) << "entries before the bad one stay stored";
    EXPECT_EQ(h.state.FVerticalSpeed, 0);
    EXPECT_EQ(h.state.FAltitude, 0) << "the rest of the line and the buffered line are lost";
}

TEST_P(SessionTest, LineSplitAcrossWritesIsDecodedOnce)
{
    TestServer server;
    server.start([](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        c.readLine(line);
        // The pieces join to "x:59=5:59=12000:", whose entries are stored in order, so the last
        // one wins. The pauses leave time for pumps between the pieces; a 5 or 12 seen there would
        // mean that a piece had been decoded before its CR LF arrived.
        c.send("x:59=5:59=12");
        sleepMs(100);
        c.send("000:");
        sleepMs(100);
        c.send("\r\n");
        sleepMs(50);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    std::set<std::int32_t> seen;
    // Runs on the test thread inside run(), so the set needs no lock. The 5 is overwritten within
    // the same line's decoding and is therefore not seen by a pump.
    h.onPump = [&] { seen.insert(h.state.FAirspeed); };
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_EQ(h.state.FAirspeed, 12000);
    EXPECT_EQ(seen, (std::set<std::int32_t>{0, 12000})) << "no piece was decoded on its own";
}

TEST_P(SessionTest, LfOnlyLinesDeliverNothing)
{
    TestServer server;
    int connections = 0;
    server.start([&](TestServer& s) {
        std::string line;
        {
            TestConnection c = s.accept();
            ++connections;
            c.readLine(line);
            c.send("x:59=5:\n");
            sleepMs(50);
            c.send("x:63=6:\n");
            // Leaves time for a wrong decoding to show before the scope ends and closes the
            // connection.
            sleepMs(200);
        }  // the unterminated rest is lost with the connection
        TestConnection c = s.accept();
        ++connections;
        c.readLine(line);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_EQ(connections, 2);
    EXPECT_EQ(h.state.FAirspeed, 0);
    EXPECT_EQ(h.state.FVerticalSpeed, 0);
}

TEST_P(SessionTest, LongLineWithoutEndReconnects)
{
    TestServer server;
    bool droppedByClient = false;
    server.start([&](TestServer& s) {
        std::string line;
        {
            TestConnection c = s.accept();
            c.readLine(line);
            // Longer than the limit by 5000 bytes and without any CR LF, so waiting for more data
            // could never complete the line.
            c.send(std::string(LineClient::kMaxLineLength + 5000, '7'));
            // The client may close with bytes still unread, which can reach this side as a reset;
            // waitClosed counts that as closed too.
            droppedByClient = c.waitClosed(2000);
        }
        TestConnection c = s.accept();
        c.readLine(line);
        c.send("x:59=1:\r\nArn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_TRUE(droppedByClient);
    EXPECT_EQ(h.state.FAirspeed, 1);
}

TEST_P(SessionTest, KeepAliveWhileConnected)
{
    TestServer server;
    std::string keepAlive;
    server.start([&](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        c.readLine(line);
        // readLine strips the CR LF, so the text is compared without it. If nothing comes within 2
        // s the string stays empty and the final check fails.
        c.readLine(keepAlive, 2000);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    EXPECT_NO_THROW(h.session.keepAlive()) << "not connected: nothing to send";
    EXPECT_EQ(h.client.connectAttempts(), 0u);
    // The call is made from a pump inside run(), 100 ms after construction, while the script is
    // waiting for the line.
    Later tick(100, [&] { h.session.keepAlive(); });
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_EQ(keepAlive, "Arn.Vivo");
}

TEST_P(SessionTest, ClosingWhileConnectedSendsEndLine)
{
    TestServer server;
    std::vector<std::string> lines;
    bool closedByClient = false;
    server.start([&](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        // Collects everything the client sends until the stream ends or 2 s pass without a full
        // line.
        while (c.readLine(line, 2000))
            lines.push_back(line);
        // Tells the two ways out of the loop apart: after an end of stream this returns true at
        // once, after a mere time-out it returns false unless the client closes within 100 ms.
        closedByClient = c.waitClosed(100);
        // The marker makes the comparison of the lines below fail if the client connects again.
        if (TestConnection again = s.accept(300); again.valid())
            lines.push_back("<re-connected>");
    });
    Harness h(server.port());
    Later close(200, [&] { h.session.close(); });
    const long long ms = h.run();
    // The close timer starts before run() begins measuring, so the measured time can be slightly
    // under 200 ms.
    EXPECT_GE(ms, 150) << "returned only once closed";
    EXPECT_LT(ms, 1000) << "the loop returns as soon as it sees the closing flag";
    server.join();
    EXPECT_FALSE(h.watchdogFired);
    EXPECT_EQ(lines, (std::vector<std::string>{kTestRegistrationLine, "Arn.Fin:"}));
    EXPECT_FALSE(h.client.isConnected());
    EXPECT_EQ(h.disableCalls, 1);
    EXPECT_TRUE(h.session.closing());
    // Once closing, a start request does nothing.
    EXPECT_EQ(h.run(), 0);
    // Still the single attempt of the first run; the second run() made none.
    EXPECT_EQ(h.client.connectAttempts(), 1u);
}

TEST_P(SessionTest, ClosingWhileNotConnectedSendsNothing)
{
    TestServer server;
    // Starts as true so that the check fails unless the script really stored a negative result.
    bool anyConnection = true;
    server.start([&](TestServer& s) { anyConnection = s.accept(300).valid(); });
    Harness h(server.port());
    EXPECT_NO_THROW(h.session.close());
    EXPECT_EQ(h.run(), 0);
    server.join();
    EXPECT_FALSE(anyConnection);
    EXPECT_EQ(h.client.connectAttempts(), 0u);
}

// A link the server has dropped: neither the keep-alive nor the close request
// may throw, and the close request still closes.
TEST_P(SessionTest, BrokenLinkNeverThrowsFromTimersOrClose)
{
    // The first round processes no events between the server's close and the calls below; the
    // second pumps for 100 ms first, so that the close can be noticed.
    for (bool eventsSeen : {false, true}) {
        SCOPED_TRACE(eventsSeen ? "socket saw the close" : "socket not told yet");
        TestServer server;
        server.start([](TestServer& s) { s.accept().close(); });
        Harness h(server.port());
        // Connects through the client directly, without run(), so no read loop is there to react
        // to the lost link.
        h.client.connectToServer();
        server.join();
        sleepMs(50);
        if (eventsSeen) {
            const auto start = Clock::now();
            while (msSince(start) < 100)
                QCoreApplication::processEvents();
        }
        // Called twice because a write to a peer that has closed can succeed and only bring back a
        // reset, so the second call may meet a different socket state from the first.
        EXPECT_NO_THROW(h.session.keepAlive());
        EXPECT_NO_THROW(h.session.keepAlive());
        EXPECT_NO_THROW(h.session.close());
        EXPECT_FALSE(h.client.isConnected());
        EXPECT_TRUE(h.session.closing());
    }
}

// With no server the attempts are paced, the window's timers keep running,
// the render timer stays off, and the server is found soon after it starts.
TEST_P(SessionTest, RetriesArePacedUntilTheServerAppears)
{
    TestServer server;
    // The port number is kept, so attempts are refused for now and listenAgain can open the same
    // port later.
    server.stopListening();
    std::atomic<long long> listenedAt{0}, acceptedAt{0};
    const auto t0 = Clock::now();
    std::string first;
    server.start([&](TestServer& s) {
        sleepMs(1000);
        // On failure this leaves only the script. The session would then go on retrying until the
        // watchdog closes it.
        ASSERT_TRUE(s.listenAgain());
        listenedAt = msSince(t0);
        TestConnection c = s.accept(2000);
        acceptedAt = msSince(t0);
        c.readLine(first);
        c.send("x:59=3:\r\nArn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    std::uint64_t attemptsInFirstSecond = 0;
    int enableCallsInFirstSecond = -1;
    // Samples just before the server starts listening at about 1000 ms. With one attempt per 200
    // ms there should be about five by then, at 0, 200, 400, 600 and 800 ms, which the limits of 3
    // and 8 bracket. The -1 above shows if the probe never fired.
    Later probe(950, [&] {
        attemptsInFirstSecond = h.client.connectAttempts();
        enableCallsInFirstSecond = h.enableCalls;
    });
    int ticks = 0;
    QTimer render;
    QObject::connect(&render, &QTimer::timeout, [&] { ++ticks; });
    render.start(50);
    const long long ms = h.run(5000);
    server.join();
    EXPECT_FALSE(h.watchdogFired);
    EXPECT_GE(attemptsInFirstSecond, 3u);
    EXPECT_LE(attemptsInFirstSecond, 8u) << "about one attempt per 200 ms, no busy spin";
    EXPECT_EQ(enableCallsInFirstSecond, 0);
    // The server is missing for about 1000 ms, which allows some 20 ticks of 50 ms; 15 leaves room
    // for a slow machine.
    EXPECT_GE(ticks, 15) << "timers keep running between attempts";
    EXPECT_LT(acceptedAt - listenedAt, 500) << "connected within half a second of the server's start";
    EXPECT_EQ(first, kTestRegistrationLine);
    EXPECT_EQ(h.state.FAirspeed, 3);
    EXPECT_EQ(h.enableCalls, 1);
    EXPECT_LT(ms, 2500);
}

// The retry pause answers a close request at once.
TEST_P(SessionTest, CloseDuringRetriesEndsTheLoop)
{
    std::uint16_t port;
    {
        // Borrows a free port and gives it up at the end of the scope, so that nothing listens
        // there and attempts are refused.
        TestServer probe;
        port = probe.port();
    }
    Harness h(port);
    // A pause of 10 s is far beyond both the 600 ms limit and the 4 s watchdog, so the test passes
    // only if the close request interrupts the pause.
    h.session.setRetryInterval(10000);
    Later close(300, [&] { h.session.close(); });
    const long long ms = h.run();
    EXPECT_FALSE(h.watchdogFired);
    EXPECT_LT(ms, 600);
    EXPECT_EQ(h.client.connectAttempts(), 1u);
}

// A host that does not answer: the window's events keep coming while an
// attempt waits, each attempt gives up after its time and the next one
// starts, and a close request ends the loop at once.
TEST_P(SessionTest, UnansweredHostKeepsTheWindowAliveAndClosesAtOnce)
{
    UnansweringServer host;
    Harness h(host.port());
    // A cycle takes 400 ms of waiting plus a 100 ms pause. The close at 1700 ms therefore falls
    // about 200 ms into the fourth attempt, not into a pause.
    h.client.setConnectTimeout(400);
    h.session.setRetryInterval(100);
    int ticks = 0;
    long long longestGap = 0;
    auto lastTick = Clock::now();
    QTimer render;
    QObject::connect(&render, &QTimer::timeout, [&] {
        ++ticks;
        // Keeps the worst distance between two ticks. A pump blocked by a connection attempt would
        // show up here as a gap of about 400 ms.
        longestGap = std::max(longestGap, msSince(lastTick));
        lastTick = Clock::now();
    });
    render.start(50);
    std::uint64_t attemptsAtClose = 0;
    Clock::time_point closedAt{};
    Later close(1700, [&] {
        attemptsAtClose = h.client.connectAttempts();
        // Taken before close(), so the time measured after run() covers both the close itself and
        // the loop's way out.
        closedAt = Clock::now();
        h.session.close();
    });
    h.run(5000);
    const long long afterClose = msSince(closedAt);
    EXPECT_FALSE(h.watchdogFired);
    EXPECT_LT(afterClose, 200) << "the close request ends the attempt under way";
    // Some 34 ticks of 50 ms fit into 1700 ms.
    EXPECT_GE(ticks, 25);
    EXPECT_LT(longestGap, 200) << "the timers never wait for an attempt";
    // Attempts at about 0, 0.5, 1.0 and 1.5 s.
    EXPECT_GE(attemptsAtClose, 3u);
    EXPECT_LE(attemptsAtClose, 5u);
    EXPECT_EQ(h.enableCalls, 0);
    EXPECT_FALSE(h.client.isConnected());
}

// Silence is no failure: a server whose TCP answers but which sends nothing
// for longer than the link's acknowledgement time-out stays connected, and
// what it sends afterwards arrives on the same connection.
TEST_P(SessionTest, SilentServerStaysConnected)
{
    TestServer server;
    std::atomic<int> accepted{0};
    server.start([&](TestServer& s) {
        TestConnection c = s.accept();
        if (c.valid())
            ++accepted;
        std::string line;
        c.readLine(line);
        // More than three times the 1000 ms acknowledgement time-out set below, so a client that
        // took silence for a dead link would have dropped it by now.
        sleepMs(3500);
        c.send("x:59=42:\r\nArn.Fin:\r\n");
        c.waitClosed();
        if (s.accept(300).valid())
            ++accepted;
    });
    Harness h(server.port());
    h.client.setAckTimeout(1000);
    // The default watchdog of 4 s would leave only about half a second after the silence.
    h.run(8000);
    server.join();
    EXPECT_FALSE(h.watchdogFired);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(h.state.FAirspeed, 42);
}

// A value line is decoded as soon as it is complete, not at the next wake-up
// of an idle loop.
TEST_P(SessionTest, ValueLinesAreDecodedPromptly)
{
    TestServer server;
    constexpr int kLines = 7;
    std::array<std::atomic<long long>, kLines> sentAt{};
    const auto t0 = Clock::now();
    server.start([&](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        c.readLine(line);
        for (int i = 0; i < kLines; ++i) {
            // The state holds just the latest value, so the spacing gives each one time to be seen
            // by a pump before the next replaces it.
            sleepMs(70);
            // Stamped before the send and counted from the same t0 as the arrival, so a delay
            // includes the sending and is not negative.
            sentAt[static_cast<std::size_t>(i)] =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
            c.send("x:59=" + std::to_string(i + 1) + ":\r\n");
        }
        sleepMs(50);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
    });
    Harness h(server.port());
    std::array<long long, kLines> seenAt{};
    h.onPump = [&] {
        const int v = h.state.FAirspeed;
        // Only the first pump that sees a value stamps it, as zero means not yet seen. Value 1
        // goes to index 0 and value 7 to index 6; the initial airspeed of 0 is ignored.
        if (v >= 1 && v <= kLines && seenAt[static_cast<std::size_t>(v - 1)] == 0) {
            seenAt[static_cast<std::size_t>(v - 1)] =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        }
    };
    EXPECT_LT(h.run(), 3000);
    server.join();
    std::vector<long long> delays;
    for (int i = 0; i < kLines; ++i) {
        ASSERT_NE(seenAt[static_cast<std::size_t>(i)], 0) << "value " << i + 1 << " never seen";
        delays.push_back(seenAt[static_cast<std::size_t>(i)] - sentAt[static_cast<std::size_t>(i)]);
    }
    std::sort(delays.begin(), delays.end());
    // With seven sorted delays this is index 3, the fourth, so up to three slow deliveries do not
    // fail the test. The limit is 20 ms.
    EXPECT_LT(delays[kLines / 2], 20000) << "median delay in microseconds";
}

// A start request arriving during the session's own pumps returns at once and
// starts no second loop, whether the session is reading or retrying.
TEST_P(SessionTest, StartRequestDuringRunningSessionIsIgnored)
{
    TestServer server;
    int connections = 0;
    server.start([&](TestServer& s) {
        std::string line;
        TestConnection c = s.accept();
        ++connections;
        c.readLine(line);
        sleepMs(400);
        c.send("Arn.Fin:\r\n");
        c.waitClosed();
        if (s.accept(300).valid())
            ++connections;
    });
    Harness h(server.port());
    long long nestedMs = -1;
    bool runningInside = false;
    // Fires from a pump of the outer run(), so the inner call is nested on the same thread. Had it
    // started a loop, it would not return until that loop ended, and nestedMs would be large.
    Later click(150, [&] {
        runningInside = h.session.running();
        const auto start = Clock::now();
        h.session.run();
        nestedMs = msSince(start);
    });
    EXPECT_LT(h.run(), 3000);
    server.join();
    EXPECT_TRUE(runningInside);
    // Still -1 if the timer never fired, which the upper limit alone would let through.
    EXPECT_GE(nestedMs, 0);
    EXPECT_LT(nestedMs, 20);
    EXPECT_EQ(connections, 1);

    // While retrying with no server.
    std::uint16_t freePort;
    {
        TestServer probe;
        freePort = probe.port();
    }
    Harness r(freePort);
    long long retryNestedMs = -1;
    Later click2(150, [&] {
        const auto start = Clock::now();
        r.session.run();
        retryNestedMs = msSince(start);
    });
    // No server is there to send an end line, so this request is what ends the retry loop.
    Later close(500, [&] { r.session.close(); });
    EXPECT_LT(r.run(), 1000);
    EXPECT_GE(retryNestedMs, 0);
    EXPECT_LT(retryNestedMs, 20);
    EXPECT_FALSE(r.session.running());
}

TEST(Session, ContentLineTest)
{
    struct Case {
        std::string line;
        bool content;
    };
    // A line has no content when it is empty, is a single space or starts with a byte below 32;
    // two spaces already count. "\x80" is negative where char is signed, so the comparison has to
    // treat bytes as unsigned. The zero byte is built with a count because the literal "\0" would
    // convert to an empty string.
    const Case cases[] = {
        {"", false},  {" ", false}, {"\t59=1:", false}, {"\x1f", false}, {std::string(1, '\0'), false},
        {" x", true}, {"  ", true}, {"!", true},        {"\x80", true},  {"Arn.Fin:", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isContentLine(c.line), c.content) << c.line;
}

// The returned word becomes the suffix of the test name, as in Waits/SessionTest.LineKinds/Poll,
// so a failure shows its wait mode. These suffixes must be unique.
INSTANTIATE_TEST_SUITE_P(Waits, SessionTest, ::testing::Values(IdleWait::Events, IdleWait::Poll),
                         [](const auto& info) { return info.param == IdleWait::Events ? "Events" : "Poll"; });

}  // namespace
