/*
 * Turns a button's fields into one text line and back, and reads and writes font sizes as text.
 * Fields are joined with kRecordSeparator. Separators inside field 2 become kSeparatorCommand, and
 * separators in any other field are dropped.
 */
#include "buttons/ButtonRecord.h"

#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"

#include <charconv>

namespace corvane {

std::string writeButtonRecord(const ButtonRecord& record) {
    std::string line;
    for (int i = 0; i < kRecordFields; ++i) {
        std::string field = record[static_cast<size_t>(i)];
        // Only field 2 keeps its separators, as kSeparatorCommand, so that text survives the split
        // on reading.
        if (i == 2)
            replaceAllText(field, std::string_view(&kRecordSeparator, 1), kSeparatorCommand);
        else
            std::erase(field, kRecordSeparator);
        if (i > 0)
            line += kRecordSeparator;
        line += field;
    }
    // CR and LF are stripped from the whole line, so a record always stays on one line.
    std::erase(line, '\r');
    std::erase(line, '\n');
    return line;
}

// Fields beyond the separators found stay empty, and text after the last expected field is
// dropped.
ButtonRecord readButtonRecord(std::string_view line) {
    ButtonRecord record;
    size_t start = 0;
    for (int i = 0; i < kRecordFields; ++i) {
        const size_t end = line.find(kRecordSeparator, start);
        record[static_cast<size_t>(i)] =
            std::string(line.substr(start, end == std::string_view::npos ? line.npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return record;
}

std::string fontSizeText(float points) {
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same float: 8.25f gives "8.25".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, points);
    return std::string(buffer, result.ptr);
}

float readFontSize(std::string_view text) {
    std::string s(text);
    // A decimal comma is accepted: "8,25" reads as 8.25.
    for (char& c : s)
        if (c == ',')
            c = '.';
    // A size a single cannot hold (or no finite number) reads as 0, which no font takes.
    const double v = readNumber(s);
    if (!fitsSingle(v))
        return 0;
    return static_cast<float>(v);
}

} // namespace corvane
