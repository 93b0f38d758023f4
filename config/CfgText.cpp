#include "config/CfgText.h"

#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Drive.h"


namespace corvane {

std::vector<std::string> splitCfgLines(std::string_view bytes) { return splitTextLines(bytes); }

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

std::string joinCfgLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string checkBoxText(int value) { return " " + std::to_string(value) + " "; }

std::optional<int> readCheckBox(std::string_view line) {
    const int64_t v = roundHalfEven(readNumber(line));
    if (v < 0 || v > 2)
        return std::nullopt;
    return static_cast<int>(v);
}

std::string flagText(bool on) { return on ? "True" : "False"; }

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
