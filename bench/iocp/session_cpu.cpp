// Measures the processor time the session loop takes while it waits: connected
// to a server that sends nothing, or with no server running.
//
//   iocp_session_cpu [silent|noserver] [seconds] [--gui] [--poll]
//
// --poll measures the polling read loop (1 ms read time-out, three pumps a
// pass) instead of the default event wait.
// --gui runs it under a QGuiApplication (needs a display, e.g. xvfb-run), as
// the panel does, instead of a QCoreApplication.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "iocp/line_client.h"
#include "iocp/session.h"
#include "tests/support/test_server.h"

using test_support::TestConnection;
using test_support::TestServer;

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string mode = "silent";
    int seconds = 10;
    bool gui = false;
    bool poll = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gui") == 0)
            gui = true;
        else if (std::strcmp(argv[i], "--poll") == 0)
            poll = true;
        else if (std::strcmp(argv[i], "silent") == 0 || std::strcmp(argv[i], "noserver") == 0)
            mode = argv[i];
        else
            seconds = std::atoi(argv[i]);
    }
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    TestServer server;
    bool gotRegistration = false;
    if (mode == "silent") {
        server.start([&](TestServer& s) {
            TestConnection c = s.accept();
            std::string line;
            gotRegistration = c.readLine(line) && line.rfind("Arn.Inicio:", 0) == 0;
            c.waitClosed((seconds + 5) * 1000);  // reads and answers nothing
        });
    } else {
        server.stopListening();
    }

    PanelState state;
    LineClient client("127.0.0.1", server.port());
    long long pumps = 0;
    Session session(client, state,
                    Session::Hooks{[&pumps] {
                                       ++pumps;
                                       QCoreApplication::processEvents();
                                   },
                                   {},
                                   "Arn.Inicio:59:2:3:4:602:",
                                   {},
                                   waitForEvents});
    session.setIdleWait(poll ? IdleWait::Poll : IdleWait::Events);
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] { session.close(); });
    stop.start(seconds * 1000);

    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    session.run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpuSeconds() - cpu0;
    server.join();

    std::printf("mode=%s wait=%s app=%s wall=%.2fs cpu=%.3fs (%.2f %% of a core) pumps/s=%.0f "
                "connect attempts=%llu%s\n",
                mode.c_str(), poll ? "poll" : "events", gui ? "QGuiApplication" : "QCoreApplication", wall, cpu,
                100.0 * cpu / wall, static_cast<double>(pumps) / wall,
                static_cast<unsigned long long>(client.connectAttempts()),
                mode == "silent" ? (gotRegistration ? " registered=yes" : " registered=NO") : "");
    return 0;
}
