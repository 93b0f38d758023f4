#pragma once
// One line of a button-set file (DEFAULT_BUTTONS.CFG, exported ".BUT" sets): 19 fields joined
// by the byte 251, without carriage returns or line feeds. Field numbers below count from 1.
//   1 number "000".."998"   2 button text      3 command text     4, 5 left, top (twips)
//   6, 7 face width, height 8 title condition  9 back colour      10 font name
//  11 bold "1"/"0"          12 italic          13 font name again 14 font size ("." decimal)
//  15 strikethrough         16 underline       17 picture name    18 snap "0"/"1"
//  19 transparency percent
#include <array>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr char kRecordSeparator = static_cast<char>(251);
inline constexpr int kRecordFields = 19;
using ButtonRecord = std::array<std::string, kRecordFields>;

// The separator inside the command text is written as the command "{ASCII:251}", which the
// command language turns back into the same byte when the text runs.
inline constexpr std::string_view kSeparatorCommand = "{ASCII:251}";

// The line of a record: the separator inside the command text written as its command, dropped
// from the other fields (their boxes refuse it), line breaks removed.
std::string writeButtonRecord(const ButtonRecord& record);
// The fields of a line: split at the separator; missing fields are empty, extra ones ignored.
ButtonRecord readButtonRecord(std::string_view line);

// Font sizes: written with "." as the decimal point in their shortest form; read with "." or ",".
std::string fontSizeText(float points);
float readFontSize(std::string_view text);

// "1" for a flag that is set, "0" otherwise.
inline std::string flagText(bool on) {
    return on ? "1" : "0";
}

} // namespace corvane
