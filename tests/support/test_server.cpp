/*
 * Plays the server's end of loopback TCP connections under time limits. Timed calls on a
 * connection fix a deadline at entry and poll with what is left of it, so partial reads or writes
 * share one budget. Bytes received past a line's end stay in input_, which readLine, readFor and
 * waitClosed use up before they turn to the socket. TestServer keeps its port number while not
 * listening, so it can come back on it, and runs one script thread at a time. UnansweringServer
 * takes such a listener and fills its queue without accepting.
 */
#include "tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    // The cast cuts toward zero, so 0.6 ms left counts as 0. A passed deadline must also give 0,
    // since poll takes a negative time-out as waiting for ever.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events; a time-out of 0 still looks once.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // poll reports an error or hang-up whatever events were asked for, so true can also mean a
    // broken connection; the caller's next recv or send finds out.
    return r > 0;
}

}  // namespace

TestConnection& TestConnection::operator=(TestConnection&& o) noexcept
{
    if (this != &o) {
        close();
        fd_ = o.fd_;
        input_ = std::move(o.input_);
        // The descriptor now belongs to this object; left in o, it would be closed a second time
        // by o's destructor.
        o.fd_ = -1;
    }
    return *this;
}

bool TestConnection::readLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the socket and the deadline are looked at, so a line
        // already held is returned even with a time-out of 0 or after the peer closed. Searching
        // the whole buffer finds a CR LF split between two reads.
        if (const auto end = input_.find("\r\n"); end != std::string::npos) {
            line = input_.substr(0, end);
            input_.erase(0, end + 2);
            return true;
        }
        if (fd_ < 0 || !waitFor(fd_, POLLIN, msLeft(deadline)))
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // An unfinished line stays in input_ here and on time-out, so a later call can complete
        // it.
        if (n <= 0)
            return false;
        input_.append(buf, static_cast<std::size_t>(n));
    }
}

std::string TestConnection::readFor(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::string got = std::move(input_);
    // A moved-from string has an unspecified value; without this, old bytes could be delivered
    // twice.
    input_.clear();
    while (fd_ >= 0 && waitFor(fd_, POLLIN, msLeft(deadline))) {
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

bool TestConnection::send(std::string_view bytes, int timeoutMs, std::uint64_t* sent)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        if (fd_ < 0)
            return false;
        // MSG_DONTWAIT makes a full socket buffer return EAGAIN, so the waiting happens in waitFor
        // under the deadline. MSG_NOSIGNAL turns a write to a closed peer into an error instead of
        // a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            if (sent)
                *sent += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(fd_, POLLOUT, msLeft(deadline)))
                return false;
            continue;
        }
        return false;  // reset or closed by the peer
    }
    return true;
}

bool TestConnection::waitClosed(int timeoutMs, std::string* received)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (received)
        *received += input_;
    input_.clear();
    for (;;) {
        if (fd_ < 0 || !waitFor(fd_, POLLIN, msLeft(deadline)))
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // End of stream (0) and a reset (-1) both count as closed.
        if (n <= 0)
            return true;
        if (received)
            received->append(buf, static_cast<std::size_t>(n));
    }
}

void TestConnection::shutdownWrite()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

void TestConnection::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TestConnection::reset()
{
    if (fd_ >= 0) {
        // Lingering on with a time of zero makes the close discard unsent data and send a reset
        // instead of a FIN, so it must be set before close().
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close();
}

TestServer::TestServer(std::uint16_t port, int backlog) : backlog_(backlog), port_(port)
{
    if (!listenAgain())
        throw std::runtime_error("test server cannot listen");
}

TestServer::~TestServer()
{
    // The script may still be using the listener through its TestServer reference, so its thread
    // has to end before the descriptor is closed.
    join();
    stopListening();
}

void TestServer::stopListening()
{
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

bool TestServer::listenAgain()
{
    stopListening();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Lets bind take the same port again while earlier connections on it are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog_) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // With port 0 the system has picked a number; keeping it makes the next listenAgain bind that
    // same port.
    port_ = ntohs(a.sin_port);
    listenFd_ = fd;
    return true;
}

TestConnection TestServer::accept(int timeoutMs)
{
    if (listenFd_ < 0 || !waitFor(listenFd_, POLLIN, timeoutMs))
        return TestConnection();
    // A failed accept4 gives -1, which makes an invalid connection just as a time-out does.
    return TestConnection(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
}

void TestServer::start(std::function<void(TestServer&)> script)
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier script is
    // waited for first.
    join();
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

void TestServer::join()
{
    if (thread_.joinable())
        thread_.join();
}

UnansweringServer::UnansweringServer()
{
    // Requests complete while the queue has room; the first that does not
    // complete shows it full (and keeps asking, which does no harm).
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server_.port());
    for (int i = 0; i < 16; ++i) {
        // A non-blocking connect returns EINPROGRESS at once, which leaves the wait for the answer
        // to waitFor and its 300 ms.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        fillers_.push_back(fd);
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (r != 0 && errno != EINPROGRESS)
            throw std::runtime_error("cannot fill the test server's queue");
        if (r != 0 && !waitFor(fd, POLLOUT, 300))
            return;  // unanswered: the queue is full
    }
    throw std::runtime_error("the test server's queue did not fill");
}

UnansweringServer::~UnansweringServer()
{
    for (int fd : fillers_)
        ::close(fd);
}

}  // namespace test_support
