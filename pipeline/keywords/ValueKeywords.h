#pragma once
// "{CURDATE:", "{CURTIME}", "{CURPREFIX}", "{CURSUFIX}", "{CLIPBOARD}", "{TCP_ADR}",
// "{ANSWER01}" to "{ANSWER25}" and "{INPUT_BOX[": values and answers put into the line.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerValueKeywords(KeywordRegistry& registry);

} // namespace corvane
