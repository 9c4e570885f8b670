// The iocp-demo program over real sockets on 127.0.0.1.
#include "iocp/variables.h"
#include "tools/iocp-demo/dimmer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <vector>

namespace {

// The program, started with the given arguments on a free port.
class DemoProcess {
public:
    // Starts the program and blocks until it has told its port. When the start fails or the
    // listening line does not come in time, port_ stays 0, which is why the tests assert a nonzero
    // port before they connect.
    explicit DemoProcess(QStringList args)
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; the number
        // chosen is read from the output below.
        args << "--port"
             << "0";
        process_.setProgram(IOCP_DEMO_EXE);
        process_.setProcessChannelMode(QProcess::MergedChannels);  // the events go to standard error
        process_.setArguments(args);
        process_.start();
        if (!process_.waitForStarted(5000))
            return;
        static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
        waitForOutput([&](const QString& out) {
            const auto m = listening.match(out);
            if (m.hasMatch())
                port_ = static_cast<quint16>(m.captured(1).toUInt());
            return m.hasMatch();
        });
    }

    ~DemoProcess()
    {
        // A test that returns early on a failed assertion still ends its server here. The wait
        // lets the process finish before the QProcess member is destroyed.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    quint16 port() const { return port_; }
    QProcess& process() { return process_; }

    // Waits up to timeoutMs for the output so far to satisfy pred.
    template <class Pred>
    bool waitForOutput(Pred pred, int timeoutMs = 5000)
    {
        // The predicate gets everything written since the start, not just what is new. A text
        // logged earlier therefore matches at once, and a test that needs the second or third
        // occurrence has to count them.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (pred(output_))
                return true;
            // Checked after reading and testing, so the last output of a program that has already
            // ended is still looked at once.
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return false;
            // Short waits bring the loop back to the deadline and the process state even when
            // nothing is written.
            process_.waitForReadyRead(50);
        }
    }

    bool waitForLog(const QString& text, int timeoutMs = 5000)
    {
        return waitForOutput([&](const QString& out) { return out.contains(text); }, timeoutMs);
    }

private:
    QProcess process_;
    QString output_;
    quint16 port_ = 0;
};

// A client reading CR LF lines with time limits.
class LineClient {
public:
    bool connectTo(quint16 port)
    {
        socket_.connectToHost("127.0.0.1", port);
        return socket_.waitForConnected(3000);
    }

    void send(const QByteArray& bytes)
    {
        // No event loop runs in these tests, so the blocking wait is what gets the bytes moving to
        // the socket.
        socket_.write(bytes);
        socket_.waitForBytesWritten(3000);
    }

    // Gives the next line without its CR LF, or nullopt when the time runs out or the connection
    // ends without a complete line. Bytes after the line stay in buffer_ for the next call.
    std::optional<std::string> readLine(int timeoutMs = 3000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Looks in the buffer before the deadline and the socket, so several lines that
            // arrived in one read come out one per call, even after the server has closed.
            const int end = buffer_.indexOf("\r\n");
            if (end >= 0) {
                std::string line = buffer_.left(end).toStdString();
                buffer_.remove(0, end + 2);
                return line;
            }
            if (deadline.hasExpired())
                return std::nullopt;
            // The wait is kept at 1 ms or more in case the deadline passes just after the check
            // above. A failed wait on a live connection is only a timeout and goes round again; on
            // a closed one the last bytes are collected before giving up.
            if (!socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) &&
                socket_.state() != QAbstractSocket::ConnectedState) {
                buffer_ += socket_.readAll();
                if (buffer_.indexOf("\r\n") < 0)
                    return std::nullopt;
            }
            buffer_ += socket_.readAll();
        }
    }

    // True when the server closed the connection within timeoutMs.
    bool waitClosed(int timeoutMs = 3000)
    {
        // Reads while it waits, so lines that arrive before the close are kept in buffer_ and
        // readLine can still return them.
        QDeadlineTimer deadline(timeoutMs);
        while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket_.waitForReadyRead(50);
            buffer_ += socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }

    const QByteArray& pending() const { return buffer_; }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
};

// Entries of a value line, in order; empty when the line is not one.
std::vector<std::pair<int, std::int32_t>> entries(const std::string& line)
{
    std::vector<std::pair<int, std::int32_t>> out;
    const std::string prefix = "Arn.Resp:";
    // The closing colon is required because the loop below relies on it: while text is left, the
    // search for a colon then finds one.
    if (line.rfind(prefix, 0) != 0 || line.empty() || line.back() != ':')
        return out;
    std::size_t pos = prefix.size();
    while (pos < line.size()) {
        const std::size_t colon = line.find(':', pos);
        // For "Arn.Resp:59=100:" pos is 9 and the colon is at 15, so the entry is "59=100" and the
        // pair is 59 and 100. pos then becomes 16, the length of the line, and the loop ends.
        const std::string entry = line.substr(pos, colon - pos);
        const std::size_t eq = entry.find('=');
        out.emplace_back(std::stoi(entry.substr(0, eq)), std::stoi(entry.substr(eq + 1)));
        pos = colon + 1;
    }
    return out;
}

// The file name is fixed, so a second script in the same directory replaces the first; a test with
// two scripts needs two directories. The file is closed on return, before the program is started,
// and the directory must outlive the program's reading of it.
QString writeScript(QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("script.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

const QByteArray kFullRegistration = "Arn.Inicio:59:2:3:4:602:72:74:63:23:26:79:47:56:44:53:37:75:77:847:848:849:850:"
                                     "856:790:791:792:613:1002:41:43:52:105:29:45:346:348:339:62:\r\n";

}  // namespace

TEST(DemoServer, SendsOnlyRegisteredVariablesAndOnlyChanges)
{
    QTemporaryDir dir;
    // 72 changes in each step but is not registered below, and the step at 900 repeats 12500 for
    // 59, so that step must produce no line.
    const QString script = writeScript(dir, "0   59=12000 63=-500 72=9000 45=\"VOR1\"\n"
                                            "300 59=12500 72=9100\n"
                                            "600 63=-400 72=9200\n"
                                            "900 72=9300 59=12500\n");
    DemoProcess demo({"--script", script});
    ASSERT_NE(demo.port(), 0);

    LineClient client;
    ASSERT_TRUE(client.connectTo(demo.port()));
    EXPECT_TRUE(demo.waitForLog("connected"));
    client.send("Arn.Vivo\r\nArn.Inicio:59:63:45:999:\r\n");
    // 999 counts among the four although the script gives it no value; it is simply absent from
    // the value lines.
    EXPECT_TRUE(demo.waitForLog("registered 4 variables"));

    // The text is packed with its first character in the lowest byte: V, O, R and 1 are 0x56,
    // 0x4F, 0x52 and 0x31, which makes 0x31524F56, or 827477846.
    EXPECT_EQ(client.readLine(), "Arn.Resp:59=12000:63=-500:45=827477846:");
    EXPECT_EQ(client.readLine(), "Arn.Resp:59=12500:");
    EXPECT_EQ(client.readLine(), "Arn.Resp:63=-400:");
    // The last step changes only what was not registered or did not change;
    // keep-alives get no answer.
    client.send("Arn.Vivo\r\n");
    // The line before came at about 600 ms, so waiting 1200 ms more goes well past the step at
    // 900.
    EXPECT_EQ(client.readLine(1200), std::nullopt);
    EXPECT_TRUE(client.pending().isEmpty());
}

TEST(DemoServer, BuiltInFlightFullSetThenChanges)
{
    DemoProcess demo({"--rate", "50"});
    ASSERT_NE(demo.port(), 0);
    LineClient client;
    ASSERT_TRUE(client.connectTo(demo.port()));
    client.send(kFullRegistration);

    const auto first = client.readLine();
    ASSERT_TRUE(first);
    const auto full = entries(*first);
    std::vector<int> numbers;
    std::map<int, std::int32_t> values;
    for (const auto& [n, v] : full) {
        numbers.push_back(n);
        values[n] = v;
    }
    // The full set must hold every variable, in the order in which the line registered them.
    EXPECT_EQ(numbers, std::vector<int>(iocpvar::kAllVariables.begin(), iocpvar::kAllVariables.end()));
    // Variables 2, 3 and 4 together read 14:30:00, the time at which the flight starts.
    EXPECT_EQ(values[2], 14);
    EXPECT_EQ(values[3], 30);
    EXPECT_EQ(values[4], 0);
    EXPECT_EQ(values[59], 0);
    EXPECT_EQ(values[72], 9000);
    EXPECT_EQ(values[613], 20000);

    // Standing on the runway the clock is all that changes.
    const auto next = client.readLine(2500);
    // The next change is due when the clock reaches its first second, so 2500 ms leaves room for a
    // slow machine.
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, "Arn.Resp:4=1:");
}

// --dimmer-variable: the built-in flight serves a fixed level on it, 100 or
// --dimmer-level; a script serves its own value where it sets one.
TEST(DemoServer, DimmerVariableAtAFixedLevel)
{
    QTemporaryDir dir, dir2;
    const QString script = writeScript(dir, "0 59=100\n");
    const QString ownLevel = writeScript(dir2, "0 59=100 900=40\n500 900=60\n");
    struct Case {
        QStringList args;
        // An empty list means that 900 must not turn up at all.
        std::vector<std::int32_t> levels;  // the dimmer's values in the lines after the registration
    } cases[] = {
        {{"--dimmer-variable", "900"}, {100}},
        {{"--dimmer-variable", "900", "--dimmer-level", "30"}, {30}},
        {{"--dimmer-variable", "900", "--dimmer-level", "0"}, {0}},
        {{"--script", script, "--dimmer-variable", "900", "--dimmer-level", "25"}, {25}},
        {{"--script", ownLevel, "--dimmer-variable", "900", "--dimmer-level", "25"}, {40, 60}},
        {{"--dimmer-level", "30", "--dimmer-variable", "0"}, {}},  // on variable 0, not 900
        {{"--rate", "50", "--dimmer-variable", "900", "--dimmer-level", "50", "--dimmer-alternate", "51"},
         {50, 51, 50, 51, 50}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        DemoProcess demo(c.args);
        ASSERT_NE(demo.port(), 0);
        LineClient client;
        ASSERT_TRUE(client.connectTo(demo.port()));
        // Variable 0 is registered as well, so the case that puts the dimmer there does get a
        // value for it, which the filter on 900 below leaves out.
        client.send("Arn.Inicio:59:900:0:\r\n");
        std::vector<std::int32_t> levels;
        // The full set, then the lines that should bring more.
        for (std::size_t k = 0; k < std::max<std::size_t>(1, c.levels.size()); ++k) {
            const auto line = client.readLine(k == 0 ? 5000 : 2000);
            if (!line)
                break;
            for (const auto& [n, v] : entries(*line))
                if (n == 900)
                    levels.push_back(v);
        }
        // Compared as a list, so a wrong order or a missing flip fails as well as a wrong level.
        EXPECT_EQ(levels, c.levels);
    }
}

// --dimmer-alternate: the level flips every period of the client's time, one
// update per flip, whatever spans the server asks for; the first full set
// holds the level of its moment beside the source's values.
TEST(DemoServer, FlickeringDimmerFlipsEveryPeriod)
{
    // Supplies 59 for the first full set only. Whatever comes out for later spans is then the
    // dimmer's own work.
    struct Airspeed : demo::ValueSource {
        void updates(std::int64_t fromMs, std::int64_t, std::vector<demo::Values>& out) const override
        {
            if (fromMs < 0)
                out.push_back({{59, 100}});
        }
    } source;
    // The level follows from the number of whole periods of 100 ms gone by, 50 when even and 51
    // when odd: 150 ms is one period and gives 51, 200 ms is two and gives 50.
    const demo::FlickeringDimmer dimmer(source, 900, 50, 51, 100);
    struct Case {
        // A negative fromMs asks for the first full set. Otherwise fromMs is excluded and toMs
        // included: 50 to 450 crosses 100, 200, 300 and 400 and gives four flips, while 1000 to
        // 1100 gives only the one at 1100.
        std::int64_t fromMs, toMs;
        std::vector<demo::Values> expected;
    } cases[] = {
        {-1, 0, {{{59, 100}, {900, 50}}}},
        {-1, 150, {{{59, 100}, {900, 51}}}},
        {-1, 200, {{{59, 100}, {900, 50}}}},
        {0, 99, {}},
        {0, 100, {{{900, 51}}}},
        {100, 199, {}},
        {50, 450, {{{900, 51}}, {{900, 50}}, {{900, 51}}, {{900, 50}}}},
        {1000, 1100, {{{900, 51}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromMs) + " to " + std::to_string(c.toMs));
        std::vector<demo::Values> out;
        dimmer.updates(c.fromMs, c.toMs, out);
        EXPECT_EQ(out, c.expected);
    }
}

// Three clients follow one another on one server: the first ends with the end line, the second
// drops its connection, the third must still be served from the start of the script.
TEST(DemoServer, EndLineClosesAndTheNextClientIsServed)
{
    QTemporaryDir dir;
    const QString script = writeScript(dir, "0 59=100\n200 59=200\n");
    DemoProcess demo({"--script", script});
    ASSERT_NE(demo.port(), 0);

    {
        LineClient a;
        ASSERT_TRUE(a.connectTo(demo.port()));
        a.send("Arn.Inicio:59:\r\n");
        EXPECT_EQ(a.readLine(), "Arn.Resp:59=100:");
        EXPECT_EQ(a.readLine(), "Arn.Resp:59=200:");
        a.send("Arn.Fin:\r\n");
        EXPECT_TRUE(a.waitClosed());
        // Waiting here puts the first disconnect in the log before the second client begins, which
        // keeps the count below clear.
        EXPECT_TRUE(demo.waitForLog("disconnected"));
    }
    {
        // A client that just drops the connection.
        LineClient b;
        ASSERT_TRUE(b.connectTo(demo.port()));
        b.send("Arn.Inicio:59:\r\n");
        EXPECT_EQ(b.readLine(), "Arn.Resp:59=100:");  // its own time starts at registration
        b.socket().abort();
    }
    // The word is already in the output from the first client, so a plain waitForLog would return
    // at once; two occurrences are needed.
    EXPECT_TRUE(demo.waitForOutput([](const QString& out) { return out.count("disconnected") == 2; }));

    LineClient c;
    ASSERT_TRUE(c.connectTo(demo.port()));
    c.send("Arn.Inicio:59:\n");  // a lone LF is accepted
    EXPECT_EQ(c.readLine(), "Arn.Resp:59=100:");
    EXPECT_EQ(c.readLine(), "Arn.Resp:59=200:");
    EXPECT_TRUE(demo.waitForOutput([](const QString& out) { return out.count("registered 1 variable\n") == 3; }));
}

TEST(DemoServer, SurvivesGarbageAndOverlongLines)
{
    // The script sets both 59 and 63, so the single entry in the answer shows that only the 63 in
    // the junk was registered.
    QTemporaryDir dir;
    const QString script = writeScript(dir, "0 59=100 63=1\n");
    DemoProcess demo({"--script", script});
    ASSERT_NE(demo.port(), 0);

    LineClient client;
    ASSERT_TRUE(client.connectTo(demo.port()));
    QByteArray junk(200000, 'x');  // far beyond the line limit, then every byte value
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            junk += static_cast<char>(i);
    // Of the lines before the registration, the first holds the 200000 characters and is dropped.
    // The byte values then make four unknown lines, cut at each LF and at the CR LF here, and the
    // Arn.Resp line is the fifth. That gives the 5 and 1 in the closing log line.
    junk += "\r\nArn.Inicio:63:junk:\r\nArn.Resp:59=5:\r\nArn.Fin\x01:\r\n";  // the last one ends the session
    client.send(junk);
    EXPECT_EQ(client.readLine(), "Arn.Resp:63=1:");
    EXPECT_TRUE(client.waitClosed());
    // One line per event, each dropped line told once and counted at the end;
    // the bytes of a line shown escaped.
    EXPECT_TRUE(demo.waitForLog(": line longer than 4096 bytes dropped\n"));
    // The first unknown line starts right after an LF, which is byte 10, so its escaped text
    // begins with byte 11.
    EXPECT_TRUE(demo.waitForLog(": unknown line ignored: \"\\x0b\\x0c\\r\\x0e\\x0f"));
    EXPECT_TRUE(demo.waitForLog(" ended the session (Arn.Fin:)\n"));
    EXPECT_TRUE(demo.waitForLog(" disconnected (5 unknown lines ignored, 1 overlong line dropped)\n"));
    // Five lines were ignored but only the first is logged on its own. The closing line is already
    // in the output, so the count can no longer grow for this client.
    EXPECT_TRUE(demo.waitForOutput([](const QString& out) { return out.count("unknown line ignored") == 1; }));

    // An overlong registration is dropped; the server serves on.
    LineClient other;
    ASSERT_TRUE(other.connectTo(demo.port()));
    QByteArray longRegistration = "Arn.Inicio:";
    while (longRegistration.size() < 10000)
        longRegistration += "59:";
    other.send(longRegistration + "\r\n");
    // The silence shows that no shortened part of the long line was taken as a registration.
    EXPECT_EQ(other.readLine(800), std::nullopt);
    other.send("Arn.Inicio:59:\r\n");
    EXPECT_EQ(other.readLine(), "Arn.Resp:59=100:");
    EXPECT_EQ(demo.process().state(), QProcess::Running);
}

TEST(DemoServer, SlowClientDoesNotHoldUpOthersAndCatchesUp)
{
    // 4000 steps of 200 large values in two seconds: about 14 MB for a client
    // that registers them, more than the socket buffers hold.
    QTemporaryDir dir;
    QByteArray text;
    QByteArray registration = "Arn.Inicio:";
    for (int v = 1000; v < 1200; ++v)
        registration += QByteArray::number(v) + ":";
    registration += "\r\n";
    std::map<int, std::int32_t> finalState;
    for (int step = 0; step < 4000; ++step) {
        // Two steps share each millisecond, so the 4000 steps cover 0 to 1999 ms.
        text += QByteArray::number(step / 2);
        for (int v = 1000; v < 1200; ++v) {
            // Each step raises every value by 1000, so none is held back as unchanged. The range
            // ends at -1995999801, so each value keeps its 11 characters and an entry takes 17
            // bytes; 800000 entries come to 13.6 MB.
            const std::int32_t value = -2000000000 + step * 1000 + v;
            text += " " + QByteArray::number(v) + "=" + QByteArray::number(value);
            // Later steps overwrite earlier ones, leaving the values of the last step.
            finalState[v] = value;
        }
        text += "\n";
    }
    text += "2500 59=2\n";
    DemoProcess demo({"--script", writeScript(dir, text), "--rate", "100"});
    ASSERT_NE(demo.port(), 0);

    LineClient slow;
    ASSERT_TRUE(slow.connectTo(demo.port()));
    // With a bounded read buffer Qt stops taking bytes from the system once it is full. Without it
    // the client could go on absorbing data and the server would not be held back.
    slow.socket().setReadBufferSize(64 * 1024);
    slow.send(registration);
    ASSERT_TRUE(demo.waitForLog("registered 200 variables"));

    // The other client is served on time while the slow one does not read.
    LineClient quick;
    ASSERT_TRUE(quick.connectTo(demo.port()));
    quick.send("Arn.Inicio:59:\r\n");
    ASSERT_TRUE(demo.waitForLog("registered 1 variable\n"));
    // The client's time starts at its registration, so the two waits together reach 4500 ms, well
    // past the step at 2500.
    EXPECT_EQ(quick.readLine(1000), std::nullopt);  // 59 is not set before 2500 ms
    EXPECT_EQ(quick.readLine(3500), "Arn.Resp:59=2:");

    // The slow client then reads everything and ends with the final values.
    std::map<int, std::int32_t> state;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // A pause of 1500 ms is taken as the end of the data; the 30 second deadline limits the
        // loop as a whole.
        const auto line = slow.readLine(1500);
        if (!line)
            break;
        for (const auto& [n, v] : entries(*line))
            state[n] = v;
    }
    // Only the last value of each variable is compared, so the test does not fix how many of the
    // steps in between arrive as lines of their own.
    EXPECT_EQ(state, finalState);
}

TEST(DemoServer, StopsCleanlyOnInterrupt)
{
    DemoProcess demo({});
    ASSERT_NE(demo.port(), 0);
    LineClient client;
    ASSERT_TRUE(client.connectTo(demo.port()));
    client.send(kFullRegistration);
    // Once the first line has arrived the session is known to be running, so the signal meets a
    // server with a registered client.
    ASSERT_TRUE(client.readLine());

    ::kill(static_cast<pid_t>(demo.process().processId()), SIGINT);
    ASSERT_TRUE(demo.process().waitForFinished(5000));
    // A process killed by the signal itself would not count as a normal exit, so this and the zero
    // code show that the program handled the interrupt.
    EXPECT_EQ(demo.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.process().exitCode(), 0);
    EXPECT_TRUE(demo.waitForLog("stopped"));

    // The session ends with the end line.
    std::optional<std::string> line;
    std::string last;
    // Value lines sent before the stop may still be waiting, so the loop reads them all and keeps
    // the latest. A separate string is needed because line is empty when the loop ends.
    while ((line = client.readLine(1000)))
        last = *line;
    EXPECT_EQ(last, "Arn.Fin:");
    EXPECT_TRUE(client.waitClosed());
}

TEST(DemoServer, RejectsBadOptionsAndScripts)
{
    QTemporaryDir dir;
    const QString bad = writeScript(dir, "0 59=1\nten 59=2\n");
    struct Case {
        QStringList args;
        QString message;
    };
    // Each message is a part of the expected error text. Dimmer levels run from 0 to 100, so -1
    // and 101 are the nearest refused values, and 59 is refused as a dimmer because the
    // instruments already use it.
    const Case cases[] = {
        {{"--rate", "0"}, "--rate"},
        {{"--rate", "abc"}, "--rate"},
        {{"--port", "70000"}, "--port"},
        {{"--bind", "not-an-address"}, "--bind"},
        {{"--script", bad}, "line 2"},
        {{"--script", dir.filePath("missing.txt")}, "cannot open"},
        {{"--dimmer-variable", "59"}, "one of the instruments' variables"},
        {{"--dimmer-variable", "-1"}, "--dimmer-variable"},
        {{"--dimmer-variable", "2147483648"}, "--dimmer-variable"},
        {{"--dimmer-variable", "knob"}, "--dimmer-variable"},
        {{"--dimmer-level", "30"}, "--dimmer-level goes with --dimmer-variable"},
        {{"--dimmer-variable", "900", "--dimmer-level", "101"}, "--dimmer-level"},
        {{"--dimmer-variable", "900", "--dimmer-level", "-1"}, "--dimmer-level"},
        {{"--flightgear", "127.0.0.1:5401", "--dimmer-variable", "900", "--dimmer-level", "30"},
         "without --flightgear"},
        {{"--dimmer-alternate", "51"}, "--dimmer-alternate goes with --dimmer-variable"},
        {{"--dimmer-variable", "900", "--dimmer-alternate", "101"}, "--dimmer-alternate"},
        {{"--dimmer-variable", "900", "--dimmer-alternate", "half"}, "--dimmer-alternate"},
        {{"--flightgear", "127.0.0.1:5401", "--dimmer-variable", "900", "--dimmer-alternate", "51"},
         "without --flightgear"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(IOCP_DEMO_EXE, c.args);
        // A refused option must end the program by itself. If it were accepted the server would
        // keep running, and this wait would time out and stop the test.
        ASSERT_TRUE(p.waitForFinished(5000)) << c.args.join(' ').toStdString();
        EXPECT_NE(p.exitCode(), 0) << c.args.join(' ').toStdString();
        // The channels are not merged here, so the message has to come on standard error.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.message)) << c.args.join(' ').toStdString();
    }
}

int main(int argc, char** argv)
{
    // The application object must exist before the tests run, since they use QProcess and
    // QTcpSocket; exec is not called, and the blocking waits do the work instead.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
