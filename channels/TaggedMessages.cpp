#include "channels/TaggedMessages.h"

namespace corvane {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

} // namespace

std::string TAGGED_RX_MARKER() {
    static const unsigned char bytes[] = {0x1B, 0x43, 0x44, 0x5A, 0x54, 0x41, 0x47, 0x1B, 0x1D, 0x1E};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string& DECODE_TAGGED_RX(std::string& text, const std::function<void(const std::string&)>& acknowledge) {
    const std::string marker = TAGGED_RX_MARKER();
    if (text.find(marker) == std::string::npos)
        return text;
    replaceAll(text, marker, "");
    // Escapes from [0] up to [255], each pass over the result of the ones before it.
    for (int n = 0; n <= 255; ++n)
        replaceAll(text, "[" + std::to_string(n) + "]", std::string(1, static_cast<char>(n)));
    if (acknowledge)
        acknowledge(marker);
    return text;
}

} // namespace corvane
