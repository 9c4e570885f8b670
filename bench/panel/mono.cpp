// bench_mono: prints CLOCK_MONOTONIC in nanoseconds (the clock of the panel's
// trace lines).
// bench_mono exec PROGRAM ARGS...: writes "launch <ns>" on standard error,
// then runs PROGRAM in this process, so the launch time is taken as late as
// possible before the program starts.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

static long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "exec") == 0) {
        std::fprintf(stderr, "launch %lld\n", nowNs());
        std::fflush(stderr);
        execv(argv[2], argv + 2);
        std::perror("bench_mono: exec");
        return 127;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: bench_mono [exec PROGRAM ARGS...]\n");
        return 2;
    }
    std::printf("%lld\n", nowNs());
    return 0;
}
