#include "pipeline/keywords/ConversionKeywords.h"

#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/ScaleFrameDecoder.h"
#include "pipeline/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace corvane {

namespace {

// The base of "{CNV_TOBASE[" and "{CNV_FROMBASE[": below 2 counts as 2; above 201 no character
// is a digit of it (the base helpers' digit rule), and both keywords give the empty text.
int baseField(const KeywordCall& k) {
    return std::max(toWhole(readNumber(k.field(2))), 2);
}

// A whole number in decimal digits, no blanks, no grouping; other numbers in the general form.
std::string decimalText(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e21) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);
        return buf;
    }
    return generalNumber(v, FormatLocale::invariant());
}

std::string hexByte(unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    return {kHex[c >> 4], kHex[c & 15]};
}

std::string atLeast(const std::string& digits, size_t width) {
    return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

// Byte at a position (from 1) of a frame; a frame too short for it gives 0.
unsigned char byteAt(const std::string& frame, size_t pos) {
    return pos >= 1 && pos <= frame.size() ? static_cast<unsigned char>(frame[pos - 1]) : 0;
}

// Little-endian unsigned 32-bit value of the four bytes from `pos`.
uint32_t littleEndian(const std::string& frame, size_t pos) {
    uint32_t n = 0;
    for (size_t i = 4; i-- > 0;)
        n = (n << 8) | byteAt(frame, pos + i);
    return n;
}

void cnvToBase(KeywordCall& k) {
    k.yield();
    double number = readNumber(k.field(1));
    const std::string result = CNV_TO_BASE(number, baseField(k));
    k.debugCmd();
    k.replace(result);
}

void cnvFromBase(KeywordCall& k) {
    k.yield();
    const int base = baseField(k);
    const std::string result = base > kMaxDigitBase ? std::string() : decimalText(CNV_FROM_BASE(k.field(1), base));
    k.debugCmd();
    k.replace(result);
}

// "{CNV_HEXTOASCII[": each pair of hexadecimal digits as a three-digit decimal code.
void cnvHexToAscii(KeywordCall& k) {
    k.yield();
    const std::string hex = k.field(1);
    std::string result;
    for (size_t i = 0; i < hex.size(); i += 2)
        result += atLeast(decimalText(CNV_FROM_BASE(std::string_view(hex).substr(i, 2), 16)), 3);
    k.debugCmd();
    k.replace(result);
}

// "{CNV_BYTE[" order, bytes: the bytes after the first comma (whatever the separator) as hex.
void cnvByte(KeywordCall& k) {
    k.yield();
    const std::string p = k.params();
    const size_t comma = p.find(',');
    const double order = readNumber(k.field(1));
    std::string data = comma == std::string::npos ? p : p.substr(comma + 1);
    if (order != 0)
        std::reverse(data.begin(), data.end());
    std::string result;
    for (char c : data)
        result += hexByte(static_cast<unsigned char>(c));
    k.debugCmd();
    k.replace(result);
}

// "{ROUND_USPS[": a number with a fraction above 0 rounded up; a text without "." unchanged.
void roundUsps(KeywordCall& k) {
    k.yield();
    const std::string x = k.field(1);
    std::string result = x;
    if (x.find('.') != std::string::npos) {
        const double whole = readNumber(STR_FIELD(x, ".", 1));
        result = decimalText(readNumber(STR_FIELD(x, ".", 2)) > 0 ? whole + 1 : whole);
    }
    k.debugCmd();
    k.replace(result);
}

// "{CNV_PITNBOW[": the digits of the parameters, less their five lowest bits, in hundredths.
void cnvPitnbow(KeywordCall& k) {
    std::string digits;
    for (char c : k.params())
        if (c >= '0' && c <= '9')
            digits += c;
    const double v = std::floor(readNumber(digits) / 32);
    const std::string result = formatNumber(v / 100, "0.00", FormatLocale::invariant()).value_or("0.00");
    k.debugCmd();
    k.replace(result);
}

// "{CNV_AWID[" hex card data, facility switch: after the first bit, 8 bits of facility code and
// 16 bits of card number.
void cnvAwid(KeywordCall& k) {
    std::string bits;
    for (char ch : k.field(1)) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            continue;
        for (int b = 3; b >= 0; --b)
            bits += (v >> b) & 1 ? '1' : '0';
    }
    const std::string afterFirst = bits.empty() ? std::string() : bits.substr(1);
    auto slice = [&](size_t from, size_t len) {
        return from < afterFirst.size() ? afterFirst.substr(from, len) : std::string();
    };
    const std::string facility = atLeast(decimalText(CNV_FROM_BASE(slice(0, 8), 2)), 3);
    const std::string card = atLeast(decimalText(CNV_FROM_BASE(slice(8, 16), 2)), 5);
    const std::string result = readNumber(k.field(2)) != 0 ? facility + card : card;
    k.debugCmd();
    k.replace(result);
}

// The three reader frames put their identifier in place of the command, or empty the whole
// line when the frame is rejected (the "CMD:" entry still shows it).
void frameResult(KeywordCall& k, const std::string& identifier, bool valid) {
    k.debugCmd();
    if (valid)
        k.replace(identifier);
    else
        k.setLine(Line());
}

// Characters 13 to 16, little-endian; bytes past the end of a short frame count as 0.
void cnvBioscrypt(KeywordCall& k) {
    const uint32_t n = littleEndian(k.params(), 13);
    frameResult(k, std::to_string(n), n != 0);
}

void cnvBlueprint(KeywordCall& k) {
    const std::string f = k.params();
    const uint32_t n = littleEndian(f, 3);
    const bool valid = f.size() >= 13 && byteAt(f, 1) == 64 && byteAt(f, 2) == 17 && byteAt(f, 8) == 0 &&
                       byteAt(f, 9) == 0 && byteAt(f, 10) == 0 && byteAt(f, 11) == 97 && byteAt(f, 13) == 10 && n != 0;
    frameResult(k, std::to_string(n), valid);
}

// Characters 16 to 23 as hex texts (code 255 gives nothing), read as a decimal number. Packed
// digits give up to 16 of them, beyond what a double holds exactly, so the digits are kept as
// text; bytes past the end of a short frame give nothing.
void cnvSchlage(KeywordCall& k) {
    const std::string f = k.params();
    std::string t;
    for (size_t pos = 16; pos <= 23 && pos <= f.size(); ++pos)
        if (byteAt(f, pos) != 255)
            t += hexByte(byteAt(f, pos));
    size_t end = 0;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9')
        ++end;
    std::string digits;
    const bool exponent =
        end > 0 && end + 1 < t.size() && (t[end] == 'E' || t[end] == 'D') && t[end + 1] >= '0' && t[end + 1] <= '9';
    if (exponent) { // the text reads as a number with an exponent ("12E5")
        const double n = readNumber(t);
        digits = n == 0 ? std::string() : decimalText(n);
    } else {
        const size_t nonZero = t.find_first_not_of('0');
        digits = nonZero < end ? t.substr(nonZero, end - nonZero) : std::string();
    }
    frameResult(k, digits, !digits.empty());
}

// "{CNV_ULTSHIPU2[": the weight of the scale frame the rule phase kept; the parameters are not used.
void cnvUltshipU2(KeywordCall& k) {
    const ProgramState* state = k.services().state;
    if (!state)
        return;
    const std::string weight = ULTSHIP_DECODE(state->ORI_STR_ULTRASHIP);
    k.debugCmd();
    k.replace(Line(weight, Origin::Outside));
}

} // namespace

void registerConversionKeywords(KeywordRegistry& registry) {
    registry.add("{CNV_TOBASE[", KeywordClass::Open, cnvToBase);
    registry.add("{CNV_FROMBASE[", KeywordClass::Open, cnvFromBase);
    registry.add("{CNV_HEXTOASCII[", KeywordClass::Open, cnvHexToAscii);
    registry.add("{CNV_BYTE[", KeywordClass::Open, cnvByte);
    registry.add("{ROUND_USPS[", KeywordClass::Open, roundUsps);
    registry.add("{CNV_PITNBOW[", KeywordClass::Open, cnvPitnbow);
    registry.add("{CNV_AWID[", KeywordClass::Open, cnvAwid);
    registry.add("{CNV_BIOSCRYPT[", KeywordClass::Open, cnvBioscrypt);
    registry.add("{CNV_BLUEPRINT[", KeywordClass::Open, cnvBlueprint);
    registry.add("{CNV_SCHLAGE[", KeywordClass::Open, cnvSchlage);
    registry.add("{CNV_ULTSHIPU2[", KeywordClass::Open, cnvUltshipU2);
}

} // namespace corvane
