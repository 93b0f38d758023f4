#include "channels/TcpFraming.h"

#include "pipeline/Numbers.h"

#include <algorithm>
#include <cstdint>

namespace corvane::tcp {

namespace {
constexpr int kLongestPeriod = 65535;
} // namespace

int timerPeriod(double ms) {
    return static_cast<int>(std::clamp<int64_t>(roundHalfEven(ms), 1, kLongestPeriod));
}

std::string removeFiller(std::string text) {
    static const std::string filler = {'\xFE', '\xF8', '\x08', '\x02', '\x04', '\x03'};
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t hit; (hit = text.find(filler, at)) != std::string::npos; at = hit + filler.size())
        out.append(text, at, hit - at);
    out.append(text, at, std::string::npos);
    return out;
}

std::string removePeerMarkers(std::string text) {
    if (text.find(kMarkerOpen) == std::string::npos)
        return text;
    // One pass: an opening completed at the end of the result (also one that a removal brings
    // together from its neighbours) is taken out with everything up to its close.
    std::string out;
    out.reserve(text.size());
    size_t close = 0; // the next close at or after the position looked from
    bool closeKnown = false;
    for (size_t at = 0; at < text.size();) {
        out += text[at++];
        if (out.back() != ':' || out.size() < kMarkerOpen.size() ||
            out.compare(out.size() - kMarkerOpen.size(), kMarkerOpen.size(), kMarkerOpen) != 0)
            continue;
        out.resize(out.size() - kMarkerOpen.size());
        if (!closeKnown || (close != std::string::npos && close < at)) {
            close = text.find(kMarkerClose, at);
            closeKnown = true;
        }
        if (close != std::string::npos)
            at = close + kMarkerClose.size();
    }
    return out;
}

int portNumber(const std::string& text) {
    // Port 0 would make the server listen on a port of the system's choosing, which no device can
    // find; a huge number must not wrap round to a valid one.
    const int64_t port = roundHalfEven(readNumber(text));
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : -1;
}

void inParts(const std::string& text, const std::function<void(std::string)>& handOn) {
    for (size_t at = 0; at < text.size(); at += kMaxPart)
        handOn(text.substr(at, kMaxPart));
}

std::string mapParentheses(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '(' || c == ')') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '(') {
            out += '{';
        } else if (c == ')') {
            out += '}';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace corvane::tcp
