#pragma once
// Helpers of the TCP channel's and the plugin link's framing, public for their tests.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::tcp {

// The largest part a TCP or plugin-link text is handed on in.
constexpr size_t kMaxPart = 64 * 1024;
// How far a connection is read ahead of the hand-over.
constexpr size_t kReadAhead = 4 * kMaxPart;
// How many keys of a questionnaire terminal are read at a time.
constexpr size_t kQuestionnaireRead = 4096;
// The peer marker the server puts in front of a peer's text: the opening, the address, the close.
constexpr std::string_view kMarkerOpen = "[[**RXIP:";
constexpr std::string_view kMarkerClose = "**]]";
// A port number of the TCP panel: 1..65535, or -1 for anything else (the socket refuses it).
int portNumber(const std::string& text);
// Whole milliseconds of a receive timer's period, kept inside the timer's range.
int timerPeriod(double ms);
// Calls handOn with the text in order, in parts of at most kMaxPart bytes.
void inParts(const std::string& text, const std::function<void(std::string)>& handOn);
// Removes every whole filler sequence (bytes 254 248 8 2 4 3); single bytes of it stay.
std::string removeFiller(std::string text);
// Removes peer markers a peer sent itself ("[[**RXIP:" ... "**]]", or a lone opening), so that
// only the server's own markers name a peer's address.
std::string removePeerMarkers(std::string text);
// Parentheses of the phone and tablet mode: "((" and "))" are literal parentheses, a single
// "(" or ")" a brace; one left-to-right scan.
std::string mapParentheses(const std::string& text);

} // namespace corvane::tcp
