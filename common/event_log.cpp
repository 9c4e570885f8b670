#include "common/event_log.h"

#include <QDateTime>

#include <cstdio>

namespace {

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

std::string formatEventLine(const QDateTime& when, std::string_view tag, std::string_view message)
{
    std::string line = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString();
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
    std::string line = formatEventLine(QDateTime::currentDateTime(), programTag(), message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string escapeReceivedBytes(std::string_view bytes, std::size_t limit)
{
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
