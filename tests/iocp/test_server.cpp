/*
 * Plays the server side of a link test with plain blocking sockets on the loopback address.
 * TestServer owns the listening socket and the thread that runs the script; accept hands out
 * TestConnection objects, each owning its descriptor and any bytes received beyond the last line
 * read. The reading calls poll before recv, against a deadline fixed on entry.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {
// poll also reports a hang-up or an error, so true means that recv or accept has something to
// report, not that data is there.
bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}
}  // namespace

TestConnection& TestConnection::operator=(TestConnection&& o) noexcept {
    if (this != &o) {
        // Closes the connection held so far, then takes over the other's descriptor and marks that
        // one -1, so a descriptor keeps a single owner.
        close();
        fd_ = o.fd_;
        buffer_ = std::move(o.buffer_);
        o.fd_ = -1;
    }
    return *this;
}

TestConnection::~TestConnection() { close(); }

void TestConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TestConnection::readLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the socket is touched: if "a\r\nb\r\n" arrives in one
        // chunk, the next call returns "b" even when the stream has ended.
        if (const auto at = buffer_.find("\r\n"); at != std::string::npos) {
            line = buffer_.substr(0, at);
            buffer_.erase(0, at + 2);
            return true;
        }
        // Recomputed each round, so data trickling in cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (fd_ < 0 || left <= 0 || !waitReadable(fd_, static_cast<int>(left))) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool TestConnection::waitClosed(int timeoutMs, std::string* rest) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (rest) *rest = buffer_;
    buffer_.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (fd_ < 0 || left <= 0 || !waitReadable(fd_, static_cast<int>(left))) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // closed.
        if (n <= 0) return true;
        if (rest) rest->append(chunk, static_cast<std::size_t>(n));
    }
}

std::string TestConnection::readFor(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string got = buffer_;
    buffer_.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (fd_ < 0 || left <= 0 || !waitReadable(fd_, static_cast<int>(left))) return got;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return got;
        got.append(chunk, static_cast<std::size_t>(n));
    }
}

bool TestConnection::send(std::string_view bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
        // closed peer would raise SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return done == bytes.size();
}

TestServer::TestServer(std::uint16_t port) {
    port_ = port;
    if (!listenAgain()) throw std::runtime_error("test server cannot listen");
}

TestServer::~TestServer() {
    // Joined first because the script may still be using the listening socket.
    join();
    stopListening();
}

void TestServer::stopListening() {
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

bool TestServer::listenAgain() {
    stopListening();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // Lets the same port be bound again while earlier connections on it linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the system picks one; storing it makes a later listenAgain reuse that number.
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    return true;
}

TestConnection TestServer::accept(int timeoutMs) {
    if (listenFd_ < 0 || !waitReadable(listenFd_, timeoutMs)) return TestConnection();
    return TestConnection(::accept(listenFd_, nullptr, nullptr));
}

void TestServer::start(std::function<void(TestServer&)> script) {
    // Assigning to a thread that is still joinable would call std::terminate, so an earlier script
    // is waited for.
    join();
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

void TestServer::join() {
    if (thread_.joinable()) thread_.join();
}
