/*
 * Cuts a client's byte stream into lines, sorts and parses them, and builds reply lines that carry
 * only changed values. Received bytes pass through LineReader, then classifyClientLine; a
 * registration goes on to parseRegistration, whose list is meant for ChangeTracker. Its diff picks
 * the entries for formatValueLine and marks them as sent in the same step, so a result that is not
 * written out is a change the client never hears of.
 */
#include "tools/iocp-demo/protocol.h"

#include <charconv>
#include <unordered_set>

namespace demo {

void LineReader::feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine,
                      const std::function<void()>& onDropped)
{
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        if (!discarding_) {
            // With maxLength_ 4, "abcd" plus CR makes 5 bytes and fits, while a sixth byte starts
            // discarding. Five bytes without a CR also fit here and are dropped by the size check
            // further down.
            if (buffer_.size() + piece.size() > maxLength_ + 1) {  // +1: room for the CR before LF
                buffer_.clear();
                discarding_ = true;
                ++dropped_;
            } else {
                buffer_.append(piece);
            }
        }
        // An unfinished line stays in buffer_, or keeps discarding_ set, until a later call brings
        // its LF.
        if (lf == std::string_view::npos)
            return;
        bytes.remove_prefix(lf + 1);
        if (discarding_) {
            discarding_ = false;
            if (onDropped)
                onDropped();
            continue;
        }
        // The swap leaves buffer_ empty before the callback runs. The view given to onLine points
        // into this local string and is valid only during the call.
        std::string line;
        line.swap(buffer_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() <= maxLength_) {
            onLine(line);
        } else {
            ++dropped_;
            if (onDropped)
                onDropped();
        }
    }
}

ClientLine classifyClientLine(std::string_view line)
{
    if (line.starts_with("Arn.Inicio:"))
        return ClientLine::Registration;
    if (line.starts_with("Arn.Vivo"))
        return ClientLine::KeepAlive;
    if (line.starts_with("Arn.Fin"))
        return ClientLine::End;
    return ClientLine::Other;
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+')
        digits.remove_prefix(1);  // from_chars takes '-' but not '+'
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Turns down trailing characters, as in "12x", and numbers out of range, such as 2147483648.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::vector<int> parseRegistration(std::string_view line)
{
    std::vector<int> vars;
    if (classifyClientLine(line) != ClientLine::Registration)
        return vars;
    std::string_view rest = line.substr(std::string_view("Arn.Inicio:").size());
    std::unordered_set<int> seen;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view token = rest.substr(0, colon);
        // "Arn.Inicio:5:7:5:" gives 5, 7: the second 5 fails the insert.
        if (const auto v = parseInt32(token); v && seen.insert(*v).second)
            vars.push_back(*v);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return vars;
}

std::string formatValueLine(const Entries& entries)
{
    std::string line = "Arn.Resp:";
    // Only an estimate: an entry can be longer than 14 characters, and the string then grows.
    line.reserve(9 + entries.size() * 14 + 2);
    for (const auto& [number, value] : entries) {
        line += std::to_string(number);
        line += '=';
        line += std::to_string(value);
        line += ':';
    }
    line += "\r\n";
    return line;
}

void ChangeTracker::setRegistered(std::vector<int> variables)
{
    registered_ = std::move(variables);
    sent_.clear();
}

Entries ChangeTracker::diff(const Values& current)
{
    Entries out;
    for (int number : registered_) {
        const auto it = current.find(number);
        // Nothing is recorded for a variable without a value, so it goes out once it has one.
        if (it == current.end())
            continue;
        const auto sent = sent_.find(number);
        if (sent != sent_.end() && sent->second == it->second)
            continue;
        sent_[number] = it->second;
        out.emplace_back(number, it->second);
    }
    return out;
}

}  // namespace demo
