#include "pipeline/RulePhase.h"

#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RepAscii.h"
#include "pipeline/ScaleFrameDecoder.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/controls/ControlSet.h"

#include <array>

namespace corvane {

namespace {

struct SourceRule {
    std::string_view keyword;
    std::string_view elseKeyword;
    std::string_view id;
};

// The order in which the source keywords are tried.
constexpr std::array<SourceRule, 7> kSources = {{
    {"{TCP_RX}", "{TCP_RX_ELSE}", "TCP"},
    {"{USB_RX}", "{USB_RX_ELSE}", "USB"},
    {"{BUTTON_RX}", "{BUTTON_RX_ELSE}", "BUT"},
    {"{FILE_RX}", "{FILE_RX_ELSE}", "FIL"},
    {"{KB_RX}", "{KB_RX_ELSE}", "KB"},
    {"{SERIAL_RX}", "{SERIAL_RX_ELSE}", "COM"},
    {"{PLUGIN_RX}", "{PLUGIN_RX_ELSE}", "TCPVSP"},
}};

constexpr std::string_view kRxData = "RX_DATA";

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// Every occurrence of the (upper-case) keyword removed from text, found through its upper case.
std::string removeAnyCase(const std::string& text, const std::string& upper, std::string_view keyword) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = upper.find(keyword); at != std::string::npos; at = upper.find(keyword, from)) {
        out.append(text, from, at - from);
        from = at + keyword.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The replacement with every "RX_DATA" standing for the given cells (the replacement is
// configuration text, so the cells keep their own origin). An expansion past the size bound
// leaves the rest of the placeholders as written.
Line expand(const std::string& replacement, const Line& data, bool& overLimit) {
    Line out(replacement, Origin::Config);
    out.replacePlaceholder(kRxData, data, Line::kMaxCells, &overLimit);
    return out;
}

bool hasLeadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    if (i < s.size() && s[i] == '&')
        return true;
    if (i < s.size() && s[i] == '.')
        ++i;
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

} // namespace

Line& RulePhase::REP_TOUCHE(Line& text, std::string find, const Line& repl, bool* overLimit) {
    REP_ASCII(find);
    text.replaceAll(find, repl, Line::kMaxCells, overLimit);
    return text;
}

bool RulePhase::apply(Line& line, const std::string& idFrom, const Line& oriLine) {
    bool overLimit = false;
    ControlSet* main = m_services.main;
    if (!main)
        return overLimit;
    Control* patterns = main->find("LST_TOUCHES", 0);
    Control* replacements = main->find("LST_TOUCHES", 1);
    if (!patterns || !replacements)
        return overLimit;
    const int count = patterns->listCount();
    for (int i = 0; i < count; ++i) {
        // Both lists are read at each rule: a replacement list shorter than the patterns gives
        // an empty replacement.
        if (i >= patterns->listCount())
            break;
        const std::string& pattern = patterns->item(i);
        static const std::string kEmpty;
        const std::string& replacement = i < replacements->listCount() ? replacements->item(i) : kEmpty;
        applyRule(line, pattern, replacement, idFrom, oriLine, overLimit);
    }
    return overLimit;
}

void RulePhase::applyRule(Line& line, const std::string& p, const std::string& r, const std::string& idFrom,
                          const Line& oriLine, bool& overLimit) {
    auto wholeLine = [&] { line = expand(r, line, overLimit); };

    // 1. Quoted pattern: the line equals the text between the quotes.
    if (p.size() > 2 && p.front() == '"' && p.back() == '"') {
        if (line.sameText(std::string_view(p).substr(1, p.size() - 2)))
            wholeLine();
        return;
    }
    const std::string u = upperCaseAnsi(p);

    // 2. "{START_WITH}": the line begins with the text behind the keyword ("{ASCII:" expanded).
    if (contains(u, "{START_WITH}")) {
        std::string a = p;
        const long n = static_cast<long>(REP_ASCII(a).size()) - 12;
        if (static_cast<long>(line.size()) < n)
            return;
        std::string t = p.substr(12);
        REP_ASCII(t);
        if (line.text(0, static_cast<size_t>(std::max(0L, n))) == t)
            wholeLine();
        return;
    }
    // 3. "{IN_STRING}": the line contains the literal text behind the keyword.
    if (contains(u, "{IN_STRING}")) {
        if (static_cast<long>(line.size()) < static_cast<long>(p.size()) - 11)
            return;
        const std::string_view t = std::string_view(p).substr(11);
        if (!line.empty() && line.find(t) != Line::npos)
            wholeLine();
        return;
    }
    // 4. "{IN_SARNOTH_001}N": first number N, second and third numbers positive.
    if (contains(u, "{IN_SARNOTH_001}")) {
        const std::string behind = p.size() > 16 ? p.substr(16) : std::string();
        const double wanted = readNumber(behind);
        if (line.size() < behind.size())
            return;
        std::string d;
        for (const Cell& c : line.cells()) {
            if (c.code >= '0' && c.code <= '9')
                d.push_back(static_cast<char>(c.code));
            else if (c.code == ' ' && (d.empty() || d.back() != ' '))
                d.push_back(' ');
        }
        d = trimBlanks(d);
        for (char& ch : d)
            if (ch == ' ')
                ch = ',';
        const std::string f1 = STR_FIELD(d, ",", 1), f2 = STR_FIELD(d, ",", 2), f3 = STR_FIELD(d, ",", 3);
        if (readNumber(f1) == wanted && readNumber(f2) > 0 && readNumber(f3) > 0) {
            if (m_services.debug)
                m_services.debug->ADD_DEBUG(u, "CMD:");
            // The digits come from the line: they keep its origin.
            const Line number(f2, line.anyOutside() ? Origin::Outside : Origin::Config);
            line = expand(r, number, overLimit);
            line.trim();
        }
        return;
    }
    // 5. "{LEN,nn}": the line has the length in the two characters behind the keyword.
    if (const size_t at = u.find("{LEN,"); at != std::string::npos) {
        std::string digits = p.substr(at + 5, 2);
        std::erase(digits, '}');
        if (readNumber(digits) == static_cast<double>(line.size()))
            wholeLine();
        return;
    }
    // 6, 7. Any source.
    if (contains(u, "{ALL_RX}") && !line.empty()) {
        wholeLine();
        return;
    }
    if (contains(u, "{ALL_RX_ELSE}") && !line.empty()) {
        if (line.sameText(oriLine))
            wholeLine();
        return;
    }
    // 8. One source, whole-line or with a search text; the _ELSE forms only on an unchanged line.
    for (const SourceRule& s : kSources) {
        if (contains(u, s.keyword) && !line.empty()) {
            if (idFrom != s.id)
                return;
            const std::string rest = trimBlanks(removeAnyCase(u, u, s.keyword));
            if (!rest.empty()) {
                REP_TOUCHE(line, removeAnyCase(p, u, s.keyword), expand(r, line, overLimit), &overLimit);
                return;
            }
            if (s.id == "COM" && m_services.state) {
                // The scale-frame step: the raw frame is kept for "{CNV_ULTSHIPU2[".
                ProgramState& st = *m_services.state;
                if (contains(r, "{CNV_ULTSHIPU2[")) {
                    st.ORI_STR_ULTRASHIP = line.text();
                    line = Line(ULTSHIP_DECODE(st.ORI_STR_ULTRASHIP),
                                line.anyOutside() ? Origin::Outside : Origin::Config);
                } else {
                    st.ORI_STR_ULTRASHIP.clear();
                }
            }
            wholeLine();
            return;
        }
        if (contains(u, s.elseKeyword) && !line.empty()) {
            if (idFrom == s.id && line.sameText(oriLine))
                wholeLine();
            return;
        }
    }
    // 9. Plain search and replace.
    REP_TOUCHE(line, p, expand(r, line, overLimit), &overLimit);
}

void RulePhase::removeCharacters(Line& line) {
    if (!m_services.main || line.empty())
        return;
    Control* list = m_services.main->find("LST_REMOVE_CAR");
    if (!list || list->listCount() == 0)
        return;
    // The list cannot change while one line is stripped, so it is read once for the line.
    std::array<bool, 256> drop{};
    bool any = false;
    for (const std::string& entry : list->items()) {
        if (!hasLeadingNumber(entry))
            continue;
        const int64_t code = roundHalfEven(readNumber(entry));
        if (code < 0 || code > 255)
            continue;
        drop[static_cast<size_t>(code)] = true;
        any = true;
    }
    if (!any)
        return;
    std::erase_if(line.cells(),
                  [&](const Cell& c) { return c.code >= 0 && c.code <= 255 && drop[static_cast<size_t>(c.code)]; });
}

} // namespace corvane
