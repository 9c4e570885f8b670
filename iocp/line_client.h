// TCP client for the IOCP server's line protocol: 8-bit text lines ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "iocp/line_buffer.h"

class QTcpSocket;

// A failure of the link: cannot connect, already connected, broken or closed
// connection, over-long line.
struct LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Blocking line client on the calling thread (the window thread). Needs a
// QCoreApplication (or a derived application object) to exist.
class LineClient {
public:
    // Longest line accepted, without its CR LF. A longer line, or an unterminated
    // rest that grows past it, makes readLine fail so the buffer stays bounded.
    static constexpr std::size_t kMaxLineLength = LineBuffer::kDefaultMaxLineLength;

    LineClient();
    LineClient(std::string host, int port);
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    void setHost(std::string host) { host_ = std::move(host); }
    const std::string& host() const { return host_; }
    // Taken as configured; a value outside 0…65535 makes every connectToServer fail.
    void setPort(int port) { port_ = port; }
    int port() const { return port_; }
    // Longest wait of connectToServer for the server to answer (host look-up included).
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    int connectTimeout() const { return connectTimeoutMs_; }

    // Opens the connection, blocking until it succeeds or fails, and empties the
    // receive buffer. Throws LinkError if already connected or if the server
    // cannot be reached.
    void connectToServer();

    // True from a successful connectToServer until disconnectFromServer, or until readLine has
    // seen the server close the connection or a socket error.
    bool isConnected() const { return connected_; }

    // Sends the text followed by CR LF. Throws LinkError if not connected or the
    // connection is broken.
    void writeLine(std::string_view text);

    // Takes the next complete line, without its CR LF, out of the buffer into
    // `line` (reusing its storage) and returns true; this tells an empty line
    // from no line. If no complete line is there and none completes within
    // timeoutMs, returns false with `line` empty and keeps a partial line for
    // the next call. A lone LF does not end a line. Throws LinkError when the
    // server has closed the connection (an unterminated rest is then lost), on
    // a socket error, when not connected, and when a line is longer than
    // kMaxLineLength.
    bool readLine(std::string& line, int timeoutMs = 1);

    // Closes the connection; harmless when already closed.
    void disconnectFromServer();

    // Number of connectToServer calls that tried to open a connection.
    std::uint64_t connectAttempts() const { return connectAttempts_; }
    // Why the last failed connectToServer failed, as the socket says it ("Connection
    // refused"); empty before any failure.
    const std::string& lastConnectError() const { return lastConnectError_; }

private:
    bool takeLine(std::string& line);
    bool drainSocket();
    [[noreturn]] void fail(const std::string& what);

    std::unique_ptr<QTcpSocket> socket_;
    std::string host_ = "127.0.0.1";
    int port_ = 8090;
    int connectTimeoutMs_ = 5000;
    bool connected_ = false;
    std::uint64_t connectAttempts_ = 0;
    std::string lastConnectError_;

    // Received bytes not yet returned as lines.
    LineBuffer buffer_{kMaxLineLength};
};
