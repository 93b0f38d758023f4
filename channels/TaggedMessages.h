#pragma once
// Tagged text from a peer of the TCP client link or the plugin link: text that holds the tag
// marker is decoded (the marker removed, "[n]" escapes made bytes) and acknowledged with the
// marker alone; any other text passes unchanged.
#include <functional>
#include <string>

namespace corvane {

// The 10 bytes every peer that sends tagged text shares (hex 1B 43 44 5A 54 41 47 1B 1D 1E,
// written in the README for peers); detection and acknowledgement use the same bytes.
std::string TAGGED_RX_MARKER();

// Decodes text in place and returns it. acknowledge sends the marker back on the socket the
// text came from (the caller passes that socket's send).
std::string& DECODE_TAGGED_RX(std::string& text, const std::function<void(const std::string&)>& acknowledge);

} // namespace corvane
