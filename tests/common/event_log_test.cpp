// The event log's line format, its local time, its escaping of received
// bytes, and the sink that tests install instead of standard error.
#include "common/event_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

TEST(EventLog, EscapesReceivedBytes)
{
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"", 80, ""},
        {"Arn.Resp:59=100:", 80, "Arn.Resp:59=100:"},
        {"a\\b\"c", 80, "a\\\\b\"c"},
        {"\r\n\t", 80, "\\r\\n\\t"},
        {std::string("a\0b", 3), 80, "a\\x00b"},
        {"\x01\x1b[2J\x7f\x80\xff", 80, "\\x01\\x1b[2J\\x7f\\x80\\xff"},
        {std::string(80, 'a'), 80, std::string(80, 'a')},
        {std::string(81, 'a'), 80, std::string(80, 'a') + "..."},
        // The limit counts received bytes, not the escaped text.
        {std::string(100, '\x02'), 3, "\\x02\\x02\\x02..."},
        {"abc", 0, "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeReceivedBytes(c.bytes, c.limit), c.shown) << "limit " << c.limit;
    EXPECT_EQ(escapeReceivedBytes(std::string(200, 'x')), std::string(80, 'x') + "...") << "80 bytes by default";
}

TEST(EventLog, LineFormat)
{
    const EventTime when{2026, 3, 4, 5, 6, 7, 89};
    EXPECT_EQ(formatEventLine(when, "panel", "connected to 127.0.0.1:8090"),
              "2026-03-04 05:06:07.089 panel: connected to 127.0.0.1:8090");
    // A configured host name can hold anything: one event stays one line,
    // while UTF-8 text stays readable.
    EXPECT_EQ(formatEventLine(when, "iocp-demo", "host a\nb\r\x1b[31m \xc3\xa9"),
              "2026-03-04 05:06:07.089 iocp-demo: host a\\x0ab\\x0d\\x1b[31m \xc3\xa9");
}

// A moment made from a local date and time (mktime takes it as local time)
// comes back as that date and time, with its milliseconds.
TEST(EventLog, LocalTimeToTheMillisecond)
{
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
    };
    const Case cases[] = {
        {2026, 12, 15, 10, 26, 12, 927},
        {2026, 1, 1, 0, 0, 0, 0},
        {2026, 7, 31, 23, 59, 59, 999},
        {2024, 2, 29, 12, 0, 30, 1},
    };
    for (const Case& c : cases) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_isdst = -1;
        const std::time_t seconds = std::mktime(&local);
        ASSERT_NE(seconds, std::time_t(-1));
        const auto when = std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(c.millisecond);
        const EventTime t = localEventTime(when);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.millisecond, c.millisecond);
    }
    // The whole line, from a moment.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 26;
    local.tm_sec = 12;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(927);
    EXPECT_EQ(formatEventLine(localEventTime(when), "panel", "connected"), "2026-12-15 10:26:12.927 panel: connected");
}

TEST(EventLog, SinkReceivesMessagesUntilRemoved)
{
    std::vector<std::string> outer, inner;
    {
        ScopedEventLogSink first([&](const std::string& m) { outer.push_back(m); });
        logEvent("one");
        {
            ScopedEventLogSink second([&](const std::string& m) { inner.push_back(m); });
            logEvent("two\nlines");
        }
        logEvent("three");
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"two\\x0alines"}));
}

// Without a sink, one whole line goes to standard error.
TEST(EventLog, WritesOneLineToStandardError)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ::dup2(::fileno(file), 2);
    setEventLogProgram("test-tag");
    logEvent("registration sent (5 variables)");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    setEventLogProgram("panel");

    std::rewind(file);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const std::string written(buffer, n);
    static const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} test-tag: registration sent \(5 variables\)\n)");
    EXPECT_TRUE(std::regex_match(written, line)) << written;
}

}  // namespace
