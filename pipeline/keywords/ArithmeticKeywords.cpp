#include "pipeline/keywords/ArithmeticKeywords.h"

#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace corvane {

namespace {

struct Member {
    const char* token;
    const char* operandChars; // the characters of field 1 that count
    bool decimalPoint;        // every "," of the result becomes "."
    bool emptyIsZero;         // an empty result becomes "0"
    bool dropTrailingPoint;   // a result ending in "." loses every "."
    double (*op)(double, double);
};

const Member kMembers[] = {
    {"{DIVIDE[", "0123456789.-", true, true, true, [](double x, double y) { return x / y; }},
    {"{MULTIPLY[", "0123456789.-", true, true, false, [](double x, double y) { return x * y; }},
    {"{ADD[", "0123456789.", false, false, false, [](double x, double y) { return x + y; }},
    {"{SUM[", "0123456789.", false, false, false, [](double x, double y) { return x + y; }},
    {"{SUB[", "0123456789.", false, false, false, [](double x, double y) { return x - y; }},
};

// first op second, written with the format of field 3. A result that is not a finite number
// (a division by zero, 0/0, beyond the double range) or that the format cannot write gives the
// filtered first operand instead, never "inf" or "nan".
void arithmetic(KeywordCall& k, const Member& m) {
    k.yield();
    const std::string first = k.field(1);
    const std::string second = k.field(2);
    const std::string format = k.field(3);
    std::string filtered;
    std::copy_if(first.begin(), first.end(), std::back_inserter(filtered),
                 [&](char c) { return std::string_view(m.operandChars).find(c) != std::string_view::npos; });
    std::string result;
    if (!first.empty() && !second.empty()) {
        const double r = m.op(readNumber(filtered), readNumber(second));
        const auto formatted =
            std::isfinite(r) ? formatNumber(r, format, FormatLocale::orSystem(k.services().locale)) : std::nullopt;
        result = formatted ? trimBlanks(*formatted) : filtered;
    }
    if (m.decimalPoint)
        std::replace(result.begin(), result.end(), ',', '.');
    k.debugCmd();
    if (m.emptyIsZero && result.empty())
        result.assign(1, '0'); // (not = "0": GCC 12 warns falsely on that assignment at -O2)
    if (m.dropTrailingPoint && !result.empty() && result.back() == '.')
        std::erase(result, '.');
    k.replace(result);
}

} // namespace

void registerArithmeticKeywords(KeywordRegistry& registry) {
    for (const Member& m : kMembers)
        registry.add(m.token, KeywordClass::Open, [&m](KeywordCall& k) { arithmetic(k, m); });
}

} // namespace corvane
