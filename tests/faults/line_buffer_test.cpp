// The CR LF framing used by the line client: cases a socket produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "iocp/line_buffer.h"

namespace {

using R = LineBuffer::Result;

// Feeds the pieces in order, taking every complete line after each piece as
// the line client does; returns the lines, and "!" where the bound was hit.
std::vector<std::string> frame(const std::vector<std::string>& pieces, std::size_t max = 8)
{
    LineBuffer b(max);
    std::vector<std::string> out;
    std::string line;
    for (const auto& p : pieces) {
        b.append(p);
        for (R r; (r = b.next(line)) != R::Partial;) {
            if (r == R::TooLong) {
                out.push_back("!");
                EXPECT_EQ(b.size(), 0u);
                break;
            }
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

TEST(LineBuffer, Framing)
{
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {"two lines in one piece", {"ab\r\ncd\r\n"}, {"ab", "cd"}},
        {"CR and LF in different pieces", {"ab\r", "\ncd\r", "\n"}, {"ab", "cd"}},
        {"byte by byte", {"a", "b", "\r", "\n", "\r", "\n"}, {"ab", ""}},
        {"lone LF ends nothing", {"ab\ncd\n"}, {}},
        {"LF CR is no line end", {"ab\n\rcd"}, {}},
        {"CR CR LF keeps one CR", {"a\r\r\n"}, {"a\r"}},
        {"NUL bytes are line content", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}},
        {"empty lines", {"\r\n\r\n"}, {"", ""}},
        {"exactly the bound", {"12345678\r\n"}, {"12345678"}},
        {"one over the bound, complete", {"123456789\r\n"}, {"!"}},
        {"one over the bound, unterminated", {"123456789"}, {"!"}},
        {"bound plus a trailing CR waits", {"12345678\r", "\n"}, {"12345678"}},
        {"rest grows past the bound", {"1234", "5678", "9"}, {"!"}},
        {"lines before an over-long rest come out", {"ab\r\n123456789"}, {"ab", "!"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame(c.pieces), c.lines) << c.what;
}

TEST(LineBuffer, PartialCommitKeepsOnlyWrittenBytes)
{
    LineBuffer b;
    char* room = b.prepare(16);
    std::memcpy(room, "ab\r\nXXXXXXXXXXXX", 16);
    b.commit(4);
    std::string line;
    EXPECT_EQ(b.next(line), R::Line);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(b.next(line), R::Partial);
    EXPECT_EQ(b.size(), 0u);
}

// A server that never ends its line: the storage stays near the bound however
// much arrives, because the buffer reports the over-long rest and is emptied.
TEST(LineBuffer, StorageStaysBoundedUnderEndlessData)
{
    LineBuffer b;  // the panel's 64 KiB bound
    const std::string chunk(16 * 1024, 'x');
    std::string line;
    std::size_t tooLong = 0, most = 0;
    for (int i = 0; i < 6400; ++i) {  // 100 MiB
        b.append(chunk);
        if (b.next(line) == R::TooLong)
            ++tooLong;
        most = std::max(most, b.capacity());
    }
    EXPECT_EQ(tooLong, 6400u / 5);  // every fifth piece passes 64 KiB
    EXPECT_LE(most, 4 * LineBuffer::kDefaultMaxLineLength);
}
