/*
 * Pure rules for the serial settings boxes, with no state of their own. The leave filters keep
 * only allowed characters. The ETX filter and endCharacterText also pass the result through
 * endCharacter, so a text naming no byte code is emptied. readSerialTimeout splits the timeout
 * text into its whole mode and its fraction value.
 */
#include "channels/SerialSettings.h"

#include "config/CfgText.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"

#include <cmath>

namespace corvane {

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {
std::string keepOnly(std::string_view text, std::string_view allowed) {
    std::string out;
    for (char c : text)
        if (allowed.find(c) != std::string_view::npos)
            out += c;
    return out;
}
} // namespace

std::string serialSettingsText(std::string_view baud, std::string_view parity, std::string_view dataBits,
                               std::string_view stopBits) {
    std::string s(baud);
    s += ',';
    // Only the first character of the parity name goes in, so "None" gives "N"; an empty parity
    // leaves nothing between the commas.
    s += parity.substr(0, 1);
    s += ',';
    s += dataBits;
    s += ',';
    s += stopBits;
    return s;
}

std::string portTextOnLeave(std::string_view text) {
    // A text naming the USB scale, in any case such as "usb", is kept exactly as typed; any other
    // text keeps only its digits.
    if (upperAscii(text).find("USB") != std::string::npos)
        return std::string(text);
    return keepOnly(text, "0123456789");
}

std::string timeoutTextOnLeave(std::string_view text) {
    return keepOnly(text, "0123456789.");
}

std::string etxTextOnLeave(std::string_view text) {
    std::string digits = keepOnly(text, "0123456789");
    // "13" is kept, while "300" fails endCharacter's one-byte range and empties the box.
    return endCharacter(digits) < 0 ? std::string() : digits;
}

char baudKey(char key) {
    return key == ',' ? 0 : key;
}
char timeoutKey(char key) {
    return key == ',' ? '.' : key;
}
char etxKey(char key) {
    return key == ',' ? 0 : key;
}

int handshakingMode(std::string_view text) {
    // The index in this array is the mode returned, and the match is exact and case-sensitive.
    static const std::string_view names[] = {"None", "XonXoff", "Rts", "RtsXonXoff"};
    for (int i = 0; i < 4; ++i)
        if (text == names[i])
            return i;
    return -1;
}

std::string endCharacterText(std::string_view etxSetting) {
    std::string t = trimBlanks(etxSetting);
    // A non-empty text that names no code from 0 to 255 is refused and gives empty.
    return t.empty() || endCharacter(t) >= 0 ? t : std::string();
}

int endCharacter(std::string_view etxText) {
    const std::string t = trimBlanks(etxText);
    if (t.empty())
        return -1;
    const double code = readNumber(t);
    // Codes outside one byte cannot be an end character: refused rather than never matching.
    if (!(code > -0.5 && code < 255.5))
        return -1;
    return toWhole(code);
}

SerialTimeout readSerialTimeout(std::string_view text) {
    SerialTimeout t;
    t.p = readNumber(text);
    // m is the whole part of p: for "999.5", m is 999.
    t.m = std::floor(t.p);
    const std::string fraction = STR_FIELD(text, ".", 2);
    t.f = readNumber(fraction);
    // A leading zero in the fraction field divides its value by ten, so "888.05" gives an f of 0.5
    // while "888.5" gives 5.
    if (!fraction.empty() && fraction[0] == '0')
        t.f /= 10;
    return t;
}

} // namespace corvane
