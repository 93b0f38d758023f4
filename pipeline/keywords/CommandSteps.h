#pragma once
// Steps that many keyword bodies share.
#include "pipeline/Keyword.h"

namespace corvane {

// "Log and remove": ADD_DEBUG(line, "CMD:") with the line as it is, then the command (from its
// keyword through its "]}", or a parameterless token's first occurrence) taken out of the line.
void logAndRemove(KeywordCall& k);

} // namespace corvane
