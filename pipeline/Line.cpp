/*
 * Keeps a line as cells, each holding a character code and an origin, so text that came from
 * outside stays marked through edits. Searches and comparisons look at codes only and ignore
 * origin, while mid, append, replace and erase move cells along with their origins. replaceAll and
 * replacePlaceholder share replaceEvery; only the placeholder form can turn a replacement outside,
 * and both stop before passing a size limit.
 */
#include "pipeline/Line.h"

#include <algorithm>
#include <cstddef>

namespace corvane {

Line::Line(std::string_view text, Origin origin) {
    append(text, origin);
}

std::string Line::text() const {
    return text(0, npos);
}

// Codes outside 0..255 come out as '?'. A pos at or past the end gives an empty string, and len is
// clipped to the end: for cells "abc", text(1, 9) gives "bc".
std::string Line::text(size_t pos, size_t len) const {
    std::string out;
    if (pos >= m_cells.size())
        return out;
    const size_t end = len == npos ? m_cells.size() : std::min(m_cells.size(), pos + len);
    out.reserve(end - pos);
    for (size_t i = pos; i < end; ++i) {
        const int32_t c = m_cells[i].code;
        out.push_back(c >= 0 && c <= 255 ? static_cast<char>(c) : '?');
    }
    return out;
}

bool Line::anyOutside(size_t pos, size_t len) const {
    if (pos >= m_cells.size())
        return false;
    const size_t end = len == npos ? m_cells.size() : std::min(m_cells.size(), pos + len);
    for (size_t i = pos; i < end; ++i)
        if (m_cells[i].origin == Origin::Outside)
            return true;
    return false;
}

Line Line::mid(size_t pos, size_t len) const {
    Line out;
    if (pos >= m_cells.size())
        return out;
    const size_t end = len == npos ? m_cells.size() : std::min(m_cells.size(), pos + len);
    out.m_cells.assign(m_cells.begin() + static_cast<std::ptrdiff_t>(pos),
                       m_cells.begin() + static_cast<std::ptrdiff_t>(end));
    return out;
}

void Line::append(const Line& other) {
    m_cells.insert(m_cells.end(), other.m_cells.begin(), other.m_cells.end());
}

void Line::append(std::string_view text, Origin origin) {
    m_cells.reserve(m_cells.size() + text.size());
    for (char c : text)
        m_cells.push_back({static_cast<unsigned char>(c), origin});
}

size_t Line::find(std::string_view needle, size_t from) const {
    // An empty needle matches at from itself, so find("", size()) still returns size().
    if (needle.empty())
        return from <= m_cells.size() ? from : npos;
    if (m_cells.size() < needle.size())
        return npos;
    const int32_t first = static_cast<unsigned char>(needle[0]);
    // The bound i + needle.size() <= size keeps m_cells[i + k] in range for every k the inner loop
    // reads.
    for (size_t i = from; i + needle.size() <= m_cells.size(); ++i) {
        if (m_cells[i].code != first)
            continue;
        size_t k = 1;
        while (k < needle.size() && m_cells[i + k].code == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return npos;
}

size_t Line::findCode(int32_t code, size_t from) const {
    for (size_t i = from; i < m_cells.size(); ++i)
        if (m_cells[i].code == code)
            return i;
    return npos;
}

// pos and len are clamped first, so a pos past the end appends: on 5 cells, replace(7, 2, w)
// becomes pos 5, len 0, and w is inserted at the end.
void Line::replace(size_t pos, size_t len, const Line& with) {
    pos = std::min(pos, m_cells.size());
    len = std::min(len, m_cells.size() - pos);
    auto at = m_cells.begin() + static_cast<std::ptrdiff_t>(pos);
    m_cells.erase(at, at + static_cast<std::ptrdiff_t>(len));
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(pos), with.m_cells.begin(), with.m_cells.end());
}

void Line::erase(size_t pos, size_t len) {
    replace(pos, len, Line());
}

// Unlike find, an empty text never counts as a match here.
bool Line::startsWith(std::string_view text) const {
    if (text.empty() || text.size() > m_cells.size())
        return false;
    for (size_t k = 0; k < text.size(); ++k)
        if (m_cells[k].code != static_cast<unsigned char>(text[k]))
            return false;
    return true;
}

size_t Line::findCells(const Line& needle, size_t from) const {
    const size_t n = needle.size();
    if (n == 0)
        return from <= m_cells.size() ? from : npos;
    for (size_t i = from; i + n <= m_cells.size(); ++i) {
        size_t k = 0;
        while (k < n && m_cells[i + k].code == needle.m_cells[k].code)
            ++k;
        if (k == n)
            return i;
    }
    return npos;
}

size_t Line::replaceAll(std::string_view needle, const Line& with, size_t limit, bool* stopped) {
    return replaceEvery(needle, with, false, limit, stopped);
}

size_t Line::replacePlaceholder(std::string_view needle, const Line& with, size_t limit, bool* stopped) {
    return replaceEvery(needle, with, true, limit, stopped);
}

// Matches are searched in the untouched m_cells while the result builds in out, so text just put
// in is never searched again. The loop stops before a replacement that both passes limit and grows
// the line: at 10 cells, a 2-cell needle and a 5-cell replacement give 13, so a limit of 12 stops
// there, sets *stopped and returns the count done so far. Replacements that shrink the line or
// keep its size always go on.
size_t Line::replaceEvery(std::string_view needle, const Line& with, bool taint, size_t limit, bool* stopped) {
    if (needle.empty())
        return 0;
    size_t at = find(needle, 0);
    if (at == npos)
        return 0;
    Line outside;
    if (taint) {
        outside = with;
        outside.setOrigin(Origin::Outside);
    }
    std::vector<Cell> out;
    size_t size = m_cells.size();
    size_t from = 0;
    size_t count = 0;
    while (at != npos) {
        const size_t grown = size - needle.size() + with.size();
        if (grown > limit && grown > size) {
            if (stopped)
                *stopped = true;
            break;
        }
        size = grown;
        out.insert(out.end(), m_cells.begin() + static_cast<std::ptrdiff_t>(from),
                   m_cells.begin() + static_cast<std::ptrdiff_t>(at));
        // When a match holds even one outside cell, the whole replacement goes in as outside;
        // otherwise with keeps its own origins.
        const Line& put = taint && anyOutside(at, needle.size()) ? outside : with;
        out.insert(out.end(), put.m_cells.begin(), put.m_cells.end());
        from = at + needle.size();
        ++count;
        at = find(needle, from);
    }
    out.insert(out.end(), m_cells.begin() + static_cast<std::ptrdiff_t>(from), m_cells.end());
    m_cells.swap(out);
    return count;
}

bool Line::sameText(std::string_view text) const {
    if (text.size() != m_cells.size())
        return false;
    for (size_t k = 0; k < text.size(); ++k)
        if (m_cells[k].code != static_cast<unsigned char>(text[k]))
            return false;
    return true;
}

bool Line::sameText(const Line& other) const {
    if (other.size() != m_cells.size())
        return false;
    for (size_t k = 0; k < m_cells.size(); ++k)
        if (m_cells[k].code != other.m_cells[k].code)
            return false;
    return true;
}

void Line::setOrigin(Origin origin) {
    for (Cell& c : m_cells)
        c.origin = origin;
}

// Only spaces are trimmed. The tail is erased before the head so that e still indexes the original
// cells.
void Line::trim() {
    size_t b = 0;
    while (b < m_cells.size() && m_cells[b].code == ' ')
        ++b;
    size_t e = m_cells.size();
    while (e > b && m_cells[e - 1].code == ' ')
        --e;
    m_cells.erase(m_cells.begin() + static_cast<std::ptrdiff_t>(e), m_cells.end());
    m_cells.erase(m_cells.begin(), m_cells.begin() + static_cast<std::ptrdiff_t>(b));
}

} // namespace corvane
