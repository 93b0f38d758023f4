#pragma once
// The line forms of the configuration files: plain ANSI text, one value a line, every line
// ended by CR LF; check box values as " 1 ", option states as "True" / "False".
#include "pipeline/TextHelpers.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The lines of a file's bytes: CR LF, CR and LF each end a line (a file saved by an editor
// that writes LF alone keeps its lines); a final line end adds no empty line.
std::vector<std::string> splitCfgLines(std::string_view bytes);
// Bounds far above any real configuration file (a shop's largest rule table holds some
// thousands of lines): what the program reads of one file or one restored section.
constexpr long long kMaxCfgFileBytes = 16LL * 1024 * 1024;
constexpr size_t kMaxCfgFileLines = 100000;
// The first `most` lines of the bytes, as splitCfgLines() cuts them; *cut says whether any
// text follows them.
std::vector<std::string> splitCfgLines(std::string_view bytes, size_t most, bool* cut);
// The number of lines splitCfgLines() cuts the bytes into, counting no further than `most` + 1.
size_t countCfgLines(std::string_view bytes, size_t most);
// The lines joined, each ended by CR LF.
std::string joinCfgLines(const std::vector<std::string>& lines);

// " 0 ", " 1 " or " 2 ".
std::string checkBoxText(int value);
// The line's leading number rounded to a whole number, when it is 0, 1 or 2.
std::optional<int> readCheckBox(std::string_view line);
std::string flagText(bool on);

// A name taken from a set listing, a dump or a package as a plain file name of its folder: the
// part after the last "\" or "/"; empty (refused) when that is empty, "." or "..", or holds ":"
// or a control character.
std::string cfgFileName(std::string_view pathOrName);


} // namespace corvane
