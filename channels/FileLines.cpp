/*
 * Cuts a file range into line pieces, reading at most kFilePart bytes at a time: next() scans the
 * buffer and refills it through fill(), takeLineEnd() takes the line end it stops at, and seek()
 * drops the buffer so the next fill reads from the new place.
 */
#include "channels/FileLines.h"

#include "platform/RegularFile.h"

#include <algorithm>

namespace corvane {

bool FileLines::next(std::string& piece, bool& ended) {
    piece.clear();
    ended = false;
    if (!fill())
        return false;
    for (;;) {
        if (!fill()) {
            ended = true; // the last line of the range, without its end
            return true;
        }
        const char* begin = m_buffer.data() + m_at;
        const size_t room = m_limit - piece.size();
        const size_t span = std::min(room, m_buffer.size() - m_at);
        size_t i = 0;
        while (i < span && begin[i] != '\r' && begin[i] != '\n')
            ++i;
        piece.append(begin, i);
        m_at += i;
        if (i < span) {
            takeLineEnd();
            ended = true;
            return true;
        }
        // With limit 4, "abcdef\n" gives "abcd", not ended because 'e' follows, and then "ef",
        // ended with its LF taken.
        if (piece.size() == m_limit) {
            // A line end right after a full part belongs to that part.
            ended = !fill() || takeLineEnd();
            return true;
        }
    }
}

void FileLines::seek(off_t at) {
    m_pos = at;
    m_buffer.clear();
    m_at = 0;
}

bool FileLines::takeLineEnd() {
    const char c = m_buffer[m_at];
    if (c != '\r' && c != '\n')
        return false;
    ++m_at;
    // A CR that ends a buffered part has fill() read the next part to take a following LF.
    if (c == '\r' && fill() && m_buffer[m_at] == '\n')
        ++m_at;
    return true;
}

bool FileLines::fill() {
    if (m_at < m_buffer.size())
        return true;
    m_buffer.clear();
    m_at = 0;
    if (m_failed || m_pos >= m_end)
        return false;
    m_buffer.resize(static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kFilePart), m_end - m_pos)));
    const ssize_t n = readAt(m_fd, m_buffer.data(), m_buffer.size(), m_pos);
    if (n <= 0) {
        m_failed = n < 0;
        // With m_end pulled back to m_pos, every later fill() answers false without reading.
        m_end = m_pos; // a file that shrank meanwhile ends here
        m_buffer.clear();
        return false;
    }
    m_buffer.resize(static_cast<size_t>(n));
    m_pos += n;
    return true;
}

} // namespace corvane
