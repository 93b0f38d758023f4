#include "pipeline/FileOutputBuffer.h"

#include "pipeline/DebugLog.h"
#include "platform/controls/Control.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace corvane {

namespace {

// How many lines a piece of output holds: its line ends (CR LF counted once), and its last
// line when it has no end.
size_t linesIn(std::string_view text) {
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            ++lines;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        ++lines;
    return lines;
}

// The length of the shortest beginning of `text` that is at least `least` bytes long and ends
// after a line end (the whole text when no line end comes after that point).
size_t wholeLinesFrom(std::string_view text, size_t least) {
    if (least == 0)
        return 0;
    const size_t at = text.find_first_of("\r\n", least - 1);
    if (at == std::string_view::npos)
        return text.size();
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

} // namespace

void keepFileOutput(Control& buffer, std::string_view line, Control* status, DebugLog* debug, size_t bound) {
    const std::string_view kept = buffer.tag();
    if (kept.size() + line.size() <= bound) {
        buffer.appendTag(line);
        return;
    }
    // A line longer than the bound cannot be kept whole: it goes itself. Otherwise the oldest
    // lines go, a quarter of the bound more than needed.
    const bool lineGoes = line.size() > bound;
    size_t drop = 0;
    if (!lineGoes)
        drop = wholeLinesFrom(kept, std::min(kept.size(), kept.size() + line.size() - bound + bound / 4));
    const size_t lines = lineGoes ? linesIn(line) : linesIn(kept.substr(0, drop));
    const size_t bytes = lineGoes ? line.size() : drop;
    if (debug)
        debug->ADD_DEBUG("the file output is not written: " + std::string(lineGoes ? "a line of " : "its oldest ") +
                             std::to_string(bytes) + " byte(s) (" + std::to_string(lines) + " line(s)) dropped",
                         "FILE ERROR:");
    if (status) {
        const size_t total = static_cast<size_t>(std::strtoull(status->tag().c_str(), nullptr, 10)) + lines;
        status->setTag(std::to_string(total));
        status->setToolTipNote(std::to_string(total) +
                               " line(s) of the file output dropped: the file could not be written");
    }
    if (!lineGoes)
        buffer.appendTag(line, drop);
}

} // namespace corvane
