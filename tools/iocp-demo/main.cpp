// iocp-demo: a small IOCP server that flies a scripted flight (or replays a
// value script) for the panel, so the panel can be tried without a simulator.
#include "common/event_log.h"
#include "iocp/variables.h"
#include "tools/iocp-demo/dimmer.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/flightgear_source.h"
#include "tools/iocp-demo/script.h"
#include "tools/iocp-demo/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// One time-stamped line per event on standard error, as the panel does.
void logLine(const std::string& line) { logEvent(line); }

[[noreturn]] void usageError(const QString& message)
{
    std::fprintf(stderr, "iocp-demo: %s\n", qPrintable(message));
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("iocp-demo");
    setEventLogProgram("iocp-demo");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A small IOCP server for trying the panel without a simulator: it flies a scripted flight\n"
        "(take-off, climb, turn, ILS approach and landing, about 7 minutes, looping) and sends the\n"
        "variables each client registers, changed values only.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "TCP port to listen on (default 8090; 0 picks a free one).", "port",
                                        "8090");
    const QCommandLineOption bindOption("bind", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
    const QCommandLineOption rateOption("rate", "Value lines per second and client, 1 to 1000 (default 20).", "lines",
                                        "20");
    const QCommandLineOption scriptOption(
        "script", "Replay the value steps of this file instead of the built-in flight (format in README.md).", "file");
    const QCommandLineOption flightGearOption(
        "flightgear",
        "Take the values from a running FlightGear's property server (fgfs --telnet=PORT), polled at --rate.",
        "host:port");
    const QCommandLineOption decisionHeightOption(
        "decision-height", "With --flightgear: the decision height in feet, 0 to 10000 (default 200).", "feet", "200");
    const QCommandLineOption recordOption(
        "record", "With --flightgear: write the FlightGear properties read to this file (format in README.md).",
        "file");
    const QCommandLineOption dimmerVariableOption(
        "dimmer-variable",
        "Serve the instrument lights' dimmer (0 to 100 %) on this variable, 0 to 2147483647 and none of the "
        "instruments' own: at a fixed level (--dimmer-level) with the built-in flight or a script, with "
        "--flightgear the aircraft's /controls/lighting/instruments-norm x 100 (missing: 100).",
        "number");
    const QCommandLineOption dimmerLevelOption(
        "dimmer-level", "With --dimmer-variable, not --flightgear: the level served, 0 to 100 (default 100).",
        "percent", "100");
    parser.addOptions({portOption, bindOption, rateOption, scriptOption, flightGearOption, decisionHeightOption,
                       recordOption, dimmerVariableOption, dimmerLevelOption});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        usageError("unexpected argument " + parser.positionalArguments().front());

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        usageError("--port wants a number from 0 to 65535");
    const int rate = parser.value(rateOption).toInt(&ok);
    if (!ok || rate < 1 || rate > 1000)
        usageError("--rate wants a number from 1 to 1000");
    QHostAddress address;
    const QString bind = parser.value(bindOption);
    if (bind == "localhost")
        address = QHostAddress::LocalHost;
    else if (!address.setAddress(bind))
        usageError("--bind wants an IP address, not " + bind);

    // The dimmer: a variable of its own, not one the instruments read.
    int dimmerVariable = -1;
    int dimmerLevel = 100;
    if (parser.isSet(dimmerVariableOption)) {
        const qlonglong n = parser.value(dimmerVariableOption).toLongLong(&ok);
        if (!ok || n < 0 || n > 2147483647)
            usageError("--dimmer-variable wants a variable number from 0 to 2147483647");
        dimmerVariable = static_cast<int>(n);
        if (std::find(iocpvar::kAllVariables.begin(), iocpvar::kAllVariables.end(), dimmerVariable) !=
            iocpvar::kAllVariables.end())
            usageError("--dimmer-variable " + QString::number(n) + " is one of the instruments' variables");
    }
    if (parser.isSet(dimmerLevelOption)) {
        if (dimmerVariable < 0 || parser.isSet(flightGearOption))
            usageError("--dimmer-level goes with --dimmer-variable, without --flightgear");
        dimmerLevel = parser.value(dimmerLevelOption).toInt(&ok);
        if (!ok || dimmerLevel < 0 || dimmerLevel > 100)
            usageError("--dimmer-level wants a number from 0 to 100");
    }

    std::unique_ptr<demo::ValueSource> source;
    demo::FlightGearSource* flightGear = nullptr;
    QString description;
    if (parser.isSet(flightGearOption) && parser.isSet(scriptOption))
        usageError("--flightgear and --script exclude each other");
    if (!parser.isSet(flightGearOption) && (parser.isSet(recordOption) || parser.isSet(decisionHeightOption)))
        usageError("--record and --decision-height go with --flightgear");
    if (parser.isSet(flightGearOption)) {
        const QString target = parser.value(flightGearOption);
        const qsizetype colon = target.lastIndexOf(':');
        const uint fgPort = colon > 0 ? target.mid(colon + 1).toUInt(&ok) : 0;
        if (colon <= 0 || !ok || fgPort < 1 || fgPort > 65535)
            usageError("--flightgear wants HOST:PORT, for example 127.0.0.1:5401");
        const int decisionHeight = parser.value(decisionHeightOption).toInt(&ok);
        if (!ok || decisionHeight < 0 || decisionHeight > 10000)
            usageError("--decision-height wants a number of feet from 0 to 10000");
        demo::FlightGearSource::Options options;
        options.host = target.left(colon);
        if (options.host.startsWith('[') && options.host.endsWith(']'))
            options.host = options.host.mid(1, options.host.size() - 2);
        options.port = static_cast<quint16>(fgPort);
        options.pollsPerSecond = rate;
        options.settings.decisionHeightFt = decisionHeight;
        options.settings.dimmerVariable = dimmerVariable;
        options.recordPath = parser.value(recordOption).toStdString();
        if (!options.recordPath.empty() && !std::ofstream(options.recordPath, std::ios::app))
            usageError("cannot write " + parser.value(recordOption));
        auto fg = std::make_unique<demo::FlightGearSource>(options, logLine);
        flightGear = fg.get();
        description = "FlightGear at " + target;
        source = std::move(fg);
    } else if (parser.isSet(scriptOption)) {
        const QString path = parser.value(scriptOption);
        try {
            auto script = std::make_unique<demo::Script>(demo::Script::load(path.toStdString()));
            description = QString("script %1, %2 steps").arg(path).arg(script->steps().size());
            source = std::move(script);
        } catch (const demo::ScriptError& e) {
            if (e.line() > 0)
                std::fprintf(stderr, "iocp-demo: %s: %s\n", qPrintable(path), e.what());
            else
                std::fprintf(stderr, "iocp-demo: %s\n", e.what());
            return 2;
        }
    } else {
        auto flight = std::make_unique<demo::FlightSource>();
        const int period = static_cast<int>(flight->flight().timeline().period);
        description = QString("built-in flight, loop %1:%2").arg(period / 60).arg(period % 60, 2, 10, QChar('0'));
        source = std::move(flight);
    }

    std::unique_ptr<demo::ValueSource> dimmed;
    if (dimmerVariable >= 0) {
        if (flightGear) {
            description += QString(", dimmer on variable %1 from the aircraft").arg(dimmerVariable);
        } else {
            dimmed = std::make_unique<demo::FixedDimmer>(*source, dimmerVariable, dimmerLevel);
            description += QString(", dimmer on variable %1 at %2 %").arg(dimmerVariable).arg(dimmerLevel);
        }
    }

    // Ctrl+C and SIGTERM end the sessions cleanly through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("iocp-demo: socketpair");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    demo::DemoServer server(dimmed ? *dimmed : *source, rate, logLine);
    if (!server.listen(address, static_cast<quint16>(port))) {
        std::fprintf(stderr, "iocp-demo: cannot listen on %s:%u: %s\n", qPrintable(address.toString()), port,
                     qPrintable(server.errorString()));
        return 1;
    }
    logLine(QString("listening on %1:%2 (%3, %4 lines per second)")
                .arg(address.toString())
                .arg(server.port())
                .arg(description)
                .arg(rate)
                .toStdString());

    if (flightGear) {
        // Each poll's values go out as soon as they are in.
        QObject::connect(flightGear, &demo::FlightGearSource::valuesUpdated, &server,
                         &demo::DemoServer::sendChangesNow);
        if (!flightGear->start()) {
            std::fprintf(stderr, "iocp-demo: %s\n", qPrintable(flightGear->errorString()));
            return 1;
        }
    }

    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    bool stopping = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], buf, sizeof buf);
        if (stopping) {
            QCoreApplication::quit();  // a second signal does not wait for the clients
            return;
        }
        stopping = true;
        logLine("stopping");
        server.shutdown();
    });
    QObject::connect(&server, &demo::DemoServer::stopped, &app, &QCoreApplication::quit);

    const int rc = QCoreApplication::exec();
    logLine("stopped");
    return rc;
}
