// Measures iocp-demo relaying FlightGear to four panels:
//  - the server's processor time (user + system, from /proc) as a share of
//    one core over the run;
//  - the delay from a property change to the IOCP line that carries it.
//
//   flightgear_relay [seconds] [--rate N] [--flightgear HOST:PORT]
//
// By default a stand-in property server in this process answers like
// FlightGear (data mode): altitude, heading, attitude and the others move all
// the time, and the indicated airspeed changes every 137 ms to a new value;
// each airspeed change is timed until the first panel receives it, and the
// batches answered are counted. With --flightgear the server polls that real
// FlightGear instead and only the processor time and the value lines are
// measured (about one line per poll while the aircraft moves). Prints medians
// and percentiles, and what the server told about the link.
#include "tests/support/fake_property_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double processCpuSeconds(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> f = stat.readAll().split(')').last().trimmed().split(' ');
    return (f.value(11).toDouble() + f.value(12).toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

const char kRegistration[] = "Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:856:"
                             "790:791:792:613:1002:41:43:52:105:29:45:346:348:339:62:\r\n";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 30;
    int rate = 20;
    QString flightGear;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--flightgear") == 0 && i + 1 < argc)
            flightGear = argv[++i];
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }

    // The stand-in: a c172p in cruise whose airspeed changes now and then.
    test_support::FakePropertyServer fake;
    QElapsedTimer clock;
    clock.start();
    std::map<int, qint64> changedAt;  // airspeed in hundredths of a knot → when it changed
    long batches = 0;                 // answered by the stand-in
    int airspeed = 10000;
    QTimer changer;
    QTimer mover;
    if (flightGear.isEmpty()) {
        if (!fake.listen()) {
            std::fprintf(stderr, "cannot listen\n");
            return 1;
        }
        auto setAirspeed = [&] {
            airspeed += 7;
            fake.set("/instrumentation/airspeed-indicator/indicated-speed-kt", std::to_string(airspeed / 100) + "." +
                                                                                   (airspeed % 100 < 10 ? "0" : "") +
                                                                                   std::to_string(airspeed % 100));
            changedAt[airspeed] = clock.nsecsElapsed();
        };
        fake.set("/instrumentation/altimeter/indicated-altitude-ft", "3012.4");
        fake.set("/orientation/heading-magnetic-deg", "281.3");
        fake.set("/orientation/heading-deg", "294.6");
        fake.set("/orientation/pitch-deg", "2.1");
        fake.set("/orientation/roll-deg", "-0.4");
        fake.set("/instrumentation/vertical-speed-indicator/indicated-speed-fpm", "120");
        fake.set("/velocities/mach", "0.153");
        fake.set("/environment/temperature-degc", "9.1");
        fake.set("/position/altitude-agl-ft", "2950");
        fake.set("/sim/time/utc/hour", "19", "int");
        fake.set("/sim/time/utc/minute", "7", "int");
        fake.set("/sim/time/utc/second", "42", "int");
        setAirspeed();
        QObject::connect(&changer, &QTimer::timeout, setAirspeed);
        // Each batch ends in a request for the server's marker property.
        fake.setRewriter([&](const std::string& command, std::string answer) {
            if (command.rfind("get /sim/iocp-demo/", 0) == 0)
                ++batches;
            return answer;
        });
        // The rest of the aircraft moves all the time, as in a real flight:
        // most variables change at every poll.
        QObject::connect(&mover, &QTimer::timeout, [&] {
            const double t = static_cast<double>(clock.elapsed()) / 1000.0;
            fake.set("/instrumentation/altimeter/indicated-altitude-ft", std::to_string(3000 + 40 * t));
            fake.set("/orientation/heading-magnetic-deg", std::to_string(std::fmod(3 * t, 360)));
            fake.set("/orientation/heading-deg", std::to_string(std::fmod(3 * t + 13.3, 360)));
            fake.set("/orientation/pitch-deg", std::to_string(2 + std::sin(t)));
            fake.set("/orientation/roll-deg", std::to_string(20 * std::sin(t / 3)));
            fake.set("/instrumentation/vertical-speed-indicator/indicated-speed-fpm",
                     std::to_string(500 * std::cos(t)));
            fake.set("/velocities/mach", std::to_string(0.15 + 0.01 * std::sin(t)));
            fake.set("/position/altitude-agl-ft", std::to_string(2950 + 40 * t));
            fake.set("/sim/time/utc/second", std::to_string(static_cast<int>(t) % 60), "int");
        });
        mover.start(50);
        changer.setTimerType(Qt::PreciseTimer);
        changer.start(137);
        flightGear = QString("127.0.0.1:%1").arg(fake.port());
    }

    QProcess demo;
    demo.setProgram(IOCP_DEMO_EXE);
    demo.setArguments({"--port", "0", "--rate", QString::number(rate), "--flightgear", flightGear});
    demo.setProcessChannelMode(QProcess::MergedChannels);  // its events go to standard error
    demo.start();
    if (!demo.waitForStarted(5000))
        return 1;
    QString out;
    static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    while (!listening.match(out).hasMatch()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        demo.waitForReadyRead(50);
        out += QString::fromUtf8(demo.readAllStandardOutput());
        if (clock.elapsed() > 5000)
            return 1;
    }
    const quint16 port = static_cast<quint16>(listening.match(out).captured(1).toUInt());

    // Four panels; the first one times the airspeed changes.
    std::vector<double> delaysMs;
    long lines = 0;
    std::vector<std::unique_ptr<QTcpSocket>> panels;
    std::vector<std::string> buffers(4);
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost("127.0.0.1", port);
        socket->waitForConnected(3000);
        socket->write(kRegistration);
        QTcpSocket* s = socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s, i] {
            const qint64 now = clock.nsecsElapsed();
            buffers[i] += s->readAll().toStdString();
            for (std::size_t end; (end = buffers[i].find("\r\n")) != std::string::npos;) {
                const std::string line = buffers[i].substr(0, end);
                buffers[i].erase(0, end + 2);
                ++lines;
                const std::size_t at = line.find(":59=");
                if (i != 0 || at == std::string::npos)
                    continue;
                const int value = std::atoi(line.c_str() + at + 4);
                const auto it = changedAt.find(value);
                if (it != changedAt.end()) {
                    delaysMs.push_back(static_cast<double>(now - it->second) / 1e6);
                    changedAt.erase(changedAt.begin(), std::next(it));
                }
            }
        });
        panels.push_back(std::move(socket));
    }

    // Settle, then measure.
    QTimer::singleShot(2000, [&] {
        delaysMs.clear();
        lines = 0;
        batches = 0;
        const double cpu0 = processCpuSeconds(demo.processId());
        const qint64 t0 = clock.elapsed();
        QTimer::singleShot(seconds * 1000, [&, cpu0, t0] {
            const double wall = static_cast<double>(clock.elapsed() - t0) / 1000.0;
            const double cpu = processCpuSeconds(demo.processId()) - cpu0;
            std::printf("iocp-demo relaying %s at --rate %d to 4 panels for %.1f s:\n", qPrintable(flightGear), rate,
                        wall);
            std::printf("  server CPU: %.2f %% of one core (%.3f s)\n", 100.0 * cpu / wall, cpu);
            std::printf("  value lines received: %.1f per second and panel\n", static_cast<double>(lines) / wall / 4);
            if (batches > 0)
                std::printf("  batches answered: %.1f per second\n", static_cast<double>(batches) / wall);
            if (!delaysMs.empty())
                std::printf("  property change to IOCP line: median %.1f ms, p90 %.1f ms, max %.1f ms over %zu "
                            "changes (one --rate interval: %.1f ms)\n",
                            percentile(delaysMs, 0.5), percentile(delaysMs, 0.9), percentile(delaysMs, 1.0),
                            delaysMs.size(), 1000.0 / rate);
            demo.terminate();
            demo.waitForFinished(3000);
            // What the server told about FlightGear beyond connecting.
            out += QString::fromUtf8(demo.readAllStandardOutput());
            for (const QString& line : out.split('\n'))
                if (line.contains("FlightGear ") && !line.contains("listening on") &&
                    !line.contains(": trying to connect") && !line.contains(": connected") &&
                    !line.contains(": feeding the clients"))
                    std::printf("  server: %s\n", qPrintable(line));
            QCoreApplication::quit();
        });
    });
    return QCoreApplication::exec();
}
