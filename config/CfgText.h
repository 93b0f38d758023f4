#pragma once
// The line forms of the configuration files: plain ANSI text, one value a line, every line
// ended by CR LF; check box values as " 1 ", option states as "True" / "False".
#include "pipeline/TextHelpers.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The lines of a file's bytes, split at CR or CR LF; a final line end adds no empty line.
std::vector<std::string> splitCfgLines(std::string_view bytes);
// The lines joined, each ended by CR LF.
std::string joinCfgLines(const std::vector<std::string>& lines);

// " 0 ", " 1 " or " 2 ".
std::string checkBoxText(int value);
// The line's leading number rounded to a whole number, when it is 0, 1 or 2.
std::optional<int> readCheckBox(std::string_view line);
std::string flagText(bool on);


} // namespace corvane
