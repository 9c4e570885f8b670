#include "app/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only work: one byte, the signal's number, into the pipe the
// window thread watches (write is safe in a handler; a full pipe drops it,
// and one byte already waiting does the same job).
int gWakeFd = -1;

extern "C" void onStopSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gWakeFd, &byte, 1);
    errno = saved;
}

}  // namespace

void closeOnStopSignals(std::function<void(int signal)> close)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the system's defaults stay: the panel ends without its goodbye
    gWakeFd = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd = fds[0], close] {
        unsigned char byte = 0;
        if (::read(fd, &byte, 1) != 1)
            return;
        notifier->setEnabled(false);
        // The next one ends the process at once, should the close hang.
        for (int s : kStopSignals)
            std::signal(s, SIG_DFL);
        close(byte);
    });
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kStopSignals)
        ::sigaction(s, &action, nullptr);
}
