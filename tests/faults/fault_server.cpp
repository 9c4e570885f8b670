/*
 * Plays the server's side of a TCP link on loopback, with calls that let a test stall, half-close,
 * reset or vanish at a chosen moment. A listening object hands each accepted socket to a
 * connection object, which owns the descriptor and keeps received bytes not yet returned as lines.
 * Reads and writes turn their time-out into one deadline and wait with poll for what is left of
 * it. A descriptor of -1 means closed throughout.
 */
#include "tests/faults/fault_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait forever"; past the deadline, poll
// only checks once.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Also true on an error or hang-up, which the caller's next recv or send then reports.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// The colon test demands the whole key, and strtol skips the padding and stops before the unit.
// Gives -1 when the file or key is missing.
long statusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb;
}

}  // namespace

long ResidentKb() { return statusKb("VmRSS"); }
long PeakResidentKb() { return statusKb("VmHWM"); }

FaultConnection& FaultConnection::operator=(FaultConnection&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        input_ = std::move(o.input_);
        o.fd_ = -1;
    }
    return *this;
}

bool FaultConnection::readLine(std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto end = input_.find("\r\n");
        if (end != std::string::npos) {
            line = input_.substr(0, end);
            // Bytes after the line end stay for the next call: "ab\r\ncd" returns "ab" and keeps
            // "cd".
            input_.erase(0, end + 2);
            return true;
        }
        if (fd_ < 0 || !waitFor(fd_, POLLIN, msLeft(deadline))) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        input_.append(buf, static_cast<std::size_t>(n));
    }
}

bool FaultConnection::sendAll(std::string_view bytes, int timeoutMs, std::uint64_t* sent) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        // MSG_DONTWAIT makes a full socket buffer return EAGAIN, so the wait below stays under the
        // deadline; MSG_NOSIGNAL turns a broken pipe into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            if (sent) *sent += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(fd_, POLLOUT, msLeft(deadline))) return false;
            continue;
        }
        return false;  // reset or closed by the panel
    }
    return true;
}

bool FaultConnection::waitClosed(int timeoutMs, std::string* received) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (received) *received += input_;
    input_.clear();
    while (fd_ >= 0) {
        if (!waitFor(fd_, POLLIN, msLeft(deadline))) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // End of stream and a reset both count as closed.
        if (n <= 0) return true;
        if (received) received->append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void FaultConnection::shutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void FaultConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FaultConnection::reset() {
    if (fd_ >= 0) {
        // Lingering for zero seconds makes close discard unsent data and send RST instead of FIN.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close();
}

FaultServer::FaultServer(int backlog) : backlog_(backlog) { listenAgain(); }

FaultServer::~FaultServer() { stopListening(); }

void FaultServer::stopListening() {
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

bool FaultServer::listenAgain() {
    stopListening();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 on the first call lets the system choose; the number read back below is reused by
    // later calls.
    a.sin_port = htons(port_);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, backlog_) != 0) {
        stopListening();
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
}

FaultConnection FaultServer::accept(int timeoutMs) {
    if (listenFd_ < 0 || !waitFor(listenFd_, POLLIN, timeoutMs)) return FaultConnection();
    return FaultConnection(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
}
