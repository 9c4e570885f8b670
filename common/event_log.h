// One line per event on standard error: what the program is doing, for a user
// who started it from a terminal. Events are rare (connections, failures,
// start-up); nothing here belongs on a per-line or per-frame path.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The program's tag written after the time stamp ("panel", "iocp-demo").
void setEventLogProgram(std::string_view tag);

// Writes "yyyy-MM-dd hh:mm:ss.zzz tag: message" (local time) and a line end to
// standard error in one write, or hands the message to the installed sink.
// Control bytes in the message are escaped, so one event is always one line.
void logEvent(std::string_view message);

// Receives every message instead of standard error (tests). An empty sink
// restores standard error. Returns the sink it replaces.
using EventLogSink = std::function<void(const std::string& message)>;
EventLogSink setEventLogSink(EventLogSink sink);

// Installs a sink for the life of the object, then puts the previous one back.
class ScopedEventLogSink {
public:
    explicit ScopedEventLogSink(EventLogSink sink) : previous_(setEventLogSink(std::move(sink))) {}
    ~ScopedEventLogSink() { setEventLogSink(std::move(previous_)); }
    ScopedEventLogSink(const ScopedEventLogSink&) = delete;
    ScopedEventLogSink& operator=(const ScopedEventLogSink&) = delete;

private:
    EventLogSink previous_;
};

// A moment as the event log writes it: local time, to the millisecond.
struct EventTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The moment in the local time zone (as TZ, or the system's setting, gives it
// at the time of the call).
EventTime localEventTime(std::chrono::system_clock::time_point when);

// The line logEvent writes for a message at the given time, without its line
// end.
std::string formatEventLine(const EventTime& when, std::string_view tag, std::string_view message);

// Received bytes made safe to show: at most `limit` bytes of them, printable
// ASCII as it is, backslash as \\, CR LF and tab as \r \n \t, every other byte
// as \xHH; "..." follows when the text was longer than `limit`.
std::string escapeReceivedBytes(std::string_view bytes, std::size_t limit = 80);
