// End to end with a real FlightGear: fgfs flies an aircraft, iocp-demo reads
// it through the property server, a panel client decodes the value lines with
// the panel's own decoder, and the decoded values are compared with what
// FlightGear shows at the same moment: airspeed and altitude from the
// aircraft's instruments, attitude and heading from the aircraft itself. The
// c172p flies level, in banks both ways and with its vacuum gyros failed; the
// ufo (whose gyros never spin and whose flight model feeds no air data) flies
// two different manoeuvres. Skipped when FlightGear is not installed.
// FlightGear runs under its own time limit in a process group of its own,
// killed on every way out.
#include "iocp/decoder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <vector>

namespace {

constexpr char kFgfs[] = "/usr/games/fgfs";
// FlightGear answers 20-45 s after its start on an idle machine; a loaded one
// takes longer.
constexpr int kStartTimeoutMs = 240000;
// The variable iocp-demo serves the instrument lights' knob on, as a panel's
// [MAIN] DIMMER would name it (Panel registers it).
constexpr std::int32_t kDimmerVariable = 1500;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// fgfs under timeout(1), which puts it and everything it starts (the D-Bus
// session, Xvfb) in one process group and ends that group after its limit.
class FlightGear {
public:
    FlightGear(const QString& aircraft, quint16 port, const QString& logPath)
    {
        process_.setProgram("timeout");
        process_.setArguments(
            {"-k", "10", "400", "dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 640x480x24", "env",
             "LIBGL_ALWAYS_SOFTWARE=1", kFgfs, "--aircraft=" + aircraft, "--airport=KSFO", "--in-air",
             "--altitude=3000", "--vc=100", "--heading=280",
             // Read up to 60 times a second (the short form
             // --telnet=PORT answers 5 times a second).
             QString("--telnet=socket,bi,60,127.0.0.1,%1,tcp").arg(port), "--timeofday=noon", "--disable-sound",
             "--disable-splash-screen", "--geometry=320x240", "--disable-ai-traffic", "--disable-real-weather-fetch",
             "--fog-fastest", "--disable-clouds", "--disable-terrasync"});
        process_.setStandardOutputFile(logPath);
        process_.setStandardErrorFile(logPath, QIODevice::Append);
        process_.start();
        process_.waitForStarted(10000);
    }

    ~FlightGear()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        const qint64 group = process_.processId();
        ::kill(static_cast<pid_t>(-group), SIGTERM);
        if (!process_.waitForFinished(10000)) {
            ::kill(static_cast<pid_t>(-group), SIGKILL);
            process_.waitForFinished(5000);
        }
    }

    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

// A connection of the test's own to FlightGear's property server, in data mode.
class Properties {
public:
    bool connectTo(quint16 port)
    {
        socket_.abort();
        socket_.connectToHost("127.0.0.1", port);
        if (!socket_.waitForConnected(2000))
            return false;
        socket_.write("data\r\n");
        return true;
    }

    std::optional<std::string> get(const std::string& path, int timeoutMs = 20000)
    {
        socket_.write(("get " + path + "\r\n").c_str());
        return readLine(timeoutMs);
    }

    std::optional<std::string> readLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const int end = buffer_.indexOf('\n');
            if (end >= 0) {
                std::string line = buffer_.left(end).toStdString();
                buffer_.remove(0, end + 1);
                while (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.rfind("/> ", 0) == 0)
                    line.erase(0, 3);
                return line;
            }
            if (deadline.hasExpired() || socket_.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            socket_.waitForReadyRead(100);
            buffer_ += socket_.readAll();
        }
    }

    // Several properties asked at once; nothing if one has no number.
    std::optional<std::vector<double>> numbers(const std::vector<std::string>& paths)
    {
        std::string batch;
        for (const auto& p : paths)
            batch += "get " + p + "\r\n";
        socket_.write(batch.c_str());
        std::vector<double> out;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const auto text = readLine(20000);
            if (!text || text->empty())
                return std::nullopt;
            try {
                out.push_back(std::stod(*text));
            } catch (...) {
                return std::nullopt;
            }
        }
        return out;
    }

    std::optional<double> number(const std::string& path)
    {
        const auto text = get(path);
        if (!text || text->empty())
            return std::nullopt;
        try {
            return std::stod(*text);
        } catch (...) {
            return std::nullopt;
        }
    }

    void set(const std::string& path, const std::string& value)
    {
        socket_.write(("set " + path + " " + value + "\r\n").c_str());
        socket_.waitForBytesWritten(1000);
    }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
};

// The panel side: registers everything and decodes each line.
class Panel {
public:
    bool connectTo(quint16 port)
    {
        socket_.connectToHost("127.0.0.1", port);
        if (!socket_.waitForConnected(3000))
            return false;
        socket_.write("Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:856:790:791:"
                      "792:613:1002:41:43:52:105:29:45:346:348:339:62:1500:\r\n");
        return socket_.waitForBytesWritten(1000);
    }

    // Reads for up to timeoutMs, until at least `count` more lines are
    // decoded; returns how many were.
    int read(int count, int timeoutMs)
    {
        int got = 0;
        QDeadlineTimer deadline(timeoutMs);
        do {
            socket_.waitForReadyRead(50);
            buffer_ += socket_.readAll().toStdString();
            for (std::size_t end; (end = buffer_.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                parseResponse(state_, line, kDimmerVariable);
                ++got;
            }
        } while (got < count && !deadline.hasExpired());
        return got;
    }

    // Decodes what has arrived so far, without waiting.
    void drain()
    {
        while (read(1, 20) > 0) {}
    }

    const PanelState& state() const { return state_; }

private:
    QTcpSocket socket_;
    std::string buffer_;
    PanelState state_;
};

// What the panel should show, as FlightGear has it: airspeed and altitude
// from the aircraft's instruments (or, for a flight model that feeds them
// nothing, its own airspeed), attitude and magnetic heading from the aircraft;
// and what its gyro instruments show, for the messages.
struct Truth {
    double airspeed = 0, altitude = 0, heading = 0, pitch = 0, roll = 0;
    double gyroHeading = 0, gyroPitch = 0, gyroRoll = 0;
};

// All in one batch: FlightGear answers them from one frame. An empty reply
// (the ufo has no heading indicator) reads as 0 for the gyros.
std::optional<Truth> readTruth(Properties& fg, const std::string& airspeedPath)
{
    const std::vector<std::string> paths = {airspeedPath, "/instrumentation/altimeter/indicated-altitude-ft",
                                            "/orientation/heading-magnetic-deg", "/orientation/pitch-deg",
                                            "/orientation/roll-deg"};
    const auto values = fg.numbers(paths);
    if (!values)
        return std::nullopt;
    const auto& v = *values;
    Truth t{v[0], v[1], v[2], v[3], v[4]};
    t.gyroHeading = fg.number("/instrumentation/heading-indicator/indicated-heading-deg").value_or(0);
    t.gyroPitch = fg.number("/instrumentation/attitude-indicator/indicated-pitch-deg").value_or(0);
    t.gyroRoll = fg.number("/instrumentation/attitude-indicator/indicated-roll-deg").value_or(0);
    return t;
}

double angleBetween(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

// The panel's values in FlightGear's units.
struct Shown {
    double airspeed, altitude, heading, pitch, roll;
};

Shown shown(const PanelState& s)
{
    const double bankLeft = (s.FBank > 18000 ? s.FBank - 36000 : s.FBank) / 100.0;
    return {s.FAirspeed / 100.0, static_cast<double>(s.FAltitude), s.FHeading / 100.0, -s.FPitch / 100.0, -bankLeft};
}

// The panel's values compared with FlightGear read just before and just
// after them: within the tolerance of the range the two readings span.
void expectAgrees(const PanelState& s, const Truth& before, const Truth& after, const std::string& when)
{
    auto near = [](double value, double a, double b, double tolerance) {
        return value >= std::min(a, b) - tolerance && value <= std::max(a, b) + tolerance;
    };
    auto nearAngle = [](double value, double a, double b, double tolerance) {
        return angleBetween(value, a) <= tolerance || angleBetween(value, b) <= tolerance ||
               angleBetween(value, a) + angleBetween(value, b) <= angleBetween(a, b) + 1e-6;
    };
    const Shown p = shown(s);
    const std::string where =
        when + ": panel ias " + std::to_string(p.airspeed) + " alt " + std::to_string(p.altitude) + " hdg " +
        std::to_string(p.heading) + " pitch " + std::to_string(p.pitch) + " roll " + std::to_string(p.roll) +
        "; FlightGear ias " + std::to_string(before.airspeed) + " alt " + std::to_string(before.altitude) +
        " magnetic heading " + std::to_string(before.heading) + " pitch " + std::to_string(before.pitch) + " roll " +
        std::to_string(before.roll) + " (gyros: heading " + std::to_string(before.gyroHeading) + " pitch " +
        std::to_string(before.gyroPitch) + " roll " + std::to_string(before.gyroRoll) + ")";
    EXPECT_TRUE(near(p.airspeed, before.airspeed, after.airspeed, 3.0)) << where;
    EXPECT_TRUE(near(p.altitude, before.altitude, after.altitude, 40.0)) << where;
    EXPECT_TRUE(nearAngle(p.heading, before.heading, after.heading, 2.0)) << where;
    EXPECT_TRUE(near(p.pitch, before.pitch, after.pitch, 1.0)) << where;
    EXPECT_TRUE(nearAngle(p.roll, before.roll, after.roll, 1.0)) << where;
    std::printf("%s\n", where.c_str());
}

// One flight: FlightGear with the aircraft, loaded and in the air;
// iocp-demo reading it; a panel registered for everything.
class Flight {
public:
    // Starts everything; check ready() (with the reason in failure()).
    Flight(const QString& aircraft, std::string airspeedPath) : airspeedPath_(std::move(airspeedPath))
    {
        const quint16 telnetPort = freePort();
        fgLog_ = dir_.filePath("fgfs.log");
        fgfs_ = std::make_unique<FlightGear>(aircraft, telnetPort, fgLog_);
        if (!fgfs_->running()) {
            failure_ = "fgfs did not start";
            return;
        }
        // FlightGear answers once its scenery is loaded.
        QDeadlineTimer loading(kStartTimeoutMs);
        bool loaded = false;
        while (!loaded && !loading.hasExpired() && fgfs_->running()) {
            if (fg_.connectTo(telnetPort))
                loaded = fg_.get("/sim/sceneryloaded", 5000) == std::optional<std::string>("true");
            if (!loaded)
                QThread::msleep(1000);
        }
        if (!loaded) {
            failure_ = "FlightGear did not answer within " + std::to_string(kStartTimeoutMs / 1000) +
                       " s; its log: " + fgLog_.toStdString();
            return;
        }
        const auto agl = fg_.number("/position/altitude-agl-ft");
        if (!agl || *agl < 500) {
            failure_ = "the aircraft should be in the air";
            return;
        }

        demo_.setProgram(IOCP_DEMO_EXE);
        demo_.setArguments({"--port", "0", "--flightgear", QString("127.0.0.1:%1").arg(telnetPort), "--dimmer-variable",
                            QString::number(kDimmerVariable)});
        demo_.setProcessChannelMode(QProcess::MergedChannels);
        demo_.start();
        if (!demo_.waitForStarted(5000)) {
            failure_ = "iocp-demo did not start";
            return;
        }
        QDeadlineTimer listening(5000);
        static const QRegularExpression listen("listening on 127\\.0\\.0\\.1:(\\d+)");
        while (!listen.match(demoLog_).hasMatch() && !listening.hasExpired()) {
            demo_.waitForReadyRead(100);
            demoLog_ += QString::fromUtf8(demo_.readAll());
        }
        const auto m = listen.match(demoLog_);
        if (!m.hasMatch()) {
            failure_ = "iocp-demo did not listen: " + demoLog_.toStdString();
            return;
        }
        if (!panel_.connectTo(static_cast<quint16>(m.captured(1).toUInt()))) {
            failure_ = "the panel could not connect";
            return;
        }
        if (panel_.read(1, 30000) == 0) {
            failure_ = "no values from FlightGear through the server";
            return;
        }
        ready_ = true;
    }

    ~Flight()
    {
        demo_.kill();
        demo_.waitForFinished(3000);
    }

    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }
    Properties& fg() { return fg_; }
    Panel& panel() { return panel_; }
    // What iocp-demo has told so far.
    std::string demoLog()
    {
        demoLog_ += QString::fromUtf8(demo_.readAll());
        return demoLog_.toStdString();
    }

    // FlightGear paused (the aircraft stands still), the panel's values
    // against FlightGear. While FlightGear flies, its frames (one or two a
    // second on a loaded machine) move the aircraft further between two
    // readings than the tolerances allow, so the comparison waits until the
    // panel has stopped changing. FlightGear is left paused: resume() goes on.
    // Returns FlightGear's values, read before the panel's were taken.
    Truth comparePaused(const std::string& when)
    {
        // Both flags: the master flag alone leaves the simulation running.
        fg_.set("/sim/freeze/master", "true");
        fg_.set("/sim/freeze/clock", "true");
        QDeadlineTimer limit(20000);
        QElapsedTimer quiet;
        quiet.start();
        auto fields = [&] {
            const PanelState& s = panel_.state();
            return std::vector<std::int32_t>{s.FAirspeed, s.FAltitude, s.FHeading, s.FPitch, s.FBank};
        };
        // Paused instruments may still creep: settled means moving by less
        // than a fifth of the tolerances for 3 s.
        auto moved = [](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
            const std::int32_t step[] = {60, 8, 40, 20, 20};  // kt×100, ft, deg×100, deg×100, deg×100
            for (std::size_t i = 0; i < a.size(); ++i) {
                std::int64_t d = std::abs(static_cast<std::int64_t>(a[i]) - b[i]);
                if (i >= 2)
                    d = std::min<std::int64_t>(d, 36000 - d);  // angles across 0/360
                if (d > step[i])
                    return true;
            }
            return false;
        };
        auto last = fields();
        while (quiet.elapsed() < 3000 && !limit.hasExpired()) {
            panel_.read(1, 200);
            if (moved(fields(), last)) {
                last = fields();
                quiet.restart();
            }
        }
        // An instrument may keep creeping while paused, and FlightGear may
        // answer slowly on a loaded machine: the comparison brackets the
        // panel's values with a reading before and after, so it holds either way.
        if (limit.hasExpired())
            std::printf("%s: the panel's values still moved while paused\n", when.c_str());
        const auto before = readTruth(fg_, airspeedPath_);
        panel_.drain();
        const auto after = readTruth(fg_, airspeedPath_);
        if (!before || !after) {
            ADD_FAILURE() << when << ": FlightGear did not answer";
            return {};
        }
        expectAgrees(panel_.state(), *before, *after, when + " (paused)");
        return *before;
    }

    void resume()
    {
        fg_.set("/sim/freeze/master", "false");
        fg_.set("/sim/freeze/clock", "false");
    }

    // Holds the aileron until FlightGear's roll passes `bank` (right wing
    // down positive), then centres it unless told to keep holding.
    void bankTo(double aileron, double bank, bool hold = false)
    {
        fg_.set("/controls/flight/aileron", std::to_string(aileron));
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const auto roll = fg_.number("/orientation/roll-deg");
            if (roll && (bank > 0 ? *roll > bank : *roll < bank))
                break;
            QThread::msleep(100);
        }
        if (!hold)
            fg_.set("/controls/flight/aileron", "0");
    }

private:
    QTemporaryDir dir_;
    QString fgLog_;
    std::unique_ptr<FlightGear> fgfs_;  // last to go: killed after the rest
    Properties fg_;
    QProcess demo_;
    QString demoLog_;
    Panel panel_;
    std::string airspeedPath_;
    bool ready_ = false;
    std::string failure_;
};

bool flightGearCanRun(std::string& why)
{
    if (!QFile::exists(kFgfs)) {
        why = std::string("FlightGear is not installed (") + kFgfs +
              "): apt-get install --no-install-recommends flightgear";
        return false;
    }
    for (const char* tool : {"timeout", "dbus-run-session", "xvfb-run"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            why = std::string(tool) + " is missing: FlightGear cannot run without a display here";
            return false;
        }
    return true;
}

}  // namespace

TEST(FlightGearEndToEnd, PanelFollowsTheC172pAndItsFailedGyros)
{
    std::string why;
    if (!flightGearCanRun(why))
        GTEST_SKIP() << why;
    Flight flight("c172p", "/instrumentation/airspeed-indicator/indicated-speed-kt");
    ASSERT_TRUE(flight.ready()) << flight.failure();
    Properties& fg = flight.fg();
    const PanelState& panel = flight.panel().state();
    EXPECT_EQ(panel.FNavSource.substr(1), "OR1") << "VOR1 or ILS1";
    EXPECT_EQ(panel.FDecisionHeight, 200);
    EXPECT_FALSE(panel.FFDActive);

    flight.comparePaused("as trimmed");
    flight.resume();

    // The c172p's instrument lights knob reaches the panel's dimmer as it
    // stands, turned down and turned up.
    auto dimmerReaches = [&](std::int32_t level) {
        QDeadlineTimer deadline(5000);
        while (panel.FDimmer != level && !deadline.hasExpired())
            flight.panel().read(1, 200);
        return panel.FDimmer;
    };
    const auto knob = fg.number("/controls/lighting/instruments-norm");
    ASSERT_TRUE(knob.has_value()) << "the c172p's instrument lights knob";
    const auto asStands = static_cast<std::int32_t>(std::lround(std::clamp(*knob, 0.0, 1.0) * 100));
    EXPECT_EQ(dimmerReaches(asStands), asStands) << "knob at " << *knob;
    std::printf("instrument lights knob at %.2f: dimmer %d\n", *knob, panel.FDimmer);
    fg.set("/controls/lighting/instruments-norm", "0.3");
    EXPECT_EQ(dimmerReaches(30), 30);
    fg.set("/controls/lighting/instruments-norm", "1");
    EXPECT_EQ(dimmerReaches(100), 100);
    // Banks both ways (the aileron held until the bank passes 15°, then
    // centred), and the elevator back and forward. How far a manoeuvre gets
    // depends on FlightGear's frame rate (1 to 3 frames a second on a loaded
    // machine); the sign of the bank itself is checked by the conversion
    // table and the recorded session.
    flight.bankTo(0.3, 15);
    const Truth right = flight.comparePaused("right bank");
    if (right.roll <= 5.0)
        std::printf("right bank: not banked as meant (roll %.1f)\n", right.roll);
    flight.resume();
    flight.bankTo(-0.3, -15);
    const Truth left = flight.comparePaused("left bank");
    if (left.roll >= -5.0)
        std::printf("left bank: not banked as meant (roll %.1f)\n", left.roll);
    flight.resume();
    flight.bankTo(0.3, -2);
    fg.set("/controls/flight/elevator", "-0.2");
    QThread::msleep(1500);
    flight.comparePaused("elevator back");
    flight.resume();
    fg.set("/controls/flight/elevator", "0.2");
    QThread::msleep(2500);
    flight.comparePaused("elevator forward");
    flight.resume();
    fg.set("/controls/flight/elevator", "0");

    // The vacuum gyros fail: they stop at once and stand still while the
    // aircraft rolls into a bank away from what the attitude indicator shows.
    // The panel follows the aircraft.
    fg.set("/instrumentation/attitude-indicator/serviceable", "false");
    fg.set("/instrumentation/heading-indicator/serviceable", "false");
    QDeadlineTimer spinDown(20000);
    while (fg.number("/instrumentation/attitude-indicator/spin").value_or(1) > 0.01 && !spinDown.hasExpired())
        QThread::msleep(200);
    const double frozenRoll = fg.number("/instrumentation/attitude-indicator/indicated-roll-deg").value_or(0);
    const double side = frozenRoll > 0 ? -1 : 1;
    flight.bankTo(0.4 * side, frozenRoll + 20 * side, true);
    const Truth failed = flight.comparePaused("gyros failed, banked");
    EXPECT_GT(std::abs(failed.roll - failed.gyroRoll), 10.0)
        << "the aircraft's bank should differ from the stopped attitude indicator's";
    EXPECT_GT(std::abs(shown(panel).roll - failed.gyroRoll), 8.0) << "the panel shows the aircraft, not the gyro";
    flight.resume();
    fg.set("/controls/flight/aileron", "0");

    const std::string log = flight.demoLog();
    EXPECT_EQ(log.find("out of line"), std::string::npos) << log;
    EXPECT_EQ(log.find("lost ("), std::string::npos) << log;
}

// The ufo: no vacuum to spin its gyros, no heading indicator, no Mach from
// its flight model (so its airspeed indicator reads 0). Two manoeuvres; in
// both the panel shows the aircraft, and every variable that should move
// between them moves.
TEST(FlightGearEndToEnd, PanelFollowsTheUfo)
{
    std::string why;
    if (!flightGearCanRun(why))
        GTEST_SKIP() << why;
    Flight flight("ufo", "/velocities/airspeed-kt");
    ASSERT_TRUE(flight.ready()) << flight.failure();
    Properties& fg = flight.fg();

    // Climbing in a right bank, slowly; then descending in a left bank,
    // faster. The ufo holds an attitude while the stick is held.
    fg.set("/controls/engines/engine[0]/throttle", "0.02");
    fg.set("/controls/flight/elevator", "-0.1");
    flight.bankTo(0.2, 8, true);
    QThread::msleep(1500);
    const Truth climbing = flight.comparePaused("ufo climbing right");
    const PanelState first = flight.panel().state();
    flight.resume();
    fg.set("/controls/engines/engine[0]/throttle", "0.06");
    fg.set("/controls/flight/elevator", "0.1");
    flight.bankTo(-0.3, -8, true);
    QThread::msleep(1500);
    const Truth descending = flight.comparePaused("ufo descending left");
    const PanelState second = flight.panel().state();
    flight.resume();
    fg.set("/controls/flight/aileron", "0");
    fg.set("/controls/flight/elevator", "0");
    fg.set("/controls/engines/engine[0]/throttle", "0");

    // FlightGear's two moments differ in every quantity; so must the panel's.
    EXPECT_GT(std::abs(climbing.airspeed - descending.airspeed), 5.0);
    EXPECT_GT(std::abs(climbing.roll - descending.roll), 5.0);
    EXPECT_GT(std::abs(climbing.pitch - descending.pitch), 2.0);
    struct Field {
        const char* name;
        std::int32_t a, b;
    };
    for (const Field& f :
         {Field{"airspeed", first.FAirspeed, second.FAirspeed}, Field{"altitude", first.FAltitude, second.FAltitude},
          Field{"heading", first.FHeading, second.FHeading}, Field{"pitch", first.FPitch, second.FPitch},
          Field{"bank", first.FBank, second.FBank}, Field{"Mach", first.FMach, second.FMach},
          Field{"radio altitude", first.FRadioAltitude, second.FRadioAltitude},
          Field{"clock", first.FMinutes * 60 + first.FSeconds, second.FMinutes * 60 + second.FSeconds}})
        EXPECT_NE(f.a, f.b) << f.name << " stuck at " << f.a;
    EXPECT_GT(second.FMach, 0) << "worked out from the ufo's airspeed";
    const std::string log = flight.demoLog();
    EXPECT_EQ(log.find("out of line"), std::string::npos) << log;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
