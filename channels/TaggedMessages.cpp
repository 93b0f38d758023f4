#include "channels/TaggedMessages.h"

namespace corvane {

namespace {

// One left-to-right pass that builds the result anew, so a text with many occurrences costs one
// copy, not one move of the tail per occurrence. Text without `from` is left as it is.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t hit = text.find(from);
    if (hit == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (; hit != std::string::npos; hit = text.find(from, at)) {
        out.append(text, at, hit - at);
        out += to;
        at = hit + from.size();
    }
    out.append(text, at, std::string::npos);
    text = std::move(out);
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
    // Escapes from [0] up to [255], each pass over the result of the ones before it (a byte made
    // by one pass may open an escape of a later one). A pass whose escape is absent costs one
    // search.
    for (int n = 0; n <= 255; ++n)
        replaceAll(text, "[" + std::to_string(n) + "]", std::string(1, static_cast<char>(n)));
    if (acknowledge)
        acknowledge(marker);
    return text;
}

} // namespace corvane
