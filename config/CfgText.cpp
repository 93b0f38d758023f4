#include "config/CfgText.h"

#include "pipeline/Numbers.h"
#include "platform/Drive.h"


namespace corvane {

std::vector<std::string> splitCfgLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string current;
    bool open = false; // a line has started that no line end has closed yet
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(std::move(current));
    return lines;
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
