// CR LF framing of a received byte stream, with a bound on the line length.
// Pure bookkeeping, no I/O: the line client appends what the socket gives and
// takes complete lines out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class LineBuffer {
public:
    // Longest line accepted by default, without its CR LF.
    static constexpr std::size_t kDefaultMaxLineLength = 64 * 1024;

    enum class Result {
        Line,     // a complete line was taken
        Partial,  // no complete line; the rest (within the bound) stays buffered
        TooLong,  // a line, or the unterminated rest, is longer than the bound;
                  // the buffer has been emptied and the stream cannot be framed
    };

    explicit LineBuffer(std::size_t maxLineLength = kDefaultMaxLineLength);

    std::size_t maxLineLength() const { return maxLineLength_; }

    // Room for n more received bytes at the end of the buffer; write into it,
    // then commit the number of bytes written (at most n). Bytes already taken
    // as lines are dropped first, so the storage holds at most the unreturned
    // rest plus n.
    char* prepare(std::size_t n);
    void commit(std::size_t written);

    // prepare + copy + commit.
    void append(std::string_view bytes);

    // Takes the next complete line, without its CR LF, into `line` (reusing its
    // storage). A lone LF does not end a line; a CR at the very end may still
    // become one. On Partial and TooLong `line` is empty.
    Result next(std::string& line);

    // Unreturned bytes (complete lines not yet taken plus the partial rest).
    std::size_t size() const { return buffer_.size() - start_; }
    // Bytes held in storage (for tests of the bound).
    std::size_t capacity() const { return buffer_.capacity(); }

    // Forgets everything buffered.
    void clear();

private:
    std::size_t maxLineLength_;
    // Unreturned bytes are buffer_[start_, size); bytes from start_ up to
    // scanned_ are known to hold no CR LF.
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
    // Size before the last prepare (where committed bytes go).
    std::size_t pending_ = 0;
};
