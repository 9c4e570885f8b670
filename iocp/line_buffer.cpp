#include "iocp/line_buffer.h"

#include <cstring>

LineBuffer::LineBuffer(std::size_t maxLineLength) : maxLineLength_(maxLineLength) {}

char* LineBuffer::prepare(std::size_t n)
{
    // Drop what was already returned before growing.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + n);
    pending_ = old;
    return buffer_.data() + old;
}

void LineBuffer::commit(std::size_t written)
{
    const std::size_t room = buffer_.size() - pending_;
    buffer_.resize(pending_ + (written < room ? written : room));
    pending_ = buffer_.size();
}

void LineBuffer::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    char* at = prepare(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    commit(bytes.size());
}

LineBuffer::Result LineBuffer::next(std::string& line)
{
    line.clear();
    const std::size_t size = buffer_.size();
    // Resume one byte back: a CR may end what was scanned before.
    std::size_t from = scanned_ > start_ ? scanned_ - 1 : start_;
    const char* base = buffer_.data();
    while (from < size) {
        const void* cr = std::memchr(base + from, '\r', size - from);
        if (cr == nullptr)
            break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        if (at + 1 >= size)
            break;  // the CR is the last byte so far
        if (base[at + 1] == '\n') {
            if (at - start_ > maxLineLength_) {
                clear();
                return Result::TooLong;
            }
            line.assign(base + start_, at - start_);
            start_ = scanned_ = at + 2;
            if (start_ == size) {
                // Everything returned: start over at the front, keeping storage.
                buffer_.clear();
                start_ = scanned_ = pending_ = 0;
            }
            return Result::Line;
        }
        from = at + 1;
    }
    scanned_ = size;
    std::size_t rest = size - start_;
    if (rest > 0 && buffer_.back() == '\r')
        --rest;  // may still become a line end
    if (rest > maxLineLength_) {
        clear();
        return Result::TooLong;
    }
    return Result::Partial;
}

void LineBuffer::clear()
{
    buffer_.clear();
    start_ = scanned_ = pending_ = 0;
}
