#include "config/CfgText.h"

#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

std::vector<std::string> splitCfgLines(std::string_view bytes) {
    return splitTextLines(bytes);
}

namespace {

// Calls `line` for each line of the bytes (CR LF, CR or LF ends one) until it returns false;
// returns where the text after the last line taken starts.
template <typename F> size_t forEachCfgLine(std::string_view bytes, F line) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        const size_t lineEnd = end == std::string_view::npos ? bytes.size() : end;
        if (!line(bytes.substr(start, lineEnd - start)))
            return start;
        if (end == std::string_view::npos)
            return bytes.size();
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return start;
}

} // namespace

std::vector<std::string> splitCfgLines(std::string_view bytes, size_t most, bool* cut) {
    std::vector<std::string> lines;
    const size_t rest = forEachCfgLine(bytes, [&](std::string_view line) {
        if (lines.size() == most)
            return false;
        lines.emplace_back(line);
        return true;
    });
    if (cut)
        *cut = rest < bytes.size();
    return lines;
}

size_t countCfgLines(std::string_view bytes, size_t most) {
    size_t n = 0;
    forEachCfgLine(bytes, [&](std::string_view) { return ++n <= most; });
    return n;
}

CfgFileLines::CfgFileLines(const QString& path, long long maxBytes, size_t maxLines)
    : m_maxBytes(maxBytes), m_maxLines(maxLines) {
    const OpenedFile file = openRegularFile(path, O_RDONLY);
    struct stat st {};
    if (file.fd >= 0 && ::fstat(file.fd, &st) == 0 && st.st_size > maxBytes) {
        // Past the bound already: refused before a byte is read (a sparse file of gigabytes
        // would otherwise hold the reader for seconds, only to be cut at the bound).
        ::close(file.fd);
        m_status = Status::Refused;
        m_shortRefusal = "larger than " + qStringToAnsi(byteSizeText(maxBytes));
        m_refusal = QString::fromStdString(m_shortRefusal);
    } else if (file.fd >= 0) {
        m_fd = file.fd;
        m_status = Status::Read;
    } else if (file.refusal != OpenedFile::Refusal::Missing) {
        m_status = Status::Refused;
        m_refusal = file.why();
        m_shortRefusal = qStringToAnsi(refusalAt(path, file));
    }
}

CfgFileLines::~CfgFileLines() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CfgFileLines::readMore() {
    if (m_end || m_fd < 0)
        return false;
    // One byte past the bound tells a file that ends there from one that goes on.
    const long long room = m_maxBytes + 1 - m_read;
    if (room <= 0)
        return false;
    // What was given goes before more is read.
    m_held.erase(0, m_pos);
    m_pos = 0;
    const size_t want = static_cast<size_t>(std::min<long long>(room, static_cast<long long>(kFilePart)));
    const size_t at = m_held.size();
    m_held.resize(at + want);
    const ssize_t n = readAt(m_fd, m_held.data() + at, want, static_cast<off_t>(m_read));
    if (n <= 0) {
        m_held.resize(at);
        m_end = true;
        if (n < 0)
            m_cut = true; // a read error: the lines given are not the whole file
        return false;
    }
    m_held.resize(at + static_cast<size_t>(n));
    m_read += n;
    return true;
}

std::optional<std::string> CfgFileLines::next() {
    if (m_status != Status::Read || m_cut)
        return std::nullopt;
    size_t scanned = m_pos;
    while (true) {
        const size_t end = m_held.find_first_of("\r\n", scanned);
        // A CR as the last byte held may be the first half of a CR LF.
        if (end != std::string::npos && !(m_held[end] == '\r' && end + 1 == m_held.size() && !m_end)) {
            size_t next = end + 1;
            if (m_held[end] == '\r' && next < m_held.size() && m_held[next] == '\n')
                ++next;
            const size_t length = next - m_pos;
            if (m_given + static_cast<long long>(length) > m_maxBytes || m_count == m_maxLines)
                break; // a bound, with this line left
            std::string line = m_held.substr(m_pos, end - m_pos);
            m_pos = next;
            m_given += static_cast<long long>(length);
            ++m_count;
            return line;
        }
        const size_t unscanned = end == std::string::npos ? m_held.size() : end;
        const size_t heldBefore = m_pos;
        if (readMore()) {
            scanned = unscanned - heldBefore; // the held text moved to the front
            continue;
        }
        if (m_cut)
            return std::nullopt;
        // A CR held back as a possible CR LF ends a line after all once the file ends there:
        // scan the held text again, now that the end is known.
        if (m_end && m_held.find_first_of("\r\n", m_pos) != std::string::npos) {
            scanned = m_pos;
            continue;
        }
        // The end of the file: a last line without a line end.
        const size_t rest = m_held.size() - m_pos;
        if (rest == 0)
            return std::nullopt;
        if (m_given + static_cast<long long>(rest) > m_maxBytes || m_count == m_maxLines)
            break;
        std::string line = m_held.substr(m_pos);
        m_pos = m_held.size();
        m_given += static_cast<long long>(rest);
        ++m_count;
        return line;
    }
    // Stopped at a bound with text left: the file is more than was given.
    m_cut = true;
    return std::nullopt;
}

std::string CfgFileLines::whyNotWhole() const {
    if (m_status == Status::Refused)
        return m_shortRefusal;
    if (cutByLines())
        return "larger than " + std::to_string(m_maxLines) + " lines";
    if (m_cut)
        return "larger than " + qStringToAnsi(byteSizeText(m_maxBytes)) + " or not readable to its end";
    return {};
}

bool CfgFileLines::textLeft() {
    bool text = false;
    while (const std::optional<std::string> line = next())
        text = text || !line->empty();
    return text;
}

void tellFileNotRead(DebugLog* debug, std::string_view file, std::string_view why) {
    const std::string text = std::string(file) + " not read: " + std::string(why);
    if (debug)
        debug->ADD_DEBUG(text, "FILE NOT READ:");
    std::fprintf(stderr, "selvarin: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string joinCfgLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string checkBoxText(int value) {
    return " " + std::to_string(value) + " ";
}

std::optional<int> readCheckBox(std::string_view line) {
    const int64_t v = roundHalfEven(readNumber(line));
    if (v < 0 || v > 2)
        return std::nullopt;
    return static_cast<int>(v);
}

std::string flagText(bool on) {
    return on ? "True" : "False";
}

std::string cfgFileName(std::string_view pathOrName) {
    const size_t cut = pathOrName.find_last_of("\\/");
    const std::string_view name = cut == std::string_view::npos ? pathOrName : pathOrName.substr(cut + 1);
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127)
            return {};
    }
    return plainFileName(name);
}

} // namespace corvane
