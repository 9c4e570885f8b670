// The server side of the IOCP line protocol: framing of the client's lines,
// registration parsing, value lines and change-only sending.
#pragma once

#include "tools/iocp-demo/values.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

// Longest client line kept; longer lines are dropped whole.
constexpr std::size_t kMaxLineLength = 4096;

// Splits the client's byte stream into lines. A line ends at LF; a CR just
// before the LF is dropped (clients send CR LF, a lone LF is accepted too).
// At most maxLength bytes are buffered: a longer line is discarded up to its
// end, and the next line is read normally.
class LineReader {
public:
    explicit LineReader(std::size_t maxLength = kMaxLineLength) : maxLength_(maxLength) {}

    // onDropped, if given, is called where a discarded line ends, in its
    // place among the lines.
    void feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine,
              const std::function<void()>& onDropped = {});

    std::size_t buffered() const { return buffer_.size(); }
    // Lines dropped so far for being longer than maxLength.
    std::size_t dropped() const { return dropped_; }

private:
    std::size_t maxLength_;
    std::string buffer_;
    bool discarding_ = false;
    std::size_t dropped_ = 0;
};

enum class ClientLine {
    Registration,  // "Arn.Inicio:" followed by variable numbers
    KeepAlive,     // "Arn.Vivo"
    End,           // "Arn.Fin:"
    Other,         // anything else: ignored
};

ClientLine classifyClientLine(std::string_view line);

// Plain decimal with an optional sign, within the 32-bit range.
std::optional<std::int32_t> parseInt32(std::string_view text);

// The variable numbers of a registration line, in order, each once. Entries
// that are not whole numbers are skipped.
std::vector<int> parseRegistration(std::string_view line);

using Entries = std::vector<std::pair<int, std::int32_t>>;

// "Arn.Resp:" followed by "number=value:" for each entry, then CR LF.
std::string formatValueLine(const Entries& entries);

// Remembers what one client has been sent: after the first full set only the
// registered variables whose values changed are sent again.
class ChangeTracker {
public:
    // Replaces the registered variables and forgets what was sent, so that the
    // next diff is a full set.
    void setRegistered(std::vector<int> variables);
    const std::vector<int>& registered() const { return registered_; }

    // The registered variables present in current whose value differs from
    // the one last sent (or was never sent), in registration order; records
    // them as sent.
    Entries diff(const Values& current);

private:
    std::vector<int> registered_;
    Values sent_;
};

}  // namespace demo
