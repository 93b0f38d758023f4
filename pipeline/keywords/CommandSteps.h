#pragma once
// Steps that many keyword bodies share.
#include "pipeline/Keyword.h"

#include <string>
#include <string_view>

namespace corvane {

// "Log and remove": ADD_DEBUG(line, "CMD:") with the line as it is, then the command (from its
// keyword through its "]}", or a parameterless token's first occurrence) taken out of the line.
void logAndRemove(KeywordCall& k);

// The text without the blanks at both ends (blanks only, not tabs).
std::string trimmedBlanks(std::string_view text);

} // namespace corvane
