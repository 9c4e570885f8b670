#include "iocp/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "iocp/decoder.h"
#include "common/event_log.h"

namespace {
constexpr const char* kEndLine = "Arn.Fin:";
constexpr const char* kKeepAliveLine = "Arn.Vivo";

// "0.4 s", "12 s", "2 min 05 s", "1 h 02 min".
std::string formatDuration(Session::Clock::duration d)
{
    const auto ms = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    char text[48];
    if (ms < 10000)
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    else if (ms < 60000)
        std::snprintf(text, sizeof text, "%lld s", ms / 1000);
    else if (ms < 3600000)
        std::snprintf(text, sizeof text, "%lld min %02lld s", ms / 60000, ms / 1000 % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min", ms / 3600000, ms / 60000 % 60);
    return text;
}

std::string plural(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A socket's error text as part of a sentence.
std::string withoutFinalStop(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}
}  // namespace

int registeredVariableCount(std::string_view registrationLine)
{
    const std::size_t start = registrationLine.find(':');
    if (start == std::string_view::npos)
        return 0;
    int count = 0;
    for (std::size_t i = start + 1; i < registrationLine.size(); ++i)
        if (registrationLine[i] == ':')
            ++count;
    return count;
}

bool isContentLine(std::string_view line)
{
    if (line.empty())
        return false;
    const auto first = static_cast<unsigned char>(line[0]);
    return first > ' ' || (first == ' ' && line.size() > 1);
}

Session::Session(Link& client, PanelState& state, Hooks hooks)
    : client_(client), state_(state), hooks_(std::move(hooks))
{}

void Session::pump()
{
    if (hooks_.pump)
        hooks_.pump();
}

void Session::waitFor(int maxMs)
{
    if (hooks_.waitForEvents) {
        hooks_.waitForEvents(maxMs);
    } else {
        // No way to sleep until something happens: a short sleep, then the
        // window's events.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(maxMs, 0, 1)));
        pump();
    }
}

void Session::waitBeforeRetry()
{
    // Keeps the window alive and answers a close request at once, while the
    // server gets time to come (back) up.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(retryIntervalMs_);
    for (;;) {
        pump();
        if (closing_)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        waitFor(static_cast<int>(left.count()));
        if (closing_)
            return;
    }
}

// Connects and sends the registration line. On failure the connection is
// closed and `failure` says why.
bool Session::connectAndRegister(std::string& failure)
{
    bool opened = false;
    try {
        // The window's events are served while the server is asked: a host
        // that does not answer holds up nothing, and a close request ends the
        // attempt at once.
        client_.beginConnect();
        while (!client_.connectFinished()) {
            pump();
            if (!closing_)
                waitFor(std::clamp(client_.connectTimeLeft(), 1, kIdleWakeMs));
            if (closing_) {
                client_.disconnectFromServer();
                failure = "closing";
                return false;
            }
        }
        opened = true;
        pump();
        client_.writeLine(hooks_.registrationLine);
        return true;
    } catch (const std::exception& e) {
        // A connection that could not take the registration is no use.
        failure = opened ? "registration not sent (" + withoutFinalStop(e.what()) + ")" : client_.lastConnectError();
        client_.disconnectFromServer();
        return false;
    }
}

Session::Clock::time_point Session::now() const { return now_ ? now_() : Clock::now(); }

std::string Session::serverAddress() const { return client_.address(); }

void Session::reportConnected()
{
    if (linkLost_) {
        logEvent("reconnected to " + serverAddress() + " after " + formatDuration(now() - linkLostAt_) + " (" +
                 plural(failedAttempts_ + 1, "attempt", "attempts") + ")");
    } else if (failedAttempts_ > 0) {
        logEvent("connected to " + serverAddress() + " after " +
                 plural(failedAttempts_, "failed attempt", "failed attempts") + " in " +
                 formatDuration(now() - firstFailure_));
    } else {
        logEvent("connected to " + serverAddress());
    }
    const int variables = registeredVariableCount(hooks_.registrationLine);
    logEvent("registration sent (" + plural(variables, "variable", "variables") + ")");
    failedAttempts_ = 0;
    linkLost_ = false;
}

void Session::reportFailedAttempt(const std::string& failure)
{
    const Clock::time_point t = now();
    ++failedAttempts_;
    if (failedAttempts_ == 1) {
        firstFailure_ = t;
        lastUnreachableReport_ = t;
        logEvent("cannot reach " + serverAddress() + ": " + failure + "; trying again " +
                 std::to_string(retryIntervalMs_) + " ms after each failure, an attempt waiting at most " +
                 secondsText(client_.connectTimeout()) + " for an answer");
    } else if (t - lastUnreachableReport_ >= kUnreachableReportInterval) {
        lastUnreachableReport_ = t;
        logEvent("still cannot reach " + serverAddress() + ": " + failure + "; " +
                 plural(failedAttempts_, "attempt", "attempts") + " in " + formatDuration(t - firstFailure_));
    }
}

void Session::reportLinkLost(const std::string& message)
{
    logEvent(message + "; reconnecting");
    linkLost_ = true;
    linkLostAt_ = now();
    failedAttempts_ = 0;
}

// One pass of the read loop: pump, read, pump, handle the line, pump. Throws
// on a link failure or a malformed value line.
void Session::readPass(std::string& line)
{
    pump();
    if (idleWait_ == IdleWait::Poll) {
        client_.readLine(line, 1);
    } else if (!client_.readLine(line, 0)) {
        // Nothing to read: sleep until something happens, handling it.
        waitFor(kIdleWakeMs);
        if (closing_ || !client_.readLine(line, 0))
            line.clear();
    }
    pump();
    if (isContentLine(line)) {
        if (line == kEndLine) {
            client_.disconnectFromServer();
            return;
        }
        parseResponse(state_, line, hooks_.dimmerVariable);
    }
    pump();
}

void Session::run()
{
    if (running_)
        return;  // a start request from inside our own pumps
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};

    failedAttempts_ = 0;
    linkLost_ = false;
    if (!client_.isConnected() && !closing_)
        logEvent("connecting to " + serverAddress());

    for (;;) {
        if (client_.isConnected() || closing_)
            return;

        // A new session: the needle flags wait for the server's values.
        state_.FNeedle1Active = false;
        state_.FNeedle2Active = false;

        std::string failure;
        if (!connectAndRegister(failure)) {
            if (!closing_)
                reportFailedAttempt(failure);
            pump();
            waitBeforeRetry();
            continue;
        }
        reportConnected();
        if (hooks_.enableRenderTimer)
            hooks_.enableRenderTimer();

        std::string line;
        while (client_.isConnected() && !closing_) {
            try {
                readPass(line);
                if (line == kEndLine) {
                    logEvent("server ended the session (Arn.Fin:)");
                    return;
                }
            } catch (const ConversionError&) {
                client_.disconnectFromServer();
                if (!closing_)
                    reportLinkLost("malformed line dropped the link: \"" + escapeReceivedBytes(line) + "\"");
            } catch (const std::exception& e) {
                client_.disconnectFromServer();
                if (!closing_)
                    reportLinkLost("connection to " + serverAddress() + " lost: " + withoutFinalStop(e.what()));
            }
            // Re-connection: the panel state and the needle flags are kept.
            while (!client_.isConnected() && !closing_) {
                pump();
                if (closing_)
                    break;
                if (connectAndRegister(failure)) {
                    reportConnected();
                } else {
                    if (!closing_)
                        reportFailedAttempt(failure);
                    waitBeforeRetry();
                }
            }
        }
    }
}

void Session::close()
{
    const bool first = !closing_;
    closing_ = true;
    if (hooks_.disableRenderTimer)
        hooks_.disableRenderTimer();
    if (client_.isConnected()) {
        std::string notSent;
        try {
            client_.writeLine(kEndLine);
        } catch (const std::exception& e) {
            // The link is already broken: nothing to tell the server.
            notSent = withoutFinalStop(e.what());
        }
        client_.disconnectFromServer();
        if (first) {
            logEvent(notSent.empty() ? "session ended, end line sent"
                                     : "session ended, end line not sent (" + notSent + ")");
        }
    } else if (first && running_) {
        logEvent("session ended while not connected, no end line sent");
    }
}

void Session::keepAlive()
{
    if (!client_.isConnected())
        return;
    try {
        client_.writeLine(kKeepAliveLine);
    } catch (const std::exception&) {
        // The read loop sees the broken link at its next read.
    }
}
