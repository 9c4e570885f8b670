/*
 * Turns an event message into one line of text and sends it either to the installed sink or to
 * standard error. The tag and the sink are process-wide state held in function-local statics and
 * read at each logEvent call, without a lock, so a change applies from the next event on. The sink
 * gets the escaped message alone, while standard error also gets the time and tag. Received bytes
 * go through a separate, stricter escape that a caller applies before logging.
 */
#include "common/event_log.h"

#include <cstdio>
#include <ctime>

namespace {

// Built on first use, so logging also works while other files' statics are still being
// initialised.
std::string& programTag()
{
    static std::string tag = "panel";
    return tag;
}

EventLogSink& installedSink()
{
    static EventLogSink sink;
    return sink;
}

// Two lower-case digits, high half first: 0x1b becomes \x1b.
void appendHex(std::string& out, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
}

// Keeps UTF-8 text (paths, host names) readable; only what could break the
// line or drive the terminal is escaped.
std::string withoutControlBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, as they are parts of UTF-8 sequences. Backslashes
        // pass too, so text already escaped by escapeReceivedBytes is not escaped twice.
        if (byte < 0x20 || byte == 0x7f)
            appendHex(out, byte);
        else
            out += c;
    }
    return out;
}

}  // namespace

void setEventLogProgram(std::string_view tag) { programTag() = std::string(tag); }

EventLogSink setEventLogSink(EventLogSink sink)
{
    EventLogSink previous = std::move(installedSink());
    installedSink() = std::move(sink);
    return previous;
}

EventTime localEventTime(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch());
    // Rounds down rather than toward zero, so the milliseconds stay within 0 to 999 before 1970
    // too: -1 ms gives second -1 and 999 ms.
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto seconds = std::time_t(wholeSeconds.count());
    std::tm local{};
    // The zone is read again each time, so that a change of it shows in the
    // next line.
#ifdef _WIN32
    _tzset();
    localtime_s(&local, &seconds);
#else
    tzset();
    localtime_r(&seconds, &local);
#endif
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            int((sinceEpoch - wholeSeconds).count())};
}

std::string formatEventLine(const EventTime& when, std::string_view tag, std::string_view message)
{
    // Seven ints of at most 11 characters and six separators make 83, so the stamp is never cut
    // and n stays below the size.
    char stamp[96];
    const int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", when.year, when.month,
                                when.day, when.hour, when.minute, when.second, when.millisecond);
    std::string line(stamp, std::size_t(n > 0 ? n : 0));
    line += ' ';
    line += withoutControlBytes(tag);
    line += ": ";
    line += withoutControlBytes(message);
    return line;
}

void logEvent(std::string_view message)
{
    if (const EventLogSink& sink = installedSink()) {
        sink(withoutControlBytes(message));
        return;
    }
    std::string line = formatEventLine(localEventTime(std::chrono::system_clock::now()), programTag(), message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string escapeReceivedBytes(std::string_view bytes, std::size_t limit)
{
    // The limit counts received bytes, not output: one byte can become four characters.
    const std::string_view shown = bytes.substr(0, limit);
    std::string out;
    out.reserve(shown.size() + 8);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7f)
                appendHex(out, byte);
            else
                out += c;
        }
    }
    if (bytes.size() > limit)
        out += "...";
    return out;
}
