// TCP client for the IOCP server's line protocol: 8-bit text lines ended by CR LF.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "iocp/line_buffer.h"
#include "iocp/link.h"

class QTcpSocket;

// Line client on the calling thread (the window thread). Needs a
// QCoreApplication (or a derived application object) to exist.
//
// A connection can be opened in steps (beginConnect, then connectFinished
// between the caller's waits for events), so the window stays alive while a
// host that does not answer is tried; connectToServer does the same blocking.
//
// Once connected, the link notices a server that vanished without a word
// (power cut, cable, Wi-Fi), within the limits of link.h (TCP_USER_TIMEOUT and
// TCP keep-alive on Linux). A server that is alive but sends nothing answers
// the probes and stays connected.
class LineClient : public Link {
public:
    // Longest line accepted, without its CR LF. A longer line, or an unterminated
    // rest that grows past it, makes readLine fail so the buffer stays bounded.
    static constexpr std::size_t kMaxLineLength = LineBuffer::kDefaultMaxLineLength;

    LineClient();
    LineClient(std::string host, int port);
    ~LineClient() override;
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    void setHost(std::string host) { host_ = std::move(host); }
    const std::string& host() const { return host_; }
    // Taken as configured; a value outside 0…65535 makes every connectToServer fail.
    void setPort(int port) { port_ = port; }
    int port() const { return port_; }
    std::string address() const override { return host_ + ":" + std::to_string(port_); }
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    int connectTimeout() const override { return connectTimeoutMs_; }
    // Replaces kAckTimeoutMs for the connections opened from now on (tests).
    void setAckTimeout(int ms) { ackTimeoutMs_ = ms; }
    int ackTimeout() const { return ackTimeoutMs_; }

    // Opens the connection, blocking until it succeeds or fails, and empties the
    // receive buffer. Throws LinkError if already connected or if the server
    // cannot be reached.
    void connectToServer();

    // Starts a connection attempt and empties the receive buffer; returns at
    // once. Throws LinkError if already connected or the port is invalid. The
    // caller then serves its events and asks connectFinished until it is true.
    void beginConnect() override;
    // True once the attempt begun has connected (from then on isConnected),
    // false while it is still under way. Throws LinkError when it failed or
    // got no answer in time (lastConnectError says which), and when no
    // attempt is under way. Progress is made by the calling thread's event
    // processing.
    bool connectFinished() override;
    // Milliseconds the attempt under way may still take (0 when none is).
    int connectTimeLeft() const override;

    // True from a successful connectToServer until disconnectFromServer, or until readLine has
    // seen the server close the connection or a socket error.
    bool isConnected() const override { return connected_; }

    // Sends the text followed by CR LF. Throws LinkError if not connected or the
    // connection is broken.
    void writeLine(std::string_view text) override;

    // Takes the next complete line, without its CR LF, out of the buffer into
    // `line` (reusing its storage) and returns true; this tells an empty line
    // from no line. If no complete line is there and none completes within
    // timeoutMs, returns false with `line` empty and keeps a partial line for
    // the next call. A lone LF does not end a line. Throws LinkError when the
    // server has closed the connection (an unterminated rest is then lost), on
    // a socket error, when not connected, and when a line is longer than
    // kMaxLineLength.
    bool readLine(std::string& line, int timeoutMs = 1) override;

    // Closes the connection, or ends an attempt under way; harmless when
    // already closed.
    void disconnectFromServer() override;

    // Number of connectToServer calls that tried to open a connection.
    std::uint64_t connectAttempts() const { return connectAttempts_; }
    // Why the last failed connectToServer failed, as the socket says it ("Connection
    // refused"); empty before any failure.
    const std::string& lastConnectError() const override { return lastConnectError_; }

private:
    bool takeLine(std::string& line);
    std::string whyClosed() const;
    bool drainSocket();
    [[noreturn]] void fail(const std::string& what);
    [[noreturn]] void failConnect(const std::string& why);
    void watchForVanishedServer();
    void releaseWatch();
    void closeSocket();
    void markConnected();

    std::unique_ptr<QTcpSocket> socket_;
    std::string host_ = "127.0.0.1";
    int port_ = 8090;
    int connectTimeoutMs_ = kConnectTimeoutMs;
    int ackTimeoutMs_ = kAckTimeoutMs;
    bool connected_ = false;
    bool connecting_ = false;
    int watchFd_ = -1;          // a second handle on the connection (Linux)
    ConnectDeadline deadline_;  // of the attempt under way
    std::uint64_t connectAttempts_ = 0;
    std::string lastConnectError_;

    // Received bytes not yet returned as lines.
    LineBuffer buffer_{kMaxLineLength};
};

// Processes the calling thread's Qt events, first sleeping until at least one
// arrives (socket data, a timer, input) or maxMs have passed: the session's
// wait in a Qt shell.
void waitForEvents(int maxMs);
