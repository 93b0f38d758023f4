#pragma once
// "{STRING_MID[", "{STRING_LEN[", "{STRING_REPLACE[", "{STRING_NOSPACE[", "{STRING_RWPAR[",
// "{STRING_RIGHT[" and "{TX_LSTCMD[": parts and reshapes of texts.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerStringKeywords(KeywordRegistry& registry);

} // namespace corvane
