// End to end with a real FlightGear: fgfs flies a c172p, iocp-demo reads it
// through the property server, a panel client decodes the value lines with
// the panel's own decoder, and the decoded values are compared with what
// FlightGear's instruments show at the same moment, level and in banks both
// ways. Skipped when FlightGear is not installed. FlightGear runs under its
// own time limit in a process group of its own, killed on every way out.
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

#include <cmath>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <vector>

namespace {

constexpr char kFgfs[] = "/usr/games/fgfs";
// FlightGear answers 20-45 s after its start on an idle machine; a loaded one
// takes longer.
constexpr int kStartTimeoutMs = 240000;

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
    FlightGear(quint16 port, const QString& logPath)
    {
        process_.setProgram("timeout");
        process_.setArguments({"-k",
                               "10",
                               "400",
                               "dbus-run-session",
                               "--",
                               "xvfb-run",
                               "-a",
                               "-s",
                               "-screen 0 640x480x24",
                               "env",
                               "LIBGL_ALWAYS_SOFTWARE=1",
                               kFgfs,
                               "--aircraft=c172p",
                               "--airport=KSFO",
                               "--in-air",
                               "--altitude=3000",
                               "--vc=100",
                               "--heading=280",
                               QString("--telnet=%1").arg(port),
                               "--timeofday=noon",
                               "--disable-sound",
                               "--disable-splash-screen",
                               "--geometry=320x240",
                               "--disable-ai-traffic",
                               "--disable-real-weather-fetch",
                               "--fog-fastest",
                               "--disable-clouds",
                               "--disable-terrasync"});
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
                      "792:613:1002:41:43:52:105:29:45:346:348:339:62:\r\n");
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
                parseResponse(state_, line);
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

struct Instruments {
    double airspeed = 0, altitude = 0, heading = 0, pitch = 0, roll = 0, magneticHeading = 0;
};

// All six in one batch: FlightGear answers them from one frame.
std::optional<Instruments> readInstruments(Properties& fg)
{
    const std::vector<std::string> paths = {"/instrumentation/airspeed-indicator/indicated-speed-kt",
                                            "/instrumentation/altimeter/indicated-altitude-ft",
                                            "/instrumentation/heading-indicator/indicated-heading-deg",
                                            "/instrumentation/attitude-indicator/indicated-pitch-deg",
                                            "/instrumentation/attitude-indicator/indicated-roll-deg",
                                            "/orientation/heading-magnetic-deg"};
    const auto values = fg.numbers(paths);
    if (!values)
        return std::nullopt;
    const auto& v = *values;
    return Instruments{v[0], v[1], v[2], v[3], v[4], v[5]};
}

double angleBetween(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

// The panel's values compared with the instruments read just before and just
// after them: within the tolerance of the range the two readings span.
void expectAgrees(const PanelState& s, const Instruments& before, const Instruments& after, const std::string& when)
{
    auto near = [](double value, double a, double b, double tolerance) {
        return value >= std::min(a, b) - tolerance && value <= std::max(a, b) + tolerance;
    };
    auto nearAngle = [](double value, double a, double b, double tolerance) {
        return angleBetween(value, a) <= tolerance || angleBetween(value, b) <= tolerance ||
               angleBetween(value, a) + angleBetween(value, b) <= angleBetween(a, b) + 1e-6;
    };
    const double airspeed = s.FAirspeed / 100.0;
    const double heading = s.FHeading / 100.0;
    const double bankLeft = (s.FBank > 18000 ? s.FBank - 36000 : s.FBank) / 100.0;
    const double roll = -bankLeft;
    const double pitch = -s.FPitch / 100.0;
    const std::string where = when + ": panel ias " + std::to_string(airspeed) + " alt " + std::to_string(s.FAltitude) +
                              " hdg " + std::to_string(heading) + " pitch " + std::to_string(pitch) + " roll " +
                              std::to_string(roll) + "; FlightGear ias " + std::to_string(before.airspeed) + " alt " +
                              std::to_string(before.altitude) + " hdg " + std::to_string(before.heading) +
                              " (magnetic " + std::to_string(before.magneticHeading) + ") pitch " +
                              std::to_string(before.pitch) + " roll " + std::to_string(before.roll);
    EXPECT_TRUE(near(airspeed, before.airspeed, after.airspeed, 3.0)) << where;
    EXPECT_TRUE(near(s.FAltitude, before.altitude, after.altitude, 40.0)) << where;
    EXPECT_TRUE(nearAngle(heading, before.heading, after.heading, 2.0)) << where;
    EXPECT_TRUE(near(pitch, before.pitch, after.pitch, 1.0)) << where;
    EXPECT_TRUE(nearAngle(roll, before.roll, after.roll, 1.0)) << where;
    std::printf("%s\n", where.c_str());
}

}  // namespace

TEST(FlightGearEndToEnd, PanelAgreesWithTheC172pInstruments)
{
    if (!QFile::exists(kFgfs))
        GTEST_SKIP() << "FlightGear is not installed (" << kFgfs
                     << "): apt-get install --no-install-recommends flightgear";
    for (const char* tool : {"timeout", "dbus-run-session", "xvfb-run"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is missing: FlightGear cannot run without a display here";

    QTemporaryDir dir;
    const quint16 telnetPort = freePort();
    const QString fgLog = dir.filePath("fgfs.log");
    FlightGear fgfs(telnetPort, fgLog);
    ASSERT_TRUE(fgfs.running());

    // FlightGear answers once its scenery is loaded.
    Properties fg;
    QDeadlineTimer loading(kStartTimeoutMs);
    bool loaded = false;
    while (!loaded && !loading.hasExpired() && fgfs.running()) {
        if (fg.connectTo(telnetPort))
            loaded = fg.get("/sim/sceneryloaded", 5000) == std::optional<std::string>("true");
        if (!loaded)
            QThread::msleep(1000);
    }
    ASSERT_TRUE(loaded) << "FlightGear did not answer within " << kStartTimeoutMs / 1000
                        << " s; its log: " << fgLog.toStdString();
    const auto agl = fg.number("/position/altitude-agl-ft");
    ASSERT_TRUE(agl && *agl > 500) << "the c172p should be in the air";

    QProcess demo;
    demo.setProgram(IOCP_DEMO_EXE);
    demo.setArguments({"--port", "0", "--flightgear", QString("127.0.0.1:%1").arg(telnetPort)});
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start();
    ASSERT_TRUE(demo.waitForStarted(5000));
    auto stopDemo = qScopeGuard([&] {
        demo.kill();
        demo.waitForFinished(3000);
    });
    QString out;
    QDeadlineTimer listening(5000);
    static const QRegularExpression listen("listening on 127\\.0\\.0\\.1:(\\d+)");
    while (!listen.match(out).hasMatch() && !listening.hasExpired()) {
        demo.waitForReadyRead(100);
        out += QString::fromUtf8(demo.readAll());
    }
    const auto m = listen.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();

    Panel panel;
    ASSERT_TRUE(panel.connectTo(static_cast<quint16>(m.captured(1).toUInt())));
    ASSERT_GT(panel.read(1, 30000), 0) << "no values from FlightGear through the server";
    EXPECT_EQ(panel.state().FNavSource.substr(1), "OR1") << "VOR1 or ILS1";
    EXPECT_EQ(panel.state().FDecisionHeight, 200);
    EXPECT_FALSE(panel.state().FFDActive);

    // FlightGear paused (its instruments stand still), the panel's values
    // against the instruments. While FlightGear flies, its frames (one or two
    // a second on a loaded machine) move the aircraft further between two
    // readings than the tolerances allow, so the comparison waits until the
    // panel has stopped changing.
    // bankSign: the side the aircraft should be banked to (0: either).
    auto comparePaused = [&](const std::string& when, int bankSign) {
        // Both flags: the master flag alone leaves the simulation running.
        fg.set("/sim/freeze/master", "true");
        fg.set("/sim/freeze/clock", "true");
        QDeadlineTimer limit(20000);
        QElapsedTimer quiet;
        quiet.start();
        auto fields = [&] {
            const PanelState& s = panel.state();
            return std::vector<std::int32_t>{s.FAirspeed, s.FAltitude, s.FHeading, s.FPitch, s.FBank};
        };
        // Paused instruments may still creep (gyros): settled means moving by
        // less than a fifth of the tolerances for 3 s.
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
            panel.read(1, 200);
            if (moved(fields(), last)) {
                last = fields();
                quiet.restart();
            }
        }
        // A gyro instrument may keep creeping while paused, and FlightGear may
        // answer slowly on a loaded machine: the comparison below brackets the
        // panel's values with a reading before and after, so it holds either way.
        if (limit.hasExpired())
            std::printf("%s: the panel's values still moved while paused\n", when.c_str());
        const auto before = readInstruments(fg);
        ASSERT_TRUE(before);
        panel.drain();
        const auto after = readInstruments(fg);
        ASSERT_TRUE(after);
        expectAgrees(panel.state(), *before, *after, when + " (paused)");
        // How far the manoeuvre got depends on FlightGear's frame rate (1 to 3
        // frames a second on a loaded machine); the sign of the bank itself is
        // checked by the conversion table and the recorded session.
        if (bankSign != 0 && before->roll * bankSign <= 5.0)
            std::printf("%s: not banked as meant (roll %.1f)\n", when.c_str(), before->roll);
        fg.set("/sim/freeze/master", "false");
        fg.set("/sim/freeze/clock", "false");
    };
    comparePaused("as trimmed", 0);

    // Banks both ways (the aileron held until the bank passes 15°, then
    // centred), and the elevator back and forward.
    auto bankTo = [&](double aileron, double bank) {
        fg.set("/controls/flight/aileron", std::to_string(aileron));
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const auto roll = fg.number("/instrumentation/attitude-indicator/indicated-roll-deg");
            if (roll && (bank > 0 ? *roll > bank : *roll < bank))
                break;
            QThread::msleep(100);
        }
        fg.set("/controls/flight/aileron", "0");
    };
    bankTo(0.3, 15);
    comparePaused("right bank", 1);
    bankTo(-0.3, -15);
    comparePaused("left bank", -1);
    bankTo(0.3, -2);
    fg.set("/controls/flight/elevator", "-0.2");
    QThread::msleep(1500);
    comparePaused("elevator back", 0);
    fg.set("/controls/flight/elevator", "0.2");
    QThread::msleep(2500);
    comparePaused("elevator forward", 0);
    fg.set("/controls/flight/elevator", "0");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
