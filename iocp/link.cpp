/*
 * Words the link's durations and times a connection attempt in two phases: start opens the look-up
 * clock, the first overdue call past the look-up opens the answer clock, and timeLeft reads
 * whichever is running.
 */
#include "iocp/link.h"

#include <algorithm>

std::string secondsText(int ms)
{
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    // Tenths are cut, not rounded: 1990 gives "1.9 s".
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

namespace {
int msUntil(ConnectDeadline::Clock::time_point deadline, ConnectDeadline::Clock::time_point now)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // A passed deadline gives 0, not a negative wait; the cap keeps the narrowing to int in range.
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}
}  // namespace

void ConnectDeadline::start(Clock::time_point now)
{
    started_ = now;
    requestSeen_ = false;
}

std::string ConnectDeadline::overdue(bool lookingUp, Clock::time_point now, int connectTimeoutMs,
                                     const std::string& host)
{
    if (lookingUp) {
        if (now - started_ >= std::chrono::milliseconds(kLookupTimeoutMs))
            return "no address for " + host + " within " + secondsText(kLookupTimeoutMs);
        return {};
    }
    if (!requestSeen_) {
        // Latched until the next start, so later polls cannot push the deadline back.
        requestSeen_ = true;
        requestSent_ = now;
    }
    if (now - requestSent_ >= std::chrono::milliseconds(connectTimeoutMs))
        return "no answer within " + secondsText(connectTimeoutMs);
    return {};
}

int ConnectDeadline::timeLeft(Clock::time_point now, int connectTimeoutMs) const
{
    // Only overdue switches phases, so until it is polled after the look-up this still counts the
    // look-up's limit.
    if (!requestSeen_)
        return msUntil(started_ + std::chrono::milliseconds(kLookupTimeoutMs), now);
    return msUntil(requestSent_ + std::chrono::milliseconds(connectTimeoutMs), now);
}
