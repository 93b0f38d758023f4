#pragma once
// Reads a range of a file in bounded parts and cuts it into lines (ending at CR LF, CR or LF).
// A line longer than `limit` bytes is given in parts of at most `limit` bytes, so no line is ever
// held whole past it: a 300 MB file with no line end costs one such part of memory.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace corvane {

class FileLines {
public:
    FileLines(int fd, off_t from, off_t end, size_t limit) : m_fd(fd), m_pos(from), m_end(end), m_limit(limit) {}

    // The next piece of a line: false at the end of the range (or on a read error: failed()).
    // `ended` tells whether the piece ends its line (its line end taken, or the range ended).
    bool next(std::string& piece, bool& ended);
    // Where the next piece starts in the file.
    off_t offset() const { return m_pos - static_cast<off_t>(m_buffer.size() - m_at); }
    void seek(off_t at);
    bool failed() const { return m_failed; }

private:
    // Takes CR LF, CR or LF at the reading position; false when none is there.
    bool takeLineEnd();
    // Whether a byte is at hand (reading the next part of the range when needed).
    bool fill();

    int m_fd;
    off_t m_pos;
    off_t m_end;
    size_t m_limit;
    std::string m_buffer;
    size_t m_at = 0;
    bool m_failed = false;
};

} // namespace corvane
