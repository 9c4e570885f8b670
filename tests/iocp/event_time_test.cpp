// The event log's time stamp, which it makes with the standard library, as
// Qt's QDateTime writes the same moment in local time ("yyyy-MM-dd
// hh:mm:ss.zzz"): byte for byte, in several time zones, summer time and
// half-hour zones among them, on both sides of their changes.
#include "common/event_log.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets TZ for the life of the object, then puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(EventTime, AsQtWritesIt)
{
    // POSIX zone rules, which need no time zone files: UTC, central Europe
    // (summer time from the last Sunday of March, 02:00, to the last Sunday
    // of October, 03:00), Newfoundland (-3:30, summer time) and India (+5:30).
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0,M11.1.0", "IST-5:30"};
    const std::int64_t hour = 3600 * 1000;
    const std::int64_t moments[] = {
        0,
        1'797'330'372'927,         // 2026-12-15 10:26:12.927 UTC
        1'774'744'200'000,         // 2026-03-29 00:30 UTC: central Europe's summer time begins at 01:00 UTC
        1'774'744'200'000 + hour,  // 01:30 UTC: after it began
        1'792'889'999'999,         // 2026-10-25 00:59:59.999 UTC: summer time's last millisecond there
        1'792'890'000'000,         // 01:00 UTC: winter time again
        1'767'225'599'999,         // 2025-12-31 23:59:59.999 UTC: the year's last millisecond
        951'782'400'001,           // 2000-02-29 00:00:00.001 UTC
        4'102'444'800'123,         // 2100-01-01 00:00:00.123 UTC
    };
    for (const char* zone : zones) {
        ScopedTimeZone z(zone);
        for (const std::int64_t ms : moments) {
            const std::chrono::system_clock::time_point when{std::chrono::milliseconds(ms)};
            const std::string qt =
                QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString();
            EXPECT_EQ(formatEventLine(localEventTime(when), "panel", "m"), qt + " panel: m")
                << zone << ", " << ms << " ms";
        }
    }
}

// The line logEvent writes now carries the time stamp Qt gives now (both read
// within the same second; taken again when a second ended between them).
TEST(EventTime, NowAsQtWritesIt)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto now = std::chrono::system_clock::now();
        const std::string qt =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
        const std::string ours = formatEventLine(localEventTime(now), "panel", "m").substr(0, qt.size());
        if (ours == qt)
            return;
    }
    FAIL() << "the current time stamp differs from Qt's";
}

}  // namespace
