// What the session needs of its link to the IOCP server: a line client that
// connects in steps (so the window is served while a server is asked), writes
// and reads CR LF lines, and says why an attempt failed. Free of any toolkit:
// each platform's shell brings its own (LineClient on Qt's sockets).
#pragma once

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
