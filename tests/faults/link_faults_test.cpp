// The panel window against misbehaving servers. The session loop runs on the
// main thread inside the "Conectar" handler, as in the panel; each server runs
// on a thread of the test; the checks run from a timer inside the loop's pumps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/panel_window.h"
#include "instruments/attitude/eadi.h"
#include "instruments/instrument_set.h"
#include "scene/gl/viewer.h"
#include "tests/support/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

using test_support::sleepMs;
using test_support::TestConnection;
using test_support::TestServer;

// Resident memory of this process in kB (/proc/self/status), -1 when unknown.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// A shown panel window whose configuration points at the port.
struct PanelUnderTest {
    QTemporaryDir dir;
    std::unique_ptr<PanelWindow> w;

    explicit PanelUnderTest(std::uint16_t port, const std::string& extra = "")
    {
        const std::string ini = dir.filePath("panel.ini").toStdString();
        std::ofstream(ini) << "[IOCPSERVER]\nPORT=" << port << "\n" << extra;
        w = std::make_unique<PanelWindow>(ini);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
};

struct SessionResult {
    bool closeRequested = false;
    double closeMs = -1;  // from the close request to the session loop's return
};

// Starts the session (the button's handler) and runs it until it returns.
// `check` runs every 5 ms inside the loop's pumps; the window is closed when it
// returns true, or after limitMs.
SessionResult runSession(PanelWindow& w, int limitMs, const std::function<bool()>& check)
{
    SessionResult r;
    Clock::time_point closeAt;
    const auto start = Clock::now();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (r.closeRequested)
            return;
        const bool timedOut = msSince(start) > limitMs;
        if (check() || timedOut) {
            if (timedOut)
                ADD_FAILURE() << "the check did not finish within " << limitMs << " ms";
            r.closeRequested = true;
            closeAt = Clock::now();
            w.close();
        }
    });
    poll.start();
    w.onConnect();
    poll.stop();
    if (r.closeRequested)
        r.closeMs = msSince(closeAt);
    return r;
}

// Counts the render ticks and the longest pause between two of them.
struct TickWatch {
    int ticks = 0;
    double longestGapMs = 0;
    Clock::time_point last{};
    bool counting = false;

    explicit TickWatch(PanelWindow& w)
    {
        QObject::connect(w.renderTimer(), &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (counting) {
                ++ticks;
                if (last != Clock::time_point{})
                    longestGapMs =
                        std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
            }
            last = now;
        });
    }
};

std::string valueLine(const std::string& entries) { return "Arn.Resp:" + entries + "\r\n"; }

// Line n of a flood of `last` lines: every line changes the airspeed, the
// altitude climbs 1 ft every 20 lines, the heading turns, the clock's seconds
// run ten times too fast. The last line's airspeed (31337) is sent only once.
std::string floodLine(std::int64_t n, std::int64_t last)
{
    const std::int64_t ias = n == last ? 31337 : 20000 + (n % 2000) * 5;
    return valueLine("59=" + std::to_string(ias) + ":72=" + std::to_string(10000 + n / 20) +
                     ":4=" + std::to_string((n / 1000) % 60) + ":79=" + std::to_string(n % 36000) + ":");
}

}  // namespace

// A server that never ends its line: the panel keeps a bounded buffer, drops
// the link when the line passes its length limit, registers again and decodes
// what comes after.
TEST(LinkFaults, EndlessLineKeepsMemoryBoundedAndReconnects)
{
    TestServer server;
    constexpr std::uint64_t kTotal = 100ull * 1024 * 1024;
    std::atomic<std::uint64_t> total{0};
    std::atomic<int> connections{0}, badRegistrations{0};
    std::atomic<bool> finalSent{false}, stop{false};
    std::thread serverThread([&] {
        // 64 KiB of text with lone LFs but no CR LF.
        std::string chunk;
        while (chunk.size() < 64 * 1024)
            chunk += "Arn.Resp:59=12000:\n0123456789";
        while (total < kTotal && !stop) {
            TestConnection c = server.accept(5000);
            if (!c.valid())
                break;
            ++connections;
            std::string reg;
            if (!c.readLine(reg, 3000) || reg.rfind("Arn.Inicio:", 0) != 0)
                ++badRegistrations;
            std::uint64_t sent = 0;
            while (total + sent < kTotal && c.send(chunk, 3000, &sent)) {}
            total += sent;
        }
        TestConnection c = server.accept(5000);
        std::string reg;
        if (c.valid() && c.readLine(reg, 3000) && c.send(valueLine("59=4242:")))
            finalSent = true;
        while (!stop)
            sleepMs(5);
    });

    PanelUnderTest p(server.port());
    const long before = residentKb();
    long most = before;
    const auto r = runSession(*p.w, 120000, [&] {
        most = std::max(most, residentKb());
        return finalSent && p.w->state().FAirspeed == 4242;
    });
    stop = true;
    serverThread.join();

    EXPECT_GE(total.load(), kTotal);
    EXPECT_GE(connections.load(), 2);
    EXPECT_EQ(badRegistrations.load(), 0);
    EXPECT_EQ(p.w->state().FAirspeed, 4242);
    EXPECT_LE(most - before, 16 * 1024) << "resident memory grew from " << before << " kB to " << most << " kB";
    EXPECT_LE(r.closeMs, 1000);
    std::printf("[ info ] %llu MB sent over %d connections; resident memory %ld kB -> at most %ld kB\n",
                static_cast<unsigned long long>(total.load() >> 20), connections.load(), before, most);
}

// The server is killed and restarted a hundred times: after each restart the
// panel registers again and shows live values within a second, and its memory
// does not grow from cycle to cycle.
TEST(LinkFaults, HundredServerRestarts)
{
    constexpr int kCycles = 100;
    TestServer server;
    std::atomic<int> expected{0}, seenCycle{0}, failures{0};
    std::atomic<bool> done{false}, sessionStarted{false};
    std::atomic<std::int64_t> restartNs{0};
    std::string failure;  // written by the server thread before done
    std::vector<double> acceptMs(kCycles + 1, 0.0);
    std::thread serverThread([&] {
        std::mt19937 rng(7);
        // The first cycle starts with the session, once the window is up.
        for (int waited = 0; !sessionStarted && waited < 30000; ++waited)
            sleepMs(1);
        for (int i = 1; i <= kCycles; ++i) {
            if (i > 1) {
                sleepMs(static_cast<int>(rng() % 50));
                if (!server.listenAgain()) {
                    failure = "cannot listen again in cycle " + std::to_string(i);
                    break;
                }
            }
            restartNs = Clock::now().time_since_epoch().count();
            expected = 1000 * i;
            TestConnection c = server.accept(3000);
            acceptMs[i] = (Clock::now().time_since_epoch().count() - restartNs) / 1e6;
            std::string reg;
            if (!c.valid() || !c.readLine(reg, 3000) || reg.rfind("Arn.Inicio:", 0) != 0) {
                failure = "no registration in cycle " + std::to_string(i);
                break;
            }
            c.send(valueLine("59=" + std::to_string(1000 * i) + ":4=" + std::to_string(i % 60) + ":"));
            const auto deadline = Clock::now() + std::chrono::seconds(3);
            while (seenCycle < i && Clock::now() < deadline)
                sleepMs(1);
            if (seenCycle < i) {
                failure = "value of cycle " + std::to_string(i) + " not decoded";
                break;
            }
            // Killed: the listener goes, the connection ends (a reset when it
            // has unread data, as for a killed process; else an orderly end).
            server.stopListening();
            if (i % 2)
                c.reset();
            else
                c.close();
        }
        if (!failure.empty())
            ++failures;
        done = true;
    });

    PanelUnderTest p(server.port());
    std::vector<double> delays;
    long rssAt10 = 0, rssAt100 = 0;
    runSession(*p.w, 200000, [&] {
        sessionStarted = true;
        const int want = expected;
        if (want != 0 && p.w->state().FAirspeed == want && seenCycle < want / 1000) {
            delays.push_back((Clock::now().time_since_epoch().count() - restartNs) / 1e6);
            if (want / 1000 == 10)
                rssAt10 = residentKb();
            if (want / 1000 == kCycles)
                rssAt100 = residentKb();
            seenCycle = want / 1000;
        }
        return done.load();
    });
    serverThread.join();

    EXPECT_EQ(failures.load(), 0) << failure;
    ASSERT_EQ(static_cast<int>(delays.size()), kCycles);
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 1; i <= kCycles; ++i)
        if (delays[i - 1] > 500)
            std::printf("[ info ] cycle %d: accepted %.0f ms after the restart, decoded after %.0f ms\n", i,
                        acceptMs[i], delays[i - 1]);
    EXPECT_LE(sorted.back(), 1000.0) << "slowest restart to decoded value, ms";
    EXPECT_LE(rssAt100 - rssAt10, 4 * 1024)
        << "resident memory " << rssAt10 << " kB at cycle 10, " << rssAt100 << " kB at cycle 100";
    std::printf("[ info ] restart to decoded value: median %.0f ms, slowest %.0f ms; resident %ld -> %ld kB\n",
                sorted[sorted.size() / 2], sorted.back(), rssAt10, rssAt100);
}

// Ten thousand value lines a second for ten seconds: the render tick keeps
// running, the menu opens, the last values win, closing ends the session
// within a second and sends the end line once.
TEST(LinkFaults, FloodOfValueLines)
{
    TestServer server;
    constexpr int kRate = 10000, kSeconds = 10;
    std::atomic<bool> flooding{false}, floodDone{false}, stop{false};
    std::atomic<std::int64_t> linesSent{0};
    std::atomic<double> floodSeconds{0};
    // When the server wrote the flood's last line, on the clock both threads
    // read (set before floodDone).
    std::atomic<Clock::rep> floodEnd{0};
    std::string afterFlood;
    std::atomic<bool> closedAfterFlood{false};
    std::thread serverThread([&] {
        TestConnection c = server.accept(5000);
        std::string reg;
        if (!c.valid() || !c.readLine(reg, 3000))
            return;
        flooding = true;
        const auto start = Clock::now();
        std::int64_t k = 0;
        std::string batch;
        const std::int64_t lastLine = std::int64_t(kRate) * kSeconds;
        while (k < lastLine && !stop) {
            // Lines due by now at the flood's rate, written in one piece.
            const auto due = std::min<std::int64_t>(lastLine, std::int64_t(msSince(start) * kRate / 1000.0) + 1);
            batch.clear();
            for (; k < due; ++k)
                batch += floodLine(k + 1, lastLine);
            if (!batch.empty() && !c.send(batch, 5000))
                break;
            linesSent = k;
            sleepMs(1);
        }
        floodSeconds = msSince(start) / 1000.0;
        floodEnd = Clock::now().time_since_epoch().count();
        floodDone = true;
        // The end line comes when the panel closes, then the connection ends.
        closedAfterFlood = c.waitClosed(10000, &afterFlood);
    });

    PanelUnderTest p(server.port());
    TickWatch ticks(*p.w);
    bool menuShown = false, menuChecked = false;
    Clock::time_point floodStart{};
    bool lastValuesShown = false;
    double lastValuesMs = 0;
    const auto r = runSession(*p.w, 60000, [&] {
        if (flooding && floodStart == Clock::time_point{}) {
            floodStart = Clock::now();
            ticks.counting = true;
        }
        if (floodStart == Clock::time_point{})
            return false;
        const double t = msSince(floodStart);
        // The popup menu opens in the middle of the flood.
        if (!menuChecked && t > 3000 && !p.w->popupMenu()->isVisible()) {
            p.w->popupMenu()->popup(p.w->mapToGlobal(QPoint(300, 300)));
        } else if (!menuChecked && t > 3300) {
            menuShown = p.w->popupMenu()->isVisible();
            p.w->popupMenu()->hide();
            menuChecked = true;
        }
        if (!floodDone)
            return false;
        ticks.counting = false;
        const std::int32_t last = kRate * kSeconds;
        const std::int32_t lastAltitude = 10000 + last / 20, lastSeconds = (last / 1000) % 60;
        const PanelState& s = p.w->state();
        const InstrumentSet::TracedValues applied = p.w->instruments().tracedValues();
        if (s.FAirspeed == 31337 && s.FAltitude == lastAltitude && s.FHeading == last % 36000 &&
            applied.airspeed == 31337 && applied.altitude == lastAltitude && applied.seconds == lastSeconds) {
            if (!lastValuesShown) {
                lastValuesShown = true;
                // From the flood's end as the server saw it; the panel may
                // show the last line before the server thread reads its clock.
                lastValuesMs = std::max(0.0, msSince(Clock::time_point(Clock::duration(floodEnd.load()))));
            }
            return true;
        }
        return false;
    });
    stop = true;
    serverThread.join();

    const double seconds = floodSeconds;
    EXPECT_EQ(linesSent.load(), std::int64_t(kRate) * kSeconds);
    EXPECT_LE(seconds, kSeconds + 1.0) << "the panel did not take the lines at " << kRate << " a second";
    EXPECT_GE(ticks.ticks, static_cast<int>(seconds * 1000 / 50 * 0.5)) << "render ticks during the flood";
    EXPECT_LE(ticks.longestGapMs, 400.0) << "longest pause of the render tick during the flood";
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(lastValuesShown) << "the last values were not shown";
    EXPECT_LE(lastValuesMs, 1000.0);
    EXPECT_LE(r.closeMs, 1000.0);
    EXPECT_TRUE(closedAfterFlood);
    // Only the end line (and keep-alives, should the run last 30 s).
    for (auto at = afterFlood.find("Arn.Vivo\r\n"); at != std::string::npos; at = afterFlood.find("Arn.Vivo\r\n"))
        afterFlood.erase(at, 10);
    EXPECT_EQ(afterFlood, "Arn.Fin:\r\n");
    std::printf("[ info ] %lld lines in %.2f s; %d render ticks, longest pause %.0f ms; last values shown %.0f ms "
                "after the flood; closed in %.0f ms\n",
                static_cast<long long>(linesSent.load()), seconds, ticks.ticks, ticks.longestGapMs, lastValuesMs,
                r.closeMs);
}

// Garbage, NUL bytes, lines of only ":" or "=", numbers at and beyond the
// 32-bit range: each line is followed by a marker line (hours = case number).
// A line the decoder rejects drops the link (the marker on it is lost) and the
// panel registers again; any other line keeps it. What each line stores follows
// the decoding rules, and the render tick applies extreme values.
TEST(LinkFaults, GarbageAndEdgeNumbers)
{
    enum Link { Keeps, Drops, Either };
    struct Case {
        const char* what;
        std::string bytes;
        Link link;
        std::function<void(const PanelState&)> check;
    };
    std::string garbage;
    {
        std::mt19937 rng(99);
        for (int i = 0; i < 256 * 1024; ++i)
            garbage += static_cast<char>(rng() % 256);
    }
    const std::vector<Case> cases = {
        {"largest and smallest 32-bit values", "Arn.Resp:59=2147483647:77=-2147483648:", Keeps,
         [](const PanelState& s) {
             EXPECT_EQ(s.FAirspeed, INT_MAX);
             EXPECT_EQ(s.FBank, INT_MIN);
         }},
        {"one past the largest", "Arn.Resp:59=2147483648:", Drops,
         [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, INT_MAX); }},
        {"entries before one below the smallest stay", "Arn.Resp:63=-500:59=-2147483649:", Drops,
         [](const PanelState& s) {
             EXPECT_EQ(s.FVerticalSpeed, -500);
             EXPECT_EQ(s.FAirspeed, INT_MAX);
         }},
        {"twenty-three digits", "Arn.Resp:59=99999999999999999999999:", Drops, nullptr},
        {"leading zeros past ten digits", "Arn.Resp:59=+0000000000000000000012:", Keeps,
         [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, 12); }},
        {"only a colon", ":", Keeps, [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, 12); }},
        {"only colons", "::::::::", Keeps, nullptr},
        {"only an equals sign", "=", Keeps, nullptr},
        {"only equals signs", "=======", Keeps, nullptr},
        {"entry of only an equals sign", "Arn.Resp:=:", Drops, nullptr},
        {"empty value", "Arn.Resp:59=:", Drops, [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, 12); }},
        {"NUL bytes only", std::string("\0\0\0\0", 4), Keeps, nullptr},
        {"NUL inside a value", std::string("Arn.Resp:59=1\0:", 15), Drops, nullptr},
        {"NUL after the last colon", std::string("Arn.Resp:72=5:\0\0", 16), Keeps,
         [](const PanelState& s) { EXPECT_EQ(s.FAltitude, 5); }},
        {"tab first: skipped", "\t59=1:59=1:", Keeps, [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, 12); }},
        {"space then text: a value line", " :59=7:", Keeps, [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, 7); }},
        {"end line with more text is a value line", "Arn.Fin:x", Keeps, nullptr},
        {"high bytes in the prefix", "\xff\xfe\x80:59=33:", Keeps,
         [](const PanelState& s) { EXPECT_EQ(s.FAirspeed, 33); }},
        {"source of four 0xFF bytes", "Arn.Resp:45=-1:", Keeps,
         [](const PanelState& s) { EXPECT_EQ(s.FNavSource, "\xff\xff\xff\xff"); }},
        {"products that wrap", "Arn.Resp:348=2147483647:29=-2147483648:613=-2147483648:44=-2147483648:", Keeps,
         [](const PanelState& s) {
             EXPECT_EQ(s.FTotalTemp, 0);  // 0x7FFFFFFF × 256 wraps to −256
             EXPECT_EQ(s.FDmeDistance, -214748364);
             EXPECT_EQ(s.FDecisionHeight, -21474836);
             // −21474836 is 0xFEB851EC: low byte 11101100.
             const std::array<bool, 8> bits{true, true, true, false, true, true, false, false};
             EXPECT_EQ(s.FBitsVar44, bits);
         }},
        {"extreme attitude and deviations",
         "Arn.Resp:75=-2147483648:77=2147483647:847=2147483647:848=-2147483648:"
         "792=-2147483648:791=2147483647:790=100:1002=-2147483648:",
         Keeps, nullptr},
        {"terminated line over 64 KiB", "Arn.Resp:59=" + std::string(70000, '1') + ":", Drops, nullptr},
        {"random bytes", garbage, Either, nullptr},
    };

    TestServer server;
    std::atomic<int> ackedMarker{0};
    std::atomic<bool> done{false};
    std::vector<int> outcome(cases.size(), -1);  // written by the server thread before done
    std::vector<int> connectionsPerCase(cases.size(), 0);
    std::string failure;
    std::thread serverThread([&] {
        TestConnection c = server.accept(5000);
        std::string reg;
        if (!c.valid() || !c.readLine(reg, 3000)) {
            failure = "no first registration";
            done = true;
            return;
        }
        for (std::size_t i = 0; i < cases.size() && failure.empty(); ++i) {
            const int marker = static_cast<int>(i) + 1;
            const std::string markerLine = valueLine("2=" + std::to_string(marker) + ":");
            c.send(cases[i].bytes + "\r\n" + markerLine, 5000);
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < deadline) {
                if (ackedMarker >= marker) {
                    outcome[i] = Keeps;
                    break;
                }
                if (c.waitClosed(1)) {
                    outcome[i] = Drops;
                    c = server.accept(3000);
                    ++connectionsPerCase[i];
                    if (!c.valid() || !c.readLine(reg, 3000) || reg.rfind("Arn.Inicio:", 0) != 0) {
                        failure = std::string("no registration after: ") + cases[i].what;
                        break;
                    }
                    c.send(markerLine);
                    const auto again = Clock::now() + std::chrono::seconds(3);
                    while (ackedMarker < marker && Clock::now() < again)
                        sleepMs(1);
                    if (ackedMarker < marker)
                        failure = std::string("marker lost after: ") + cases[i].what;
                    break;
                }
            }
            if (outcome[i] < 0 && failure.empty())
                failure = std::string("no outcome for: ") + cases[i].what;
        }
        done = true;
    });

    PanelUnderTest p(server.port());
    std::vector<PanelState> atMarker(cases.size());
    runSession(*p.w, 120000, [&] {
        const int hours = p.w->state().FHours;
        if (hours > ackedMarker && hours <= static_cast<int>(cases.size())) {
            atMarker[hours - 1] = p.w->state();
            ackedMarker = hours;
        }
        return done.load();
    });
    serverThread.join();

    EXPECT_EQ(failure, "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (cases[i].link != Either) {
            EXPECT_EQ(outcome[i], cases[i].link) << "0: link kept, 1: link dropped";
        }
        if (outcome[i] >= 0 && cases[i].check)
            cases[i].check(atMarker[i]);
    }
    // The render tick applied the extreme values it was given.
    p.w->renderTick();
    const auto& eadi = dynamic_cast<const EadiInstrument&>(*p.w->instrument(kEADI));
    EXPECT_EQ(eadi.lastApplied().bank, p.w->state().FBank);
    EXPECT_EQ(eadi.lastApplied().pitch, p.w->state().FPitch);
}

// Closing in each state of the link: the window closes (bounded in time), and
// "Arn.Fin:" is sent exactly when connected.
TEST(LinkFaults, ClosingInEveryLinkState)
{
    struct Case {
        const char* what;
        bool connected;  // when the close comes
        double limitMs;
    };
    enum Kind { Connected, EndedByServer, Broken, NoServer, ConnectHangs };
    const std::pair<Kind, Case> cases[] = {
        {Connected, {"connected and idle", true, 1000}},
        {EndedByServer, {"after the server's end line", false, 1000}},
        {Broken, {"link broken, server gone", false, 1000}},
        {NoServer, {"connecting, no server", false, 1000}},
        // The connection attempt blocks the window until the system answers
        // or the client's connect time-out (5 s) passes.
        {ConnectHangs, {"connecting, server does not answer", false, 6500}},
    };
    for (const auto& [kind, c] : cases) {
        SCOPED_TRACE(c.what);
        auto server = std::make_unique<TestServer>(0, kind == ConnectHangs ? 0 : TestServer::kDefaultBacklog);
        int fillerFds[4] = {-1, -1, -1, -1};
        if (kind == NoServer)
            server->stopListening();
        if (kind == ConnectHangs) {
            // Fill the accept queue so that the next connection's handshake is
            // not answered.
            for (int& fd : fillerFds) {
                fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(server->port());
                ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            }
            sleepMs(100);
        }
        std::string received;
        std::atomic<bool> ready{kind == NoServer || kind == ConnectHangs}, stop{false};
        std::atomic<bool> peerClosed{false};
        std::thread serverThread([&] {
            if (kind == NoServer || kind == ConnectHangs)
                return;
            TestConnection conn = server->accept(5000);
            std::string reg;
            if (!conn.valid() || !conn.readLine(reg, 3000))
                return;
            if (kind == EndedByServer)
                conn.send("Arn.Fin:\r\n");
            if (kind == Broken) {
                server->stopListening();
                conn.shutdownWrite();
            }
            ready = true;
            peerClosed = conn.waitClosed(15000, &received);
        });

        PanelUnderTest p(server->port());
        Clock::time_point readyAt{};
        SessionResult r;
        if (kind == EndedByServer) {
            // The session ends by itself; the window closes later.
            p.w->onConnect();
            EXPECT_FALSE(p.w->sessionRunning());
            const auto t = Clock::now();
            p.w->close();
            r.closeRequested = true;
            r.closeMs = msSince(t);
        } else if (kind == ConnectHangs) {
            // The close request is due 300 ms into the first connection
            // attempt; it is handled when the attempt gives up.
            const auto start = Clock::now();
            QTimer::singleShot(300, p.w.get(), [&] { p.w->close(); });
            p.w->onConnect();
            r.closeRequested = true;
            r.closeMs = msSince(start) - 300;
        } else {
            r = runSession(*p.w, 20000, [&] {
                if (!ready)
                    return false;
                if (readyAt == Clock::time_point{})
                    readyAt = Clock::now();
                return msSince(readyAt) > 300;
            });
        }
        const bool closed = !p.w->isVisible();
        stop = true;
        serverThread.join();
        for (int fd : fillerFds)
            if (fd >= 0)
                ::close(fd);

        EXPECT_TRUE(closed);
        EXPECT_FALSE(p.w->sessionRunning());
        EXPECT_LE(r.closeMs, c.limitMs);
        if (kind == Connected || kind == EndedByServer || kind == Broken) {
            EXPECT_TRUE(peerClosed);
            const std::size_t ends = [&] {
                std::size_t n = 0;
                for (auto at = received.find("Arn.Fin:\r\n"); at != std::string::npos;
                     at = received.find("Arn.Fin:\r\n", at + 1))
                    ++n;
                return n;
            }();
            EXPECT_EQ(ends, c.connected ? 1u : 0u) << "received after the registration: " << received;
        }
        std::printf("[ info ] closing %s: %.0f ms\n", c.what, r.closeMs);
    }
}

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(scene::Viewer::windowFormat());  // as the panel does
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
