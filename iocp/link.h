// What the session needs of its link to the IOCP server: a line client that
// connects in steps (so the window is served while a server is asked), writes
// and reads CR LF lines, and says why an attempt failed. Free of any toolkit:
// each platform's shell brings its own (LineClient on Qt's sockets).
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

// A failure of the link: cannot connect, already connected, broken or closed
// connection, over-long line.
struct LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A time as the link's messages give it: "2 s", "0.5 s".
std::string secondsText(int ms);

// The link's limits, whatever the platform's sockets. An attempt waits at
// most kConnectTimeoutMs for the server's answer once its request is out (a
// host name's look-up first, at most kLookupTimeoutMs). Once connected, data
// sent and not acknowledged for kAckTimeoutMs ends the connection, and so do
// probes, sent after kProbeAfterSilenceS seconds without anything received,
// one a second, left unanswered as long (on Linux TCP_USER_TIMEOUT and TCP
// keep-alive; on Windows TCP_MAXRT and SIO_KEEPALIVE_VALS).
inline constexpr int kConnectTimeoutMs = 2000;
inline constexpr int kLookupTimeoutMs = 10000;
inline constexpr int kAckTimeoutMs = 5000;
inline constexpr int kProbeAfterSilenceS = 2;

// The time limits of one connection attempt: the host's look-up, then the
// server's answer to the request. A link reports the phase it sees at each
// poll; the request's time counts from the first poll that sees it out.
class ConnectDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // An attempt begins at `now`.
    void start(Clock::time_point now);
    // At `now` the attempt is still looking the host up (lookingUp) or waits
    // for the server's answer: why it is over when its time is up (the text
    // a failed attempt gives), empty while it may go on.
    std::string overdue(bool lookingUp, Clock::time_point now, int connectTimeoutMs, const std::string& host);
    // Milliseconds the attempt may still take at `now`.
    int timeLeft(Clock::time_point now, int connectTimeoutMs) const;

private:
    Clock::time_point started_{};
    Clock::time_point requestSent_{};
    bool requestSeen_ = false;
};

class Link {
public:
    virtual ~Link() = default;

    // "host:port", as the messages name the server.
    virtual std::string address() const = 0;
    // Longest wait of a connection attempt for the server's answer, in ms.
    virtual int connectTimeout() const = 0;

    // Starts a connection attempt and empties the receive buffer; returns at
    // once. Throws LinkError if already connected or the address is invalid.
    virtual void beginConnect() = 0;
    // True once the attempt begun has connected, false while it is under way
    // (the shell's event processing makes the progress). Throws LinkError when
    // it failed or got no answer in time, and when no attempt is under way.
    virtual bool connectFinished() = 0;
    // Milliseconds the attempt under way may still take (0 when none is).
    virtual int connectTimeLeft() const = 0;
    // Why the last failed attempt failed ("Connection refused"); empty before any.
    virtual const std::string& lastConnectError() const = 0;

    virtual bool isConnected() const = 0;
    // Sends the text followed by CR LF. Throws LinkError if not connected or
    // the connection is broken.
    virtual void writeLine(std::string_view text) = 0;
    // The next complete line without its CR LF into `line`, true; false with
    // `line` empty when none completes within timeoutMs (a partial line is
    // kept). Throws LinkError on a closed or broken connection, when not
    // connected, and on an over-long line.
    virtual bool readLine(std::string& line, int timeoutMs) = 0;
    // Closes the connection, or ends an attempt under way; harmless when closed.
    virtual void disconnectFromServer() = 0;
};
