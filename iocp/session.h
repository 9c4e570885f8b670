// The IOCP session: connect, register, read and decode value lines, re-connect
// when the link breaks, end on the server's end line or when the panel closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "iocp/link.h"
#include "iocp/panel_state.h"

// What the session needs from the panel window.
struct SessionHooks {
    // Processes every pending window event (timers, painting, input) and
    // returns; the panel passes QCoreApplication::processEvents.
    std::function<void()> pump = {};
    // Enables the render timer; called after the first successful registration
    // of each session (not after a re-connection). May be empty.
    std::function<void()> enableRenderTimer = {};
    // The registration line without its line end, sent after every connection.
    std::string registrationLine = {};
    // Disables the render timer; called by close() right after it sets the
    // closing flag. May be empty (the panel may stop the timer itself).
    std::function<void()> disableRenderTimer = {};
    // Waits until at least one event arrives (socket data, a timer, input), at
    // most maxMs, and processes what is pending. Used while the session has
    // nothing to read, between failed connection attempts and while an attempt
    // waits for the server. A Qt shell passes waitForEvents (line_client.h),
    // whose sleep ends when the socket has data. Empty: a sleep of 1 ms, then
    // a pump.
    std::function<void(int maxMs)> waitForEvents = {};
    // The IOCP variable of the cockpit's dimmer knob ([MAIN] DIMMER), whose
    // values the decoder also keeps as FDimmer; kNoDimmerVariable: none.
    std::int32_t dimmerVariable = kNoDimmerVariable;
};

// How the read loop waits when no line is there.
enum class IdleWait {
    // Sleeps in the event loop until socket data, a timer, input or a close
    // request arrives (at most kIdleWakeMs): lines are decoded as soon as they
    // are complete and events are handled as they come, at almost no CPU.
    Events,
    // Polls: waits at most 1 ms for data on the socket, then pumps; about a
    // thousand passes a second whatever happens.
    Poll,
};

// Tells on standard error (through logEvent) what the link does, one line per
// event: connecting, connected, registration sent, connection lost and why, a
// malformed line, the server's end line, the end of the session. While the
// server stays unreachable it says so at the first failure and then at most
// once per kUnreachableReportInterval, with the count of attempts.
class Session {
public:
    using Hooks = SessionHooks;
    using Clock = std::chrono::steady_clock;

    // Shortest time between two "still cannot reach" lines.
    static constexpr std::chrono::seconds kUnreachableReportInterval{30};

    // Pause between two failed connection attempts, spent processing events.
    static constexpr int kRetryIntervalMs = 200;
    // Longest sleep of an idle pass in IdleWait::Events.
    static constexpr int kIdleWakeMs = 100;

    Session(Link& client, PanelState& state, Hooks hooks);

    // The start request (button, menu, Ctrl+C): runs the whole session and
    // returns when the server sends its end line or the panel closes. Returns at
    // once if the client is connected, the panel is closing, or a session loop
    // is already running (a start request arriving during one of its pumps).
    void run();

    // The close request: sets the closing flag, disables the render timer and,
    // if connected, sends "Arn.Fin:" and disconnects. Never throws: an end line
    // that cannot be sent is dropped and the connection is closed anyway. The
    // running session loop returns at its next test of the flag.
    void close();

    // The keep-alive timer: sends "Arn.Vivo" while connected. A failure to send
    // is ignored here; the read loop notices the broken link.
    void keepAlive();

    bool running() const { return running_; }
    bool closing() const { return closing_; }
    const std::string& registrationLine() const { return hooks_.registrationLine; }
    std::int32_t dimmerVariable() const { return hooks_.dimmerVariable; }

    // Replaces the pause between failed connection attempts (tests, tools).
    void setRetryInterval(int ms) { retryIntervalMs_ = ms; }
    void setIdleWait(IdleWait mode) { idleWait_ = mode; }
    IdleWait idleWait() const { return idleWait_; }
    // Replaces the clock the link messages measure with (how long the server
    // stayed unreachable, how long a re-connection took); tests move it on by
    // hand. The pause between attempts keeps the real clock.
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

private:
    void pump();
    void waitFor(int maxMs);
    void waitBeforeRetry();
    bool connectAndRegister(std::string& failure);
    void readPass(std::string& line);
    Clock::time_point now() const;
    std::string serverAddress() const;
    void reportConnected();
    void reportFailedAttempt(const std::string& failure);
    void reportLinkLost(const std::string& message);

    Link& client_;
    PanelState& state_;
    Hooks hooks_;
    bool closing_ = false;
    bool running_ = false;
    int retryIntervalMs_ = kRetryIntervalMs;
    IdleWait idleWait_ = IdleWait::Events;

    // What the link messages need to know.
    std::function<Clock::time_point()> now_;
    std::uint64_t failedAttempts_ = 0;  // since the last connection (or the start)
    Clock::time_point firstFailure_{};
    Clock::time_point lastUnreachableReport_{};
    bool linkLost_ = false;  // re-connecting after a failure
    Clock::time_point linkLostAt_{};
};

// The number of variables a registration line registers (its entries after
// "Arn.Inicio:").
int registeredVariableCount(std::string_view registrationLine);

// True for a line the session passes on: greater than " " byte by byte (not
// empty, not a lone space, first byte not below 32).
bool isContentLine(std::string_view line);
