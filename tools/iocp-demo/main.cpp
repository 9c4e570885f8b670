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

// Index 0 is the end the event loop reads, index 1 the end the signal handler writes. It is global
// because a signal handler gets no context of its own, and both ends hold -1 until
// catchStopSignals fills them.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The handler may run between a failed call and the interrupted code's look at errno, and the
    // write below may change it, so the old value is put back at the end.
    const int saved = errno;
    const char byte = 1;
    // write() is one of the few calls allowed inside a signal handler; logging or calling Qt here
    // is not. The byte's value carries no meaning, its arrival is the message.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// One time-stamped line per event on standard error, as the panel does.
void logLine(const std::string& line) { logEvent(line); }

// Ends with status 2, as an unreadable script does; failures while starting up return 1 from main.
// Since it never returns, the checks that call it need no else branch: the code after them may
// rely on the value being good.
[[noreturn]] void usageError(const QString& message)
{
    std::fprintf(stderr, "iocp-demo: %s\n", qPrintable(message));
    std::exit(2);
}

// The command line's options, as --help shows them.
struct CommandLine {
    // The members below are initialised before the constructor's body runs, so addOptions gets
    // them complete. Defaults are texts that pass through the same conversions and range checks as
    // typed values, while isSet() stays false for them; that is how later checks tell a default
    // from an explicit option.
    QCommandLineParser parser;
    const QCommandLineOption port{"port", "TCP port to listen on (default 8090; 0 picks a free one).", "port", "8090"};
    const QCommandLineOption bind{"bind", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1"};
    const QCommandLineOption rate{"rate", "Value lines per second and client, 1 to 1000 (default 20).", "lines", "20"};
    const QCommandLineOption script{
        "script", "Replay the value steps of this file instead of the built-in flight (format in README.md).", "file"};
    const QCommandLineOption flightGear{
        "flightgear",
        "Take the values from a running FlightGear's property server (fgfs --telnet=PORT), polled at --rate.",
        "host:port"};
    const QCommandLineOption decisionHeight{
        "decision-height", "With --flightgear: the decision height in feet, 0 to 10000 (default 200).", "feet", "200"};
    const QCommandLineOption record{
        "record", "With --flightgear: write the FlightGear properties read to this file (format in README.md).",
        "file"};
    const QCommandLineOption dimmerVariable{
        "dimmer-variable",
        "Serve the instrument lights' dimmer (0 to 100 %) on this variable, 0 to 2147483647 and none of the "
        "instruments' own: at a fixed level (--dimmer-level) with the built-in flight or a script, with "
        "--flightgear the aircraft's /controls/lighting/instruments-norm x 100 (missing: 100).",
        "number"};
    const QCommandLineOption dimmerLevel{
        "dimmer-level", "With --dimmer-variable, not --flightgear: the level served, 0 to 100 (default 100).",
        "percent", "100"};
    const QCommandLineOption dimmerAlternate{
        "dimmer-alternate",
        "With --dimmer-variable, not --flightgear: the level served alternates between --dimmer-level and this "
        "one, 0 to 100, every 100 ms, as a potentiometer that flickers.",
        "percent"};

    // Reads the arguments; --help, and an option that does not exist, end the program.
    explicit CommandLine(const QCoreApplication& app)
    {
        parser.setApplicationDescription(
            "A small IOCP server for trying the panel without a simulator: it flies a scripted flight\n"
            "(take-off, climb, turn, ILS approach and landing, about 7 minutes, looping) and sends the\n"
            "variables each client registers, changed values only.");
        parser.addHelpOption();
        parser.addOptions({port, bind, rate, script, flightGear, decisionHeight, record, dimmerVariable, dimmerLevel,
                           dimmerAlternate});
        // process() prints the message and exits by itself for --help and unknown options, so what
        // follows sees only known options. Their values are still unchecked text.
        parser.process(app);
        if (!parser.positionalArguments().isEmpty())
            usageError("unexpected argument " + parser.positionalArguments().front());
    }
};

// Where the server listens and how often it sends.
struct Listening {
    QHostAddress address;
    uint port = 0;
    int rate = 0;
};

// Each conversion overwrites ok, so it has to be tested before the next one. The port stays a uint
// until it is known to be at most 65535: cut to 16 bits first, 65536 would turn into 0 and pass as
// "pick a free one".
Listening listeningOptions(const CommandLine& c)
{
    Listening l;
    bool ok = false;
    l.port = c.parser.value(c.port).toUInt(&ok);
    if (!ok || l.port > 65535)
        usageError("--port wants a number from 0 to 65535");
    l.rate = c.parser.value(c.rate).toInt(&ok);
    if (!ok || l.rate < 1 || l.rate > 1000)
        usageError("--rate wants a number from 1 to 1000");
    // setAddress() reads numeric addresses only and looks up no names, so "localhost" is
    // translated by hand, to the IPv4 loopback address.
    const QString bind = c.parser.value(c.bind);
    if (bind == "localhost")
        l.address = QHostAddress::LocalHost;
    else if (!l.address.setAddress(bind))
        usageError("--bind wants an IP address, not " + bind);
    return l;
}

// The dimmer: a variable of its own, not one the instruments read; none: -1.
// alternate: the other level of a flickering knob; none: -1.
struct Dimmer {
    int variable = -1;
    int level = 100;
    int alternate = -1;
};

// How often a flickering knob changes: ten times a second.
constexpr std::int64_t kFlickerPeriodMs = 100;

// The variable is handled first because the two level options are accepted only once a variable is
// known. Negative numbers are refused, which leaves -1 free to mean "no dimmer".
Dimmer dimmerOptions(const CommandLine& c)
{
    Dimmer d;
    bool ok = false;
    if (c.parser.isSet(c.dimmerVariable)) {
        const qlonglong n = c.parser.value(c.dimmerVariable).toLongLong(&ok);
        if (!ok || n < 0 || n > 2147483647)
            usageError("--dimmer-variable wants a variable number from 0 to 2147483647");
        d.variable = static_cast<int>(n);
        // A number the instruments already read is refused, as the dimmer's level would then
        // compete with the instrument's own value on the same variable.
        if (std::find(iocpvar::kAllVariables.begin(), iocpvar::kAllVariables.end(), d.variable) !=
            iocpvar::kAllVariables.end())
            usageError("--dimmer-variable " + QString::number(n) + " is one of the instruments' variables");
    }
    if (c.parser.isSet(c.dimmerLevel)) {
        if (d.variable < 0 || c.parser.isSet(c.flightGear))
            usageError("--dimmer-level goes with --dimmer-variable, without --flightgear");
        d.level = c.parser.value(c.dimmerLevel).toInt(&ok);
        if (!ok || d.level < 0 || d.level > 100)
            usageError("--dimmer-level wants a number from 0 to 100");
    }
    if (c.parser.isSet(c.dimmerAlternate)) {
        if (d.variable < 0 || c.parser.isSet(c.flightGear))
            usageError("--dimmer-alternate goes with --dimmer-variable, without --flightgear");
        // 0 is a valid level, so an absent alternate is marked by -1 and withDimmer tests for >=
        // 0, not for nonzero.
        d.alternate = c.parser.value(c.dimmerAlternate).toInt(&ok);
        if (!ok || d.alternate < 0 || d.alternate > 100)
            usageError("--dimmer-alternate wants a number from 0 to 100");
    }
    return d;
}

// Where the values come from, and the words the start-up line says it with.
struct Source {
    // Owns the source. The flightGear pointer below refers to the same heap object, so it stays
    // valid when a Source is moved, but not beyond the life of values; it is null for a script or
    // the built-in flight.
    std::unique_ptr<demo::ValueSource> values;
    demo::FlightGearSource* flightGear = nullptr;  // values, when it is FlightGear
    QString description;
};

Source flightGearSource(const CommandLine& c, int rate, int dimmerVariable)
{
    bool ok = false;
    const QString target = c.parser.value(c.flightGear);
    // The last colon separates the port, so an IPv6 host may hold colons itself: "[::1]:5401"
    // splits at index 5 into "[::1]" and 5401, and the brackets are taken off below to leave
    // "::1". A missing colon gives -1 and a leading one 0, an empty host; both are refused.
    const qsizetype colon = target.lastIndexOf(':');
    const uint fgPort = colon > 0 ? target.mid(colon + 1).toUInt(&ok) : 0;
    if (colon <= 0 || !ok || fgPort < 1 || fgPort > 65535)
        usageError("--flightgear wants HOST:PORT, for example 127.0.0.1:5401");
    const int decisionHeight = c.parser.value(c.decisionHeight).toInt(&ok);
    if (!ok || decisionHeight < 0 || decisionHeight > 10000)
        usageError("--decision-height wants a number of feet from 0 to 10000");
    demo::FlightGearSource::Options options;
    options.host = target.left(colon);
    if (options.host.startsWith('[') && options.host.endsWith(']'))
        options.host = options.host.mid(1, options.host.size() - 2);
    options.port = static_cast<quint16>(fgPort);
    // One option sets both rates: the default of 20 also makes FlightGear be polled every 50 ms.
    options.pollsPerSecond = rate;
    options.settings.decisionHeightFt = decisionHeight;
    options.settings.dimmerVariable = dimmerVariable;
    options.recordPath = c.parser.value(c.record).toStdString();
    // Tries the file before the server listens. Append mode creates a missing file but leaves
    // existing content alone; only start() truncates it, so an old recording survives if listening
    // fails.
    if (!options.recordPath.empty() && !std::ofstream(options.recordPath, std::ios::app))
        usageError("cannot write " + c.parser.value(c.record));
    auto fg = std::make_unique<demo::FlightGearSource>(options, logLine);
    Source s;
    // The plain pointer is taken before the move below, which leaves fg null.
    s.flightGear = fg.get();
    s.description = "FlightGear at " + target;
    s.values = std::move(fg);
    return s;
}

// A script that cannot be read ends the program with its message.
Source scriptSource(const CommandLine& c)
{
    const QString path = c.parser.value(c.script);
    try {
        auto script = std::make_unique<demo::Script>(demo::Script::load(path.toStdString()));
        Source s;
        // The step count has to be read before script is moved into the result.
        s.description = QString("script %1, %2 steps").arg(path).arg(script->steps().size());
        s.values = std::move(script);
        return s;
    } catch (const demo::ScriptError& e) {
        // Only an error tied to a line of the script gets the path put in front; otherwise the
        // message is printed as it is.
        if (e.line() > 0)
            std::fprintf(stderr, "iocp-demo: %s: %s\n", qPrintable(path), e.what());
        else
            std::fprintf(stderr, "iocp-demo: %s\n", e.what());
        std::exit(2);
    }
}

Source builtInFlight()
{
    auto flight = std::make_unique<demo::FlightSource>();
    // Whole seconds, shown as minutes and padded seconds: 425 would read "7:05".
    const int period = static_cast<int>(flight->flight().timeline().period);
    Source s;
    s.description = QString("built-in flight, loop %1:%2").arg(period / 60).arg(period % 60, 2, 10, QChar('0'));
    s.values = std::move(flight);
    return s;
}

Source valueSource(const CommandLine& c, int rate, int dimmerVariable)
{
    // Conflicting options are refused before any source is built. isSet() matters here, since
    // value() would return the default decision height even when the option was not given.
    if (c.parser.isSet(c.flightGear) && c.parser.isSet(c.script))
        usageError("--flightgear and --script exclude each other");
    if (!c.parser.isSet(c.flightGear) && (c.parser.isSet(c.record) || c.parser.isSet(c.decisionHeight)))
        usageError("--record and --decision-height go with --flightgear");
    if (c.parser.isSet(c.flightGear))
        return flightGearSource(c, rate, dimmerVariable);
    if (c.parser.isSet(c.script))
        return scriptSource(c);
    return builtInFlight();
}

// The values the server sends: the source's, with the dimmer's at its fixed
// level (or flickering) added (FlightGear sends the aircraft's own); null: the source's alone.
std::unique_ptr<demo::ValueSource> withDimmer(Source& source, const Dimmer& dimmer)
{
    // A returned wrapper is built on the object that source owns, so source has to outlive it;
    // main declares source first and thus destroys it last.
    if (dimmer.variable < 0)
        return nullptr;
    // FlightGearSource already adds this variable in encodeReadings, from the settings passed to
    // it, so a wrapper would supply it twice. Only the description changes.
    if (source.flightGear) {
        source.description += QString(", dimmer on variable %1 from the aircraft").arg(dimmer.variable);
        return nullptr;
    }
    if (dimmer.alternate >= 0) {
        source.description += QString(", dimmer on variable %1 alternating between %2 and %3 % every %4 ms")
                                  .arg(dimmer.variable)
                                  .arg(dimmer.level)
                                  .arg(dimmer.alternate)
                                  .arg(kFlickerPeriodMs);
        return std::make_unique<demo::FlickeringDimmer>(*source.values, dimmer.variable, dimmer.level, dimmer.alternate,
                                                        kFlickerPeriodMs);
    }
    source.description += QString(", dimmer on variable %1 at %2 %").arg(dimmer.variable).arg(dimmer.level);
    return std::make_unique<demo::FixedDimmer>(*source.values, dimmer.variable, dimmer.level);
}

// Ctrl+C and SIGTERM end the sessions cleanly through the event loop: the
// handler writes a byte into signalPipe, which the event loop watches.
bool catchStopSignals()
{
    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("iocp-demo: socketpair");
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR. SIGPIPE
    // is ignored below so that writing to a connection the other side has closed gives an error
    // rather than ending the process.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

}  // namespace

// Options are checked first, then signals are caught, the port is opened and FlightGear is
// started, so a bad argument ends the program before a client can connect. The locals depend on
// each other in order of declaration: the server uses the sources and, being declared later, is
// destroyed before them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("iocp-demo");
    setEventLogProgram("iocp-demo");

    const CommandLine commandLine(app);
    const Listening listening = listeningOptions(commandLine);
    const Dimmer dimmer = dimmerOptions(commandLine);
    Source source = valueSource(commandLine, listening.rate, dimmer.variable);
    const std::unique_ptr<demo::ValueSource> dimmed = withDimmer(source, dimmer);

    // A signal that arrives from here on is not lost: its byte waits in the socket pair until the
    // notifier below is served by the event loop.
    if (!catchStopSignals())
        return 1;

    demo::DemoServer server(dimmed ? *dimmed : *source.values, listening.rate, logLine);
    if (!server.listen(listening.address, static_cast<quint16>(listening.port))) {
        std::fprintf(stderr, "iocp-demo: cannot listen on %s:%u: %s\n", qPrintable(listening.address.toString()),
                     listening.port, qPrintable(server.errorString()));
        return 1;
    }
    // Logs the port the server reports, not the one asked for, because with --port 0 the system
    // chooses it.
    logLine(QString("listening on %1:%2 (%3, %4 lines per second)")
                .arg(listening.address.toString())
                .arg(server.port())
                .arg(source.description)
                .arg(listening.rate)
                .toStdString());

    if (demo::FlightGearSource* flightGear = source.flightGear) {
        // Each poll's values go out as soon as they are in.
        QObject::connect(flightGear, &demo::FlightGearSource::valuesUpdated, &server,
                         &demo::DemoServer::sendChangesNow);
        // False means the recording could not be opened. An absent FlightGear is no failure: the
        // source keeps retrying while the server runs. The signal is connected beforehand so that
        // no completed poll is missed.
        if (!flightGear->start()) {
            std::fprintf(stderr, "iocp-demo: %s\n", qPrintable(flightGear->errorString()));
            return 1;
        }
    }

    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    bool stopping = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        // The bytes have to be taken out, or the notifier would fire again at once. Up to 16 are
        // read together, so signals that arrive before this runs count as one request.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], buf, sizeof buf);
        if (stopping) {
            QCoreApplication::quit();  // a second signal does not wait for the clients
            return;
        }
        // Set before shutdown() so that the next activation takes the quit branch. On this first
        // one the loop keeps running until the server emits stopped, which is connected to quit
        // below.
        stopping = true;
        logLine("stopping");
        server.shutdown();
    });
    QObject::connect(&server, &demo::DemoServer::stopped, &app, &QCoreApplication::quit);

    // Both ways out go through quit(), which makes exec() return 0, so a stop by signal counts as
    // success.
    const int rc = QCoreApplication::exec();
    logLine("stopped");
    return rc;
}
