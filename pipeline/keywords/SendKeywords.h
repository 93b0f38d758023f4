#pragma once
// "{TX_SERIAL[", "{TX_SERIALX[", "{TX_TCP[", "{TX_UDP[", "{TX_PLUGIN[", "{TX_FILE[",
// "{DEL_FILE[", "{USB_TX[": send a text elsewhere than the outputs (whatever the output
// switches say), append to or delete files, and put the last USB scale weight into the line.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerSendKeywords(KeywordRegistry& registry);

} // namespace corvane
