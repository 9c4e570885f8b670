// bench_panel_server: an IOCP server for the whole-panel benchmark.
//
//   bench_panel_server --mode silent  [--port N]
//   bench_panel_server --mode latency [--port N] --log FILE [--seed S]
//
// Prints "port N" on standard output once listening (--port 0, the default,
// picks a free port), and "registered" for each client's registration. Accepts any number of clients and reads what they send.
// silent: never sends anything (a connected panel with no data).
// latency: once a client has registered ("Arn.Inicio:..."), sends it a value
// line at random intervals of 100 to 179 ms, each changing the airspeed (59),
// the heading (79) and the clock's seconds (4) by more than the panel's
// thresholds, and logs "sent <CLOCK_MONOTONIC ns> ias=V hdg=H sec=S" with the
// time taken just before the line is written.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: bench_panel_server --mode silent|latency [--port N] [--log FILE] [--seed S]\n");
    std::exit(2);
}

struct Client {
    int fd;
    std::string input;
    bool registered = false;
    long long nextSend = 0;
};

volatile sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv)
{
    std::string mode, logPath;
    int port = 0;
    std::uint32_t seed = 12345;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            usage();
        if (a == "--mode")
            mode = argv[++i];
        else if (a == "--port")
            port = std::atoi(argv[++i]);
        else if (a == "--log")
            logPath = argv[++i];
        else if (a == "--seed")
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else
            usage();
    }
    const bool latency = mode == "latency";
    if (!latency && mode != "silent")
        usage();
    if (latency && logPath.empty())
        usage();
    FILE* log = nullptr;
    if (latency && !(log = std::fopen(logPath.c_str(), "w"))) {
        std::perror("bench_panel_server: log");
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 8) != 0) {
        std::perror("bench_panel_server: listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("port %d\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    std::uint32_t rng = seed ? seed : 1;
    auto random = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    std::int64_t step = 0;
    std::vector<Client> clients;
    while (!stopRequested) {
        long long wait = 200;
        const long long now = nowNs();
        for (const Client& c : clients)
            if (c.registered)
                wait = std::min(wait, std::max(0LL, (c.nextSend - now) / 1000000));
        std::vector<pollfd> fds{{lfd, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            const int fd = accept(lfd, nullptr, nullptr);
            if (fd >= 0) {
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back({fd, {}, false, 0});
            }
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            if (i + 1 < fds.size() && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                const ssize_t n = read(c.fd, buf, sizeof buf);
                if (n <= 0) {
                    close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.input.append(buf, static_cast<std::size_t>(n));
                if (c.input.size() > 65536)
                    c.input.erase(0, c.input.size() - 65536);
                if (!c.registered && c.input.find("Arn.Inicio:") != std::string::npos &&
                    c.input.find("\r\n") != std::string::npos) {
                    c.registered = true;
                    std::printf("registered\n");
                    std::fflush(stdout);
                    c.nextSend = nowNs() + 500 * 1000000LL;  // let the panel settle
                }
            }
            if (latency && c.registered && c.fd >= 0 && nowNs() >= c.nextSend) {
                ++step;
                const std::int64_t ias = 10000 + 60 * step;
                const std::int64_t hdg = (700 * step) % 36000;
                const std::int64_t sec = step % 60;
                char line[128];
                const int n = std::snprintf(line, sizeof line, "Arn.Resp:59=%lld:79=%lld:4=%lld:\r\n", (long long)ias,
                                            (long long)hdg, (long long)sec);
                const long long sent = nowNs();
                if (write(c.fd, line, static_cast<std::size_t>(n)) != n) {
                    close(c.fd);
                    c.fd = -1;
                    continue;
                }
                std::fprintf(log, "sent %lld ias=%lld hdg=%lld sec=%lld\n", sent, (long long)ias, (long long)hdg,
                             (long long)sec);
                std::fflush(log);
                c.nextSend = sent + (100 + random() % 80) * 1000000LL;
            }
        }
        std::vector<Client> open;
        for (Client& c : clients)
            if (c.fd >= 0)
                open.push_back(std::move(c));
        clients.swap(open);
    }
    for (Client& c : clients)
        close(c.fd);
    close(lfd);
    if (log)
        std::fclose(log);
    return 0;
}
