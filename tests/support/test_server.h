// A scripted TCP server on 127.0.0.1 for the link tests, the fault tests and
// the session benchmark: plain sockets, driven from a thread of the test (its
// own or the script thread start() runs) while the panel's session loop runs on
// the main thread. Every blocking call has a time-out so a test cannot hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// One accepted connection, seen from the server's side.
class TestConnection {
public:
    explicit TestConnection(int fd = -1) : fd_(fd) {}
    TestConnection(TestConnection&& o) noexcept : fd_(o.fd_), input_(std::move(o.input_)) { o.fd_ = -1; }
    TestConnection& operator=(TestConnection&& o) noexcept;
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;
    ~TestConnection() { close(); }

    bool valid() const { return fd_ >= 0; }
    // Next CR LF line without its end; false on time-out or end of stream.
    bool readLine(std::string& line, int timeoutMs = 3000);
    // Whatever arrives within the time, without waiting for a line end.
    std::string readFor(int ms);
    // Sends every byte; false when the peer is gone or nothing could be sent
    // for timeoutMs. `sent` (when given) counts the bytes the system accepted.
    bool send(std::string_view bytes, int timeoutMs = 3000, std::uint64_t* sent = nullptr);
    // Reads until the peer closes or resets the connection; everything that
    // arrived meanwhile (lines already buffered included) is appended to
    // `received`. False on time-out or when there is no connection.
    bool waitClosed(int timeoutMs = 3000, std::string* received = nullptr);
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

class TestServer {
public:
    static constexpr int kDefaultBacklog = 16;

    // Listens at once on `port` (0: any free port) with `backlog` as for
    // listen(); throws std::runtime_error when it cannot.
    explicit TestServer(std::uint16_t port = 0, int backlog = kDefaultBacklog);
    // Waits for the script (see join) and stops listening.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The server process going away: connections are then refused.
    void stopListening();
    // Back on the same port.
    bool listenAgain();
    // Next connection, or an invalid one after the time-out.
    TestConnection accept(int timeoutMs = 3000);

    // Runs the script on a thread of its own; the destructor (or join) waits.
    void start(std::function<void(TestServer&)> script);
    void join();

private:
    int listenFd_ = -1;
    int backlog_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The registration line of the tests' sessions: five variables.
inline const std::string kTestRegistrationLine = "Arn.Inicio:59:63:72:47:56:";

// Whole milliseconds on the steady clock since t.
inline long long msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// A host that does not answer connection requests, as one switched off or
// behind a firewall that drops them: a listener that never accepts, its queue
// filled, so the system drops every further request unanswered.
class UnansweringServer {
public:
    UnansweringServer();
    ~UnansweringServer();
    UnansweringServer(const UnansweringServer&) = delete;
    UnansweringServer& operator=(const UnansweringServer&) = delete;

    std::uint16_t port() const { return server_.port(); }

private:
    TestServer server_{0, 0};
    std::vector<int> fillers_;  // connections holding the queue full
};

}  // namespace test_support
