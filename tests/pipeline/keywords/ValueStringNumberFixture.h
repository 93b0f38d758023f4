#pragma once
// The pipeline with the value, string, arithmetic and conversion keywords registered, a
// clipboard of its own and fixed regional settings ("." decimal point, English
// names), unless a test sets others.
#include "pipeline/Format.h"
#include "pipeline/keywords/ArithmeticKeywords.h"
#include "pipeline/keywords/ConversionKeywords.h"
#include "pipeline/keywords/StringKeywords.h"
#include "pipeline/keywords/ValueKeywords.h"
#include "tests/support/MemoryClipboard.h"
#include "tests/support/PipelineFixture.h"

namespace corvane::test {

class ValueStringNumberFixture : public PipelineFixture {
protected:
    ValueStringNumberFixture() {
        registerValueKeywords(keywords);
        registerStringKeywords(keywords);
        registerArithmeticKeywords(keywords);
        registerConversionKeywords(keywords);
        services.clipboard = &clipboard;
        services.locale = &locale;
    }

    MemoryClipboard clipboard;
    FormatLocale locale = FormatLocale::invariant();
};

} // namespace corvane::test
