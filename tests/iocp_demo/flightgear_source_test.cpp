// FlightGear as the source, against a stand-in property server: values in,
// faults (absent, killed and restarted, garbage, silent) while the IOCP
// clients keep being served, and a recorded FlightGear session replayed
// through the server into the panel's decoder.
#include "iocp/decoder.h"
#include "tests/support/fake_property_server.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/flightgear_source.h"
#include "tools/iocp-demo/protocol.h"
#include "tools/iocp-demo/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace demo;
using test_support::FakePropertyServer;

namespace {

// Runs the event loop until pred holds or timeoutMs have passed.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pred())
            ::usleep(2000);
    }
    return true;
}

const char kFullRegistration[] = "Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:"
                                 "856:790:791:792:613:1002:41:43:52:105:29:45:346:348:339:62:\r\n";

// A panel: registers everything and decodes every value line with the
// panel's own decoder; the event loop does the reading.
class PanelClient {
public:
    bool connectTo(quint16 port)
    {
        socket_.connectToHost("127.0.0.1", port);
        if (!waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 3000))
            return false;
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { read(); });
        socket_.write(kFullRegistration);
        return true;
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    const PanelState& state() const { return state_; }
    int lines() const { return lines_; }
    int ends() const { return ends_; }
    std::function<void(const PanelState&)> onLine;

private:
    void read()
    {
        buffer_ += socket_.readAll().toStdString();
        for (std::size_t end; (end = buffer_.find("\r\n")) != std::string::npos;) {
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            if (line == "Arn.Fin:") {
                ++ends_;
                continue;
            }
            parseResponse(state_, line);
            ++lines_;
            if (onLine)
                onLine(state_);
        }
    }

    QTcpSocket socket_;
    std::string buffer_;
    PanelState state_;
    int lines_ = 0;
    int ends_ = 0;
};

// The stand-in answers like a c172p flying at these values.
void fly(FakePropertyServer& fg, double ias, double altitude, double heading)
{
    fg.set("/instrumentation/airspeed-indicator/indicated-speed-kt", std::to_string(ias));
    fg.set("/instrumentation/altimeter/indicated-altitude-ft", std::to_string(altitude));
    fg.set("/instrumentation/heading-indicator/indicated-heading-deg", std::to_string(heading));
    fg.set("/instrumentation/attitude-indicator/indicated-roll-deg", "12.5");
    fg.set("/instrumentation/nav[0]/nav-loc", "false", "bool");
    fg.set("/position/altitude-agl-ft", "1500.2");
    fg.setMissing("/instrumentation/radar-altimeter/radar-altitude-ft");
    fg.setMissing("/autopilot/settings/heading-bug-deg");
}

// A port that nothing listens on (for now).
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

FlightGearSource::Options optionsFor(quint16 port)
{
    FlightGearSource::Options o;
    o.host = "127.0.0.1";
    o.port = port;
    o.pollsPerSecond = 20;
    return o;
}

}  // namespace

TEST(FlightGearSource, ValuesComeInAndAGarbledReplyKeepsOnlyItsProperty)
{
    FakePropertyServer fg;
    ASSERT_TRUE(fg.listen());
    fly(fg, 101.5, 3000, 280);
    std::vector<std::string> log;
    FlightGearSource source(optionsFor(fg.port()), [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(source.start());
    ASSERT_TRUE(waitUntil([&] { return source.completedPolls() >= 2; }, 3000));

    std::vector<Values> out;
    source.updates(-1, 0, out);
    ASSERT_EQ(out.size(), 1u);
    Values v = out.front();
    EXPECT_EQ(v[iocpvar::kAirspeed], 10150);
    EXPECT_EQ(v[iocpvar::kAltitude], 3000);
    EXPECT_EQ(v[iocpvar::kHeading], 28000);
    EXPECT_EQ(v[iocpvar::kBank], 34750);
    EXPECT_EQ(v[iocpvar::kRadioAltitude], 1500);
    EXPECT_EQ(v[iocpvar::kHeadingBug], 280);
    EXPECT_EQ(v[iocpvar::kNavSource], packText("VOR1"));
    EXPECT_EQ(v.count(iocpvar::kMach), 0u) << "never answered: not sent";

    // The airspeed's reply turns to noise: it keeps its value, the rest moves on.
    fg.setGarbled("/instrumentation/airspeed-indicator/indicated-speed-kt", true);
    fly(fg, 120, 3100, 10);
    const auto polls = source.completedPolls();
    ASSERT_TRUE(waitUntil([&] { return source.completedPolls() >= polls + 3; }, 3000));
    out.clear();
    source.updates(0, 1, out);
    v = out.front();
    EXPECT_EQ(v[iocpvar::kAirspeed], 10150);
    EXPECT_EQ(v[iocpvar::kAltitude], 3100);
    EXPECT_EQ(v[iocpvar::kHeading], 1000);
    EXPECT_EQ(v[iocpvar::kHeadingBug], 10);

    // Localizer tuned: the source reads ILS1.
    fg.set("/instrumentation/nav[0]/nav-loc", "true", "bool");
    ASSERT_TRUE(waitUntil(
        [&] {
            out.clear();
            source.updates(0, 1, out);
            return out.front()[iocpvar::kNavSource] == packText("ILS1");
        },
        3000));
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[0].find("FlightGear 127.0.0.1:"), std::string::npos) << log[0];
}

// The relay reads the instrument lights' knob at every poll and serves it on
// the dimmer's variable; an aircraft without the property gives 100.
TEST(FlightGearSource, InstrumentLightsKnobOnTheDimmerVariable)
{
    FakePropertyServer fg;
    ASSERT_TRUE(fg.listen());
    fly(fg, 101.5, 3000, 280);
    FlightGearSource::Options options = optionsFor(fg.port());
    options.settings.dimmerVariable = 900;
    FlightGearSource source(options, [](const std::string&) {});
    ASSERT_TRUE(source.start());
    auto served = [&] {
        std::vector<Values> out;
        source.updates(-1, 0, out);
        return out.empty() || !out.front().count(900) ? -1 : out.front().at(900);
    };
    ASSERT_TRUE(waitUntil([&] { return source.completedPolls() >= 2; }, 3000));
    EXPECT_EQ(served(), 100) << "never answered";
    fg.set("/controls/lighting/instruments-norm", "0.35");
    EXPECT_TRUE(waitUntil([&] { return served() == 35; }, 3000)) << served();
    fg.setMissing("/controls/lighting/instruments-norm");
    EXPECT_TRUE(waitUntil([&] { return served() == 100; }, 3000)) << served();
    fg.set("/controls/lighting/instruments-norm", "0");
    EXPECT_TRUE(waitUntil([&] { return served() == 0; }, 3000)) << served();
}

// Faults in the stream of replies, each in one batch (or a few running): a
// batch whose replies do not line up never reaches the readings, every
// property only ever holds a value of its own, the clients' values are the
// readings' and the feed goes on within 2 s. Every property answers
// batch × 100 + its index, so a value on the wrong property shows.
TEST(FlightGearSource, RepliesOutOfLineNeverMoveAValueToAnotherProperty)
{
    const auto& paths = propertyPaths();
    const std::string firstPath(paths[0]);
    const std::string fifth = "get " + std::string(paths[5]);
    struct Fault {
        const char* what;
        int batches;  // batches running with the fault
        std::function<std::string(const std::string& command, std::string answer)> rewrite;
        int leastThrown, mostThrown;  // batches thrown away
        // Requests turned into others, in the faulty batches.
        std::function<std::string(const std::string& command)> rewriteRequest = {};
    };
    auto onFifth = [&](std::function<std::string(std::string)> change) {
        return [&, change](const std::string& command, std::string answer) {
            return command == fifth ? change(std::move(answer)) : answer;
        };
    };
    const auto asIs = [](const std::string&, std::string answer) { return answer; };
    const std::vector<Fault> faults = {
        {"a line too many", 1, onFifth([](std::string a) { return a + "12.5\r\n"; }), 1, 1},
        {"a reply missing", 1, onFifth([](std::string) { return std::string(); }), 1, 1},
        {"an error line between", 1, onFifth([](std::string a) { return a + "-ERR \"node not found\"\r\n"; }), 1, 1},
        {"a prompt line between", 1, onFifth([](std::string a) { return a + "/> \r\n"; }), 1, 1},
        {"the help text between", 1,
         onFifth([](std::string a) { return a + "\r\nValid commands are:\r\n\r\nget <var>  show a value\r\n"; }), 1, 1},
        {"the marker's reply lost", 1,
         [lost = std::make_shared<bool>(false)](const std::string& command, std::string answer) {
             // Only the batch's own: the second marker asked for comes through.
             if (command.rfind("get /sim/iocp-demo/", 0) != 0 || *lost)
                 return answer;
             *lost = true;
             return std::string();
         },
         1, 1},
        // The second one comes in before the next batch is asked, or is a
        // line too many in it.
        {"the marker's reply twice", 1,
         [](const std::string& command, std::string answer) {
             return command.rfind("get /sim/iocp-demo/", 0) == 0 ? answer + answer : answer;
         },
         0, 1},
        {"the data command not taken: replies in prompt form", 1, asIs, 1, 1,
         [once = std::make_shared<bool>(false)](const std::string& command) {
             if (command != "data" || *once)
                 return command;
             *once = true;
             return std::string("prompt");
         }},
        {"a prompt in front of a reply", 1, onFifth([](std::string a) { return "/> " + a; }), 0, 0},
        {"a line too many, five batches running", 5, onFifth([](std::string a) { return a + "1\r\n"; }), 5, 5},
    };

    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        FakePropertyServer fg;
        ASSERT_TRUE(fg.listen());
        int batch = 0;  // of the stand-in: counted at each first request
        fg.setProvider([&](const std::string& path) -> std::optional<std::string> {
            if (path == firstPath)
                ++batch;
            const auto p = propertyFromPath(path);
            if (!p)
                return std::nullopt;
            return std::to_string(batch * 100 + static_cast<int>(*p));
        });
        int firstFaulty = 1 << 30;
        QElapsedTimer sinceFault;
        auto faulty = [&] {
            if (batch < firstFaulty || batch >= firstFaulty + fault.batches)
                return false;
            if (!sinceFault.isValid())
                sinceFault.start();
            return true;
        };
        fg.setRewriter([&](const std::string& command, std::string answer) {
            return faulty() ? fault.rewrite(command, std::move(answer)) : answer;
        });
        fg.setRequestRewriter([&](const std::string& command) {
            // The batch is counted at its first "get": the "data" before it
            // belongs to the batch after the one counted.
            const bool dataOfNext = command == "data" && batch + 1 == firstFaulty;
            if (!fault.rewriteRequest || !(faulty() || dataOfNext))
                return command;
            if (dataOfNext && !sinceFault.isValid())
                sinceFault.start();
            return fault.rewriteRequest(command);
        });

        std::vector<std::string> log;
        FlightGearSource source(optionsFor(fg.port()), [&](const std::string& l) { log.push_back(l); });
        int wrongPlaces = 0;
        int thrownValues = 0;
        int lastFaultyBatch = 0;
        qint64 recoveredAfterMs = -1;
        QObject::connect(&source, &FlightGearSource::valuesUpdated, [&] {
            const Readings& r = source.readings();
            int newest = 0;
            for (int i = 0; i < kPropertyCount; ++i) {
                const Reading& reading = r[static_cast<std::size_t>(i)];
                if (!reading || std::lround(*reading) % 100 != i) {
                    ++wrongPlaces;
                    continue;
                }
                const int from = static_cast<int>(std::lround(*reading) / 100);
                newest = std::max(newest, from);
                if (fault.leastThrown > 0 && from >= firstFaulty && from <= lastFaultyBatch)
                    ++thrownValues;
            }
            std::vector<Values> out;
            source.updates(0, 1, out);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out.front(), encodeReadings(r, {})) << "the clients get the readings";
            if (recoveredAfterMs < 0 && sinceFault.isValid() && newest >= firstFaulty + fault.batches)
                recoveredAfterMs = sinceFault.elapsed();
        });
        ASSERT_TRUE(source.start());
        ASSERT_TRUE(waitUntil([&] { return source.completedPolls() >= 3; }, 3000));
        firstFaulty = batch + 2;
        lastFaultyBatch = firstFaulty + fault.batches - 1;
        ASSERT_TRUE(waitUntil([&] { return recoveredAfterMs >= 0; }, 4000 + 500 * fault.batches));
        EXPECT_LT(recoveredAfterMs, 2000);
        EXPECT_EQ(wrongPlaces, 0);
        EXPECT_EQ(thrownValues, 0);
        EXPECT_GE(source.thrownBatches(), fault.leastThrown);
        EXPECT_LE(source.thrownBatches(), fault.mostThrown);
        const auto told = std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.find("replies out of line") != std::string::npos;
        });
        EXPECT_EQ(told, source.thrownBatches() > 0 ? 1 : 0) << "thrown batches are told at most every 30 s";
        if (fault.mostThrown == 0) {
            // The reply with a prompt is no number: its property kept its value.
            EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                    [](const std::string& l) { return l.find("not a number") != std::string::npos; }));
        }
    }
}

// FlightGear stops answering without closing: the server's loop goes on
// (no wait blocks it) and the connection is given up and tried again.
TEST(FlightGearSource, ASilentFlightGearNeverHoldsUpTheLoop)
{
    FakePropertyServer fg;
    ASSERT_TRUE(fg.listen());
    fly(fg, 100, 2000, 90);
    std::vector<std::string> log;
    auto options = optionsFor(fg.port());
    options.stallTimeoutMs = 1000;
    FlightGearSource source(options, [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(source.start());
    ASSERT_TRUE(waitUntil([&] { return source.isFed(); }, 3000));

    fg.setMode(FakePropertyServer::Mode::Silent);
    // A 10 ms timer in the same loop keeps its pace while nothing answers.
    QTimer beat;
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    int beats = 0;
    sinceBeat.start();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceBeat.restart());
        ++beats;
    });
    beat.start(10);
    const int connectionsBefore = fg.connections();
    ASSERT_TRUE(waitUntil([&] { return fg.connections() > connectionsBefore; }, 4000))
        << "a stalled connection is dropped and a new one made";
    beat.stop();
    EXPECT_GT(beats, 50);
    EXPECT_LT(longestGap, 200);
    bool lost = false;
    for (const auto& l : log)
        lost = lost || l.find("lost (no reply for 1000 ms, ") != std::string::npos;
    EXPECT_TRUE(lost);

    fg.setMode(FakePropertyServer::Mode::Answer);
    ASSERT_TRUE(waitUntil([&] { return source.isFed(); }, 2000));
}

// The program itself: FlightGear absent at start, arriving, killed,
// restarted and answering garbage; the panel stays connected throughout.
TEST(FlightGearSource, ProgramKeepsServingThroughFlightGearFaults)
{
    const quint16 fgPort = freePort();
    QProcess demo;
    demo.setProgram(IOCP_DEMO_EXE);
    demo.setArguments({"--port", "0", "--flightgear", QString("127.0.0.1:%1").arg(fgPort)});
    demo.setProcessChannelMode(QProcess::MergedChannels);  // its events go to standard error
    demo.start();
    ASSERT_TRUE(demo.waitForStarted(5000));
    QString out;
    auto logHas = [&](const QString& text) {
        out += QString::fromUtf8(demo.readAllStandardOutput());
        return out.contains(text);
    };
    auto killDemo = qScopeGuard([&] {
        demo.kill();
        demo.waitForFinished(3000);
    });
    ASSERT_TRUE(waitUntil([&] { return logHas("listening on"); }, 5000));
    const auto m = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(out);
    ASSERT_TRUE(m.hasMatch());

    // Absent at start: the panel is served (no values yet), the server is
    // idle between its paced attempts.
    PanelClient panel;
    ASSERT_TRUE(panel.connectTo(static_cast<quint16>(m.captured(1).toUInt())));
    ASSERT_TRUE(waitUntil([&] { return logHas("registered 38 variables"); }, 3000));
    // Its first attempt may end after the panel registered, on a busy machine.
    EXPECT_TRUE(waitUntil([&] { return logHas("retrying every 500 ms"); }, 3000));
    auto cpuSeconds = [&] {
        QFile stat(QString("/proc/%1/stat").arg(demo.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        const QList<QByteArray> f = stat.readAll().split(')').last().trimmed().split(' ');
        // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
        return (f.value(11).toDouble() + f.value(12).toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    };
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, 4000);
    const double share = (cpuSeconds() - cpuBefore) / (static_cast<double>(wall.elapsed()) / 1000.0);
    // Idle between attempts: a loop that did not wait would take most of a
    // core. Under qemu-user each attempt's code runs translated (1.2 to 1.7 %
    // measured there; natively it stays below 1 %), so the bound is looser.
#ifdef PANEL_TESTS_UNDER_EMULATOR
    constexpr double kIdleShare = 0.05;
#else
    constexpr double kIdleShare = 0.01;
#endif
    EXPECT_LT(share, kIdleShare) << "CPU share of one core while FlightGear is absent";
    EXPECT_EQ(panel.lines(), 0);
    EXPECT_TRUE(panel.connected());

    // FlightGear arrives: fed within 2 s.
    auto fg = std::make_unique<FakePropertyServer>();
    ASSERT_TRUE(fg->listen(fgPort));
    fly(*fg, 101.5, 3000, 280);
    QElapsedTimer arrival;
    arrival.start();
    ASSERT_TRUE(waitUntil([&] { return panel.state().FAirspeed == 10150; }, 2000));
    EXPECT_EQ(panel.state().FAltitude, 3000);
    EXPECT_EQ(panel.state().FHeading, 28000);
    EXPECT_EQ(panel.state().FNavSource, "VOR1");
    EXPECT_TRUE(logHas("connected"));
    EXPECT_TRUE(waitUntil([&] { return logHas(": feeding the clients"); }, 1000));

    // Killed: the panel keeps its connection and last values.
    fg.reset();
    ASSERT_TRUE(waitUntil([&] { return logHas("lost ("); }, 2000));
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(panel.connected());
    EXPECT_EQ(panel.ends(), 0);
    EXPECT_EQ(panel.state().FAirspeed, 10150);

    // Restarted with the aircraft elsewhere: fed again within 2 s.
    fg = std::make_unique<FakePropertyServer>();
    ASSERT_TRUE(fg->listen(fgPort));
    fly(*fg, 88.25, -40, 359.996);
    QElapsedTimer restart;
    restart.start();
    ASSERT_TRUE(waitUntil([&] { return panel.state().FAirspeed == 8825; }, 2000));
    EXPECT_LT(restart.elapsed(), 2000);
    EXPECT_EQ(panel.state().FAltitude, -40);
    EXPECT_EQ(panel.state().FHeading, 0);
    EXPECT_TRUE(waitUntil([&] { return logHas("feeding the clients again"); }, 1000));

    // Garbage on every line: nothing changes, nothing breaks, still served.
    fg->setMode(FakePropertyServer::Mode::Garbage);
    fly(*fg, 150, 5000, 45);
    const int lines = panel.lines();
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(panel.lines(), lines);
    EXPECT_EQ(panel.state().FAirspeed, 8825);
    EXPECT_TRUE(panel.connected());
    // And sound again.
    fg->setMode(FakePropertyServer::Mode::Answer);
    ASSERT_TRUE(waitUntil([&] { return panel.state().FAirspeed == 15000; }, 2000));
    EXPECT_EQ(demo.state(), QProcess::Running);

    // Stopping still ends the sessions with "Arn.Fin:".
    demo.terminate();
    ASSERT_TRUE(waitUntil([&] { return panel.ends() == 1; }, 3000));
}

// About a minute of a real FlightGear session (a c172p near KSFO, recorded
// with --record), answered by the stand-in at four times the speed, polled by
// the source, served and decoded: the panel follows the recording.
TEST(FlightGearReplay, RecordedSessionThroughTheServerIntoThePanel)
{
    QFile file(FLIGHTGEAR_RECORDING);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << FLIGHTGEAR_RECORDING;
    const std::vector<RecordedPoll> polls = parseRecording(file.readAll().toStdString());
    ASSERT_GT(polls.size(), 100u);
    const std::int64_t span = polls.back().timeMs - polls.front().timeMs;
    ASSERT_GT(span, 45000);

    constexpr int kSpeed = 4;
    QElapsedTimer replayClock;
    std::size_t servedIndex = 0;
    FakePropertyServer fg;
    ASSERT_TRUE(fg.listen());
    const std::string firstPath(propertyPaths()[0]);
    fg.setProvider([&](const std::string& path) -> std::optional<std::string> {
        // One moment of the recording per batch of requests.
        if (path == firstPath) {
            if (!replayClock.isValid())
                replayClock.start();
            const std::int64_t t = polls.front().timeMs + replayClock.elapsed() * kSpeed;
            while (servedIndex + 1 < polls.size() && polls[servedIndex + 1].timeMs <= t)
                ++servedIndex;
        }
        const auto p = propertyFromPath(path);
        if (!p)
            return std::nullopt;
        const Reading& r = polls[servedIndex].readings[static_cast<std::size_t>(*p)];
        if (!r)
            return std::string();
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", *r);
        return std::string(text);
    });

    FlightGearSource source(optionsFor(fg.port()), [](const std::string&) {});
    DemoServer server(source, 20, [](const std::string&) {});
    QObject::connect(&source, &FlightGearSource::valuesUpdated, &server, &DemoServer::sendChangesNow);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(source.start());

    // What the panel should show for each recorded poll.
    std::vector<PanelState> expected;
    for (const RecordedPoll& poll : polls) {
        Entries all;
        for (const auto& [n, v] : encodeReadings(poll.readings, {}))
            all.emplace_back(n, v);
        std::string line = formatValueLine(all);
        line.resize(line.size() - 2);
        PanelState s;
        parseResponse(s, line);
        expected.push_back(s);
    }
    auto same = [](const PanelState& a, const PanelState& b) {
        return a.FAirspeed == b.FAirspeed && a.FAltitude == b.FAltitude && a.FVerticalSpeed == b.FVerticalSpeed &&
               a.FHeading == b.FHeading && a.FPitch == b.FPitch && a.FBank == b.FBank && a.FHours == b.FHours &&
               a.FMinutes == b.FMinutes && a.FSeconds == b.FSeconds && a.FMach == b.FMach &&
               a.FOutsideTemp == b.FOutsideTemp && a.FTotalTemp == b.FTotalTemp &&
               a.FRadioAltitude == b.FRadioAltitude && a.FNeedle1Bearing == b.FNeedle1Bearing &&
               a.FNeedle2Bearing == b.FNeedle2Bearing && a.FNavSource == b.FNavSource &&
               a.FLocalizerDeviation == b.FLocalizerDeviation && a.FCourse == b.FCourse &&
               a.FHeadingBug == b.FHeadingBug && a.FDmeDistance == b.FDmeDistance && a.FBitsVar44 == b.FBitsVar44 &&
               a.FBitsVar53 == b.FBitsVar53;
    };

    PanelClient panel;
    std::size_t matched = 0;
    int unmatched = 0;
    std::vector<bool> seen(polls.size());
    panel.onLine = [&](const PanelState& s) {
        // Each line leaves the panel showing one recorded moment, never an
        // earlier one than before.
        std::size_t j = matched;
        while (j < expected.size() && !same(s, expected[j]))
            ++j;
        if (j == expected.size()) {
            ++unmatched;
            return;
        }
        matched = j;
        seen[j] = true;
    };
    ASSERT_TRUE(panel.connectTo(server.port()));
    ASSERT_TRUE(waitUntil([&] { return matched + 1 == polls.size(); }, static_cast<int>(span / kSpeed) + 8000))
        << "reached recorded poll " << matched << " of " << polls.size();
    EXPECT_EQ(unmatched, 0);
    const auto shown = std::count(seen.begin(), seen.end(), true);
    EXPECT_GT(shown, static_cast<long>(polls.size() / 3)) << "moments shown of " << polls.size();
    // The recording moves: the panel saw the aircraft's values change.
    EXPECT_NE(expected.front().FAltitude, expected.back().FAltitude);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
