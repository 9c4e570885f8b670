// Fuzz target of the CR LF framing: the input is cut into the pieces a socket
// might deliver; every line taken must be the next CR LF-ended piece of the
// whole stream, the bound must be enforced exactly, and the storage must stay
// bounded by the line bound plus the last piece.
//
// Input: byte 0 picks the line bound (1 … 64, or the panel's 64 KiB when 0);
// then pieces, each a header byte h and (h & 0x7F) bytes. With h's high bit
// set the piece is written through prepare/commit with room to spare, and only
// part of the room is committed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iocp/line_buffer.h"

namespace {

[[noreturn]] void failure(const char* what)
{
    std::fprintf(stderr, "line buffer fuzz: %s\n", what);
    std::abort();
}

// The plain reading of the framing rules on the whole stream received so far.
struct Reference {
    std::string stream;
    std::size_t pos = 0;
    std::size_t max;

    LineBuffer::Result next(std::string& line)
    {
        line.clear();
        const std::size_t at = stream.find("\r\n", pos);
        if (at != std::string::npos) {
            if (at - pos > max)
                return LineBuffer::Result::TooLong;
            line = stream.substr(pos, at - pos);
            pos = at + 2;
            return LineBuffer::Result::Line;
        }
        std::size_t rest = stream.size() - pos;
        if (rest > 0 && stream.back() == '\r')
            --rest;
        return rest > max ? LineBuffer::Result::TooLong : LineBuffer::Result::Partial;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t max = data[0] == 0 ? LineBuffer::kDefaultMaxLineLength : (data[0] % 64) + 1;
    LineBuffer buffer(max);
    Reference ref{{}, 0, max};
    std::string line, expected;
    std::size_t i = 1;
    while (i < size) {
        const std::uint8_t header = data[i++];
        const std::size_t want = header & 0x7F;
        const std::size_t n = want < size - i ? want : size - i;
        const char* bytes = reinterpret_cast<const char*>(data + i);
        i += n;
        if (header & 0x80) {
            // A socket read that gives fewer bytes than asked for.
            char* room = buffer.prepare(n + 7);
            std::memcpy(room, bytes, n);
            std::memset(room + n, 'X', 7);  // must not be kept
            buffer.commit(n);
        } else {
            buffer.append(std::string_view(bytes, n));
        }
        ref.stream.append(bytes, n);

        // Take every complete line, as the line client does after each read.
        for (;;) {
            const LineBuffer::Result got = buffer.next(line);
            const LineBuffer::Result want = ref.next(expected);
            if (got != want)
                failure("result differs from the framing rules");
            if (got == LineBuffer::Result::TooLong) {
                if (buffer.size() != 0)
                    failure("buffer not emptied after an over-long line");
                return 0;  // the link is dropped here
            }
            if (got == LineBuffer::Result::Partial) {
                if (!line.empty())
                    failure("partial result with a line");
                break;
            }
            if (line != expected)
                failure("line differs from the stream");
            if (line.size() > max)
                failure("line longer than the bound");
        }
        if (buffer.size() != ref.stream.size() - ref.pos)
            failure("buffered rest differs from the stream");
        if (buffer.size() > max + 1)
            failure("rest over the bound kept");
        // Storage: the rest plus one piece (and its spare room), with the
        // string's own growth factor.
        if (buffer.capacity() > 2 * (max + 1 + 127 + 7) + 32)
            failure("storage grows without bound");
    }
    return 0;
}
