#include "iocp/line_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <vector>

#include "tests/support/test_server.h"

using test_support::msSince;
using test_support::sleepMs;
using test_support::TestConnection;
using test_support::TestServer;
using test_support::UnansweringServer;

namespace {

using Clock = std::chrono::steady_clock;

// One read of the client: the line taken, or the empty text when none was.
std::string readText(LineClient& c, int timeoutMs)
{
    std::string line;
    c.readLine(line, timeoutMs);
    return line;
}

// Reads with the session's 1 ms time-out until a non-empty line or the deadline.
std::string nextLine(LineClient& c, int withinMs = 2000)
{
    const auto start = Clock::now();
    while (msSince(start) < withinMs) {
        std::string line = readText(c, 1);
        if (!line.empty())
            return line;
    }
    return "<none>";
}

// Keeps reading for the given time and returns every non-empty line.
std::vector<std::string> linesFor(LineClient& c, int ms)
{
    std::vector<std::string> lines;
    const auto start = Clock::now();
    while (msSince(start) < ms) {
        std::string line = readText(c, 1);
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Byte pieces sent with pauses between them, and the lines expected from them.
TEST(LineClient, Framing)
{
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"abc\r\n"}, {"abc"}},
        {{"ab", "c\r", "\nde\r\n"}, {"abc", "de"}},                  // split anywhere, CR/LF apart
        {{"one\r\ntwo\r\nthr", "ee\r\n"}, {"one", "two", "three"}},  // several in one piece
        {{"a\rb\r\n"}, {"a\rb"}},                                    // CR alone is data
        {{"x\ny\n"}, {}},                                            // LF alone ends nothing
        {{"x\ny\n", "\r\n"}, {"x\ny\n"}},                            // ... until CR LF comes
        {{"\r", "\r\n"}, {"\r"}},
        {{std::string("a\0b\xff", 4) + "\r\n"}, {std::string("a\0b\xff", 4)}},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.start([&c](TestServer& s) {
            TestConnection conn = s.accept();
            for (const auto& piece : c.pieces) {
                conn.send(piece);
                sleepMs(30);
            }
            conn.waitClosed(3000);
        });
        LineClient client("127.0.0.1", server.port());
        client.connectToServer();
        EXPECT_EQ(linesFor(client, 150 + 30 * static_cast<int>(c.pieces.size())), c.lines);
        client.disconnectFromServer();
    }
}

TEST(LineClient, ReadWithoutDataReturnsEmptyAtOnce)
{
    TestServer server;
    server.start([](TestServer& s) {
        TestConnection conn = s.accept();
        conn.send("part");
        conn.waitClosed(3000);
    });
    LineClient client("127.0.0.1", server.port());
    client.connectToServer();
    sleepMs(50);  // "part" is there: a partial line stays buffered
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(readText(client, 1), "");
    EXPECT_LT(msSince(start), 500) << "each empty read waits about 1 ms";
    EXPECT_TRUE(client.isConnected());
    client.disconnectFromServer();
}

TEST(LineClient, WriteLineEndsWithCrLf)
{
    TestServer server;
    std::string received;
    server.start([&received](TestServer& s) {
        TestConnection conn = s.accept();
        conn.waitClosed(3000, &received);
    });
    LineClient client("127.0.0.1", server.port());
    client.connectToServer();
    client.writeLine("Arn.Inicio:59:");
    client.writeLine("");
    client.writeLine("Arn.Vivo");
    client.disconnectFromServer();
    server.join();
    EXPECT_EQ(received, "Arn.Inicio:59:\r\n\r\nArn.Vivo\r\n");
}

// Lines complete before the server closed are still returned; then the read
// fails, the unterminated rest is lost and the client counts as disconnected.
TEST(LineClient, ServerCloseAfterData)
{
    TestServer server;
    server.start([](TestServer& s) {
        TestConnection conn = s.accept();
        conn.send("first\r\nsecond\r\nrest");
        conn.close();
    });
    LineClient client("127.0.0.1", server.port());
    client.connectToServer();
    server.join();
    sleepMs(50);
    EXPECT_EQ(nextLine(client), "first");
    EXPECT_EQ(nextLine(client), "second");
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i)
                readText(client, 1);
        },
        LinkError);
    EXPECT_FALSE(client.isConnected());
    EXPECT_THROW(readText(client, 1), LinkError);
    EXPECT_THROW(client.writeLine("x"), LinkError);
    client.disconnectFromServer();  // harmless
    client.disconnectFromServer();
}

TEST(LineClient, ConnectRules)
{
    TestServer server;
    server.start([](TestServer& s) {
        TestConnection first = s.accept();
        first.send("stale");  // a partial line left in the buffer
        first.waitClosed(3000);
        TestConnection second = s.accept();
        second.send("fresh\r\n");
        second.waitClosed(3000);
    });
    LineClient client("127.0.0.1", server.port());
    EXPECT_FALSE(client.isConnected());
    EXPECT_THROW(client.writeLine("x"), LinkError);
    EXPECT_THROW(readText(client, 1), LinkError);
    client.connectToServer();
    EXPECT_TRUE(client.isConnected());
    EXPECT_THROW(client.connectToServer(), LinkError) << "already connected";
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(linesFor(client, 100), std::vector<std::string>{});
    client.disconnectFromServer();
    EXPECT_FALSE(client.isConnected());
    client.connectToServer();  // the receive buffer starts empty
    EXPECT_EQ(nextLine(client), "fresh");
    client.disconnectFromServer();
}

TEST(LineClient, ConnectFailures)
{
    std::uint16_t port;
    {
        TestServer probe;
        port = probe.port();
    }  // nothing listens there now
    LineClient client("127.0.0.1", port);
    EXPECT_THROW(client.connectToServer(), LinkError);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.connectAttempts(), 1u);
    client.setPort(70000);
    EXPECT_THROW(client.connectToServer(), LinkError);
    client.setPort(port);
    client.setHost("no-such-host.invalid");
    EXPECT_THROW(client.connectToServer(), LinkError);
    EXPECT_FALSE(client.isConnected());
}

// A connection opened in steps: nothing blocks, the caller's event processing
// makes the progress, and the steps keep the rules of connectToServer.
TEST(LineClient, ConnectInSteps)
{
    TestServer server;
    server.start([](TestServer& s) {
        TestConnection c = s.accept();
        std::string line;
        c.readLine(line);
        c.send(line + "!\r\n");
        c.waitClosed(3000);
    });
    LineClient client("127.0.0.1", server.port());
    EXPECT_THROW(client.connectFinished(), LinkError) << "no attempt under way";
    EXPECT_EQ(client.connectTimeLeft(), 0);
    client.beginConnect();
    EXPECT_FALSE(client.isConnected());
    EXPECT_GT(client.connectTimeLeft(), 0);
    const auto start = Clock::now();
    while (!client.connectFinished() && msSince(start) < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(client.connectTimeLeft(), 0);
    EXPECT_THROW(client.beginConnect(), LinkError) << "already connected";
    client.writeLine("hello");
    EXPECT_EQ(nextLine(client), "hello!");
    client.disconnectFromServer();

    // An attempt ended by the caller leaves nothing under way.
    client.beginConnect();
    client.disconnectFromServer();
    EXPECT_THROW(client.connectFinished(), LinkError);
    EXPECT_EQ(client.connectAttempts(), 2u);
}

// A host that does not answer: an attempt gives up once its time is up, made
// blocking or in steps, and says why; the steps never block.
TEST(LineClient, UnansweredConnectGivesUpInTime)
{
    UnansweringServer host;
    LineClient client("127.0.0.1", host.port());
    client.setConnectTimeout(300);

    auto start = Clock::now();
    EXPECT_THROW(client.connectToServer(), LinkError);
    long long ms = msSince(start);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(client.lastConnectError(), "no answer within 0.3 s");
    EXPECT_FALSE(client.isConnected());

    start = Clock::now();
    client.beginConnect();
    int polls = 0;
    long long longestPoll = 0;
    bool gaveUp = false;
    try {
        for (;;) {
            const auto poll = Clock::now();
            if (client.connectFinished())
                break;
            longestPoll = std::max(longestPoll, msSince(poll));
            ++polls;
            sleepMs(10);
        }
    } catch (const LinkError& e) {
        gaveUp = true;
        EXPECT_EQ(std::string(e.what()),
                  "Cannot connect to 127.0.0.1:" + std::to_string(host.port()) + ": no answer within 0.3 s");
    }
    ms = msSince(start);
    EXPECT_TRUE(gaveUp);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 1000);
    EXPECT_GE(polls, 10) << "the attempt is asked about many times while it waits";
    EXPECT_LT(longestPoll, 50);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.connectTimeLeft(), 0);
    EXPECT_EQ(client.connectAttempts(), 2u);
}

// A line may hold kMaxLineLength bytes; one byte more fails, whether it arrives
// at once or in pieces, and whether its CR LF has come or not.
TEST(LineClient, LineLengthBound)
{
    const std::size_t max = LineClient::kMaxLineLength;
    struct Case {
        std::vector<std::string> pieces;
        bool fails;
    };
    const Case cases[] = {
        {{std::string(max, 'a') + "\r\n"}, false},
        {{std::string(max, 'a'), "\r", "\n"}, false},
        {{std::string(max + 1, 'a') + "\r\n"}, true},
        {{std::string(max + 1, 'a')}, true},
        {{std::string(max / 2, 'a'), std::string(max / 2 + 1, 'a')}, true},
        {{"ok\r\n" + std::string(max + 200000, 'b')}, true},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.start([&c](TestServer& s) {
            TestConnection conn = s.accept();
            for (const auto& piece : c.pieces) {
                conn.send(piece);
                sleepMs(30);
            }
            conn.waitClosed(3000);
        });
        LineClient client("127.0.0.1", server.port());
        client.connectToServer();
        std::vector<std::string> lines;
        bool failed = false;
        try {
            const auto start = Clock::now();
            while (msSince(start) < 300) {
                std::string line = readText(client, 1);
                if (!line.empty())
                    lines.push_back(line);
            }
        } catch (const LinkError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.pieces.front().size();
        if (c.fails) {
            EXPECT_FALSE(client.isConnected());
            for (const auto& l : lines)
                EXPECT_EQ(l, "ok");
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::string(max, 'a'));
            EXPECT_TRUE(client.isConnected());
        }
        client.disconnectFromServer();
    }
}

}  // namespace
