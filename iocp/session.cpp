#include "iocp/session.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "iocp/decoder.h"

namespace {
constexpr const char* kEndLine = "Arn.Fin:";
constexpr const char* kKeepAliveLine = "Arn.Vivo";
}  // namespace

bool IsContentLine(std::string_view line) {
    if (line.empty()) return false;
    const auto first = static_cast<unsigned char>(line[0]);
    return first > ' ' || (first == ' ' && line.size() > 1);
}

void WaitForEvents(int maxMs) {
    // The timer only bounds the sleep; any earlier event ends it.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(maxMs < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    wake.start(std::max(maxMs, 0));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Session::Session(LineClient& client, PanelState& state, Hooks hooks)
    : client_(client), state_(state), hooks_(std::move(hooks)) {}

void Session::pump() {
    if (hooks_.pump) hooks_.pump();
}

void Session::waitFor(int maxMs) {
    if (hooks_.waitForEvents) hooks_.waitForEvents(maxMs);
    else WaitForEvents(maxMs);
}

void Session::waitBeforeRetry() {
    // Keeps the window alive and answers a close request at once, while the
    // server gets time to come (back) up.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(retryIntervalMs_);
    for (;;) {
        pump();
        if (closing_) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        waitFor(static_cast<int>(left.count()));
        if (closing_) return;
    }
}

bool Session::connectAndRegister() {
    try {
        client_.Connect();
        pump();
        client_.WriteLn(hooks_.subscription);
        return true;
    } catch (const std::exception&) {
        // A connection that could not take the registration is no use.
        client_.Disconnect();
        return false;
    }
}

// One pass of the read loop: pump, read, pump, handle the line, pump. Throws
// on a link failure or a malformed value line.
void Session::readPass(std::string& line) {
    pump();
    if (idleWait_ == IdleWait::Poll) {
        client_.ReadLine(line, 1);
    } else if (!client_.ReadLine(line, 0)) {
        // Nothing to read: sleep until something happens, handling it.
        waitFor(kIdleWakeMs);
        if (closing_ || !client_.ReadLine(line, 0)) line.clear();
    }
    pump();
    if (IsContentLine(line)) {
        if (line == kEndLine) {
            client_.Disconnect();
            return;
        }
        ParseResponse(state_, line);
    }
    pump();
}

void Session::run() {
    if (running_) return;  // a start request from inside our own pumps
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};

    for (;;) {
        if (client_.Connected() || closing_) return;

        // A new session: the needle flags wait for the server's values.
        state_.FNeedle1Active = false;
        state_.FNeedle2Active = false;

        bool registered = false;
        try {
            client_.Connect();
            pump();
            client_.WriteLn(hooks_.subscription);
            if (hooks_.enableRenderTimer) hooks_.enableRenderTimer();
            registered = true;
        } catch (const std::exception&) {
            client_.Disconnect();
        }
        if (!registered) {
            pump();
            waitBeforeRetry();
            continue;
        }

        std::string line;
        while (client_.Connected() && !closing_) {
            try {
                readPass(line);
                if (line == kEndLine) return;  // the server ended the session
            } catch (const std::exception&) {
                client_.Disconnect();
            }
            // Re-connection: the panel state and the needle flags are kept.
            while (!client_.Connected() && !closing_) {
                pump();
                if (closing_) break;
                if (!connectAndRegister()) waitBeforeRetry();
            }
        }
    }
}

void Session::close() {
    closing_ = true;
    if (hooks_.disableRenderTimer) hooks_.disableRenderTimer();
    if (client_.Connected()) {
        try {
            client_.WriteLn(kEndLine);
        } catch (const std::exception&) {
            // The link is already broken: nothing to tell the server.
        }
        client_.Disconnect();
    }
}

void Session::keepAlive() {
    if (!client_.Connected()) return;
    try {
        client_.WriteLn(kKeepAliveLine);
    } catch (const std::exception&) {
        // The read loop sees the broken link at its next read.
    }
}
