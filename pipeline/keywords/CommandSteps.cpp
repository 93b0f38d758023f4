/*
 * Shared keyword step: log the unchanged line, then replace the command with empty text.
 */
#include "pipeline/keywords/CommandSteps.h"

namespace corvane {

void logAndRemove(KeywordCall& k) {
    k.debugCmd();
    k.replace(std::string());
}

} // namespace corvane
