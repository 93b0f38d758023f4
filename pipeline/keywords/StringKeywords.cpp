#include "pipeline/keywords/StringKeywords.h"

#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/RxCallState.h"
#include "pipeline/TextHelpers.h"

#include <cstdint>

namespace corvane {

namespace {

int wholeField(const KeywordCall& k, int n) {
    return toWhole(readNumber(k.field(n)));
}

// "{STRING_MID[" text, start, length. A start below 1 leaves the command in the line.
void stringMid(KeywordCall& k) {
    k.yield();
    const std::string text = k.field(1);
    const int64_t start = wholeField(k, 2);
    const int64_t length = wholeField(k, 3);
    k.debugCmd();
    if (start < 1)
        return;
    const int64_t size = static_cast<int64_t>(text.size());
    if (start > size) {
        k.replace(std::string());
        return;
    }
    const size_t from = static_cast<size_t>(start - 1);
    if (length > 0)
        k.replace(text.substr(from, static_cast<size_t>(length)));
    else if (length < 0 && size + length - start + 1 > 0)
        k.replace(text.substr(from, static_cast<size_t>(size + length - start + 1)));
    else
        k.replace(text.substr(from));
}

void stringLen(KeywordCall& k) {
    const double length = static_cast<double>(k.field(1).size()) + readNumber(k.field(2));
    k.debugCmd();
    k.replace(generalNumber(length, FormatLocale::invariant()));
}

// "{STRING_REPLACE[" text, search, replacement. With "NOT:" in the search field, every
// character of the text outside the set becomes the replacement, in one pass over the text, so
// a replacement that holds such characters is not replaced again (the line stays bounded).
void stringReplace(KeywordCall& k) {
    const std::string text = k.field(1);
    std::string search = k.field(2);
    const std::string replacement = k.field(3);
    k.debugCmd();
    if (search.find("NOT:") != std::string::npos) {
        std::string set;
        for (size_t at = 0;;) {
            const size_t hit = search.find("NOT:", at);
            set.append(search, at, hit == std::string::npos ? std::string::npos : hit - at);
            if (hit == std::string::npos)
                break;
            at = hit + 4;
        }
        std::string out;
        for (char c : text) {
            if (set.find(c) != std::string::npos)
                out += c;
            else
                out += replacement;
        }
        k.replace(out);
        return;
    }
    if (search.empty()) {
        k.replace(text);
        return;
    }
    std::string out;
    for (size_t at = 0;;) {
        const size_t hit = text.find(search, at);
        out.append(text, at, hit == std::string::npos ? std::string::npos : hit - at);
        if (hit == std::string::npos)
            break;
        out += replacement;
        at = hit + search.size();
    }
    k.replace(out);
}

// "{STRING_NOSPACE[" text, replacement: the trimmed text with each run of blanks replaced once.
void stringNoSpace(KeywordCall& k) {
    const std::string text = k.field(1);
    const std::string replacement = k.field(2);
    k.debugCmd();
    const size_t first = text.find_first_not_of(' ');
    std::string out;
    if (first != std::string::npos) {
        const size_t last = text.find_last_not_of(' ');
        bool inRun = false;
        for (size_t i = first; i <= last; ++i) {
            if (text[i] == ' ') {
                if (!inRun)
                    out += replacement;
                inRun = true;
            } else {
                out += text[i];
                inRun = false;
            }
        }
    }
    k.replace(out);
}

// "{STRING_RWPAR[" text, code of the separator, field number. A code outside 0..255 leaves the
// command in the line.
void stringRwpar(KeywordCall& k) {
    const std::string text = k.field(1);
    const int code = wholeField(k, 2);
    const double n = readNumber(k.field(3));
    k.debugCmd();
    if (code < 0 || code > 255)
        return;
    k.replace(STR_FIELD(text, std::string(1, static_cast<char>(code)), n));
}

// "{STRING_RIGHT[" text, count. A negative count leaves the command in the line.
void stringRight(KeywordCall& k) {
    const std::string text = k.field(1);
    const int count = wholeField(k, 2);
    k.debugCmd();
    if (count < 0)
        return;
    const size_t take = std::min(text.size(), static_cast<size_t>(count));
    k.replace(text.substr(text.size() - take));
}

// "{TX_LSTCMD[" text: the text LST_TXCMD gives in the next lines, with its origins.
void txLastCommand(KeywordCall& k) {
    k.debugCmd();
    k.call().lastTxCmdCandidate = k.paramsLine();
    k.replace(std::string());
}

} // namespace

void registerStringKeywords(KeywordRegistry& registry) {
    registry.add("{STRING_MID[", KeywordClass::Open, stringMid);
    registry.add("{STRING_LEN[", KeywordClass::Open, stringLen);
    registry.add("{STRING_REPLACE[", KeywordClass::Open, stringReplace);
    registry.add("{STRING_NOSPACE[", KeywordClass::Open, stringNoSpace);
    registry.add("{STRING_RWPAR[", KeywordClass::Open, stringRwpar);
    registry.add("{STRING_RIGHT[", KeywordClass::Open, stringRight);
    registry.add("{TX_LSTCMD[", KeywordClass::Open, txLastCommand);
}

} // namespace corvane
