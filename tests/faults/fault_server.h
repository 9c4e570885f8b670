// A misbehaving IOCP server for the fault tests: plain sockets on 127.0.0.1,
// driven from a thread of the test while the panel's session loop runs on the
// main thread. Every blocking call has a time-out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class FaultConnection {
public:
    explicit FaultConnection(int fd = -1) : fd_(fd) {}
    FaultConnection(FaultConnection&& o) noexcept : fd_(o.fd_), input_(std::move(o.input_)) { o.fd_ = -1; }
    FaultConnection& operator=(FaultConnection&& o) noexcept;
    FaultConnection(const FaultConnection&) = delete;
    FaultConnection& operator=(const FaultConnection&) = delete;
    ~FaultConnection() { close(); }

    bool valid() const { return fd_ >= 0; }
    // Next CR LF line without its end; false on time-out or end of stream.
    bool readLine(std::string& line, int timeoutMs);
    // Sends every byte; false when the peer is gone or nothing could be sent
    // for timeoutMs. `sent` (when given) counts the bytes the system accepted.
    bool sendAll(std::string_view bytes, int timeoutMs = 3000, std::uint64_t* sent = nullptr);
    // Reads until the peer closes or resets the connection; everything that
    // arrived meanwhile is appended to `received`. False on time-out.
    bool waitClosed(int timeoutMs, std::string* received = nullptr);
    // Ends the server's side of the stream (the panel reads end of stream)
    // while still reading what the panel sends.
    void shutdownWrite();
    // Closes with FIN, or with a reset as a killed process with unread data does.
    void close();
    void reset();

private:
    int fd_;
    std::string input_;
};

class FaultServer {
public:
    // Listens at once on a free port; `backlog` as for listen().
    explicit FaultServer(int backlog = 16);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The server process going away: connections are then refused.
    void stopListening();
    // Back on the same port.
    bool listenAgain();
    // Next connection, or an invalid one after the time-out.
    FaultConnection accept(int timeoutMs);

private:
    int listenFd_ = -1;
    int backlog_;
    std::uint16_t port_ = 0;
};

// Resident and peak resident memory of this process in kB (/proc/self/status).
long ResidentKb();
long PeakResidentKb();
