#include "config/CfgText.h"

#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Drive.h"


namespace corvane {

std::vector<std::string> splitCfgLines(std::string_view bytes) { return splitTextLines(bytes); }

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
