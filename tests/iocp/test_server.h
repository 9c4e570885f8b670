// A scripted TCP server on 127.0.0.1 for the link tests. The script runs on a
// thread of its own; every blocking call has a time-out so a test cannot hang.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

class TestConnection {
public:
    explicit TestConnection(int fd = -1) : fd_(fd) {}
    TestConnection(TestConnection&& o) noexcept : fd_(o.fd_), buffer_(std::move(o.buffer_)) { o.fd_ = -1; }
    TestConnection& operator=(TestConnection&& o) noexcept;
    ~TestConnection();

    bool valid() const { return fd_ >= 0; }
    // Reads one CR LF line (without it). False on time-out or end of stream.
    bool readLine(std::string& line, int timeoutMs = 3000);
    // Waits until the client closes (end of stream or reset), discarding data.
    // Returns the bytes that arrived meanwhile through `rest` when given.
    bool waitClosed(int timeoutMs = 3000, std::string* rest = nullptr);
    // Returns whatever arrives within the time, without waiting for a line end.
    std::string readFor(int ms);
    bool send(std::string_view bytes);
    void close();

private:
    int fd_;
    std::string buffer_;
};

class TestServer {
public:
    // Listens at once on the given port (0: any free port).
    explicit TestServer(std::uint16_t port = 0);
    ~TestServer();

    std::uint16_t port() const { return port_; }
    // Stops listening (connections are then refused) / listens again on the
    // same port.
    void stopListening();
    bool listenAgain();

    // Next connection, or an invalid one after the time-out.
    TestConnection accept(int timeoutMs = 3000);

    // Runs the script on the server thread; the destructor (or join) waits.
    void start(std::function<void(TestServer&)> script);
    void join();

private:
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
