#pragma once
// "{DIVIDE[", "{MULTIPLY[", "{ADD[", "{SUM[" and "{SUB[": two numbers and a result format.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerArithmeticKeywords(KeywordRegistry& registry);

} // namespace corvane
