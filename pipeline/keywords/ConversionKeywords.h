#pragma once
// "{CNV_TOBASE[", "{CNV_FROMBASE[", "{CNV_HEXTOASCII[", "{CNV_BYTE[", "{ROUND_USPS[",
// "{CNV_PITNBOW[", "{CNV_AWID[", the card-reader frames "{CNV_BIOSCRYPT[", "{CNV_BLUEPRINT[",
// "{CNV_SCHLAGE[" and the scale frame "{CNV_ULTSHIPU2[": number texts from numbers and frames.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerConversionKeywords(KeywordRegistry& registry);

} // namespace corvane
