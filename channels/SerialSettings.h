#pragma once
// The rules of the serial settings: what the boxes keep when left, which keys they take, the
// settings text of the port, the handshaking names, and how the timeout text and the end
// character are read.
#include <string>
#include <string_view>

namespace corvane {

// "9600,N,8,1": baud text as typed, first letter of the parity, data bits, stop bits.
std::string serialSettingsText(std::string_view baud, std::string_view parity, std::string_view dataBits,
                               std::string_view stopBits);

// INP_COMMPORT left: every non-digit removed, unless the text holds "USB" in any case.
std::string portTextOnLeave(std::string_view text);
// INP_COM_CFG_TIMEOUT left: only the characters of "0123456789." remain.
std::string timeoutTextOnLeave(std::string_view text);
// INP_COM_CFG_ETX left: only digits remain; a code above 255 is refused (the box is emptied).
std::string etxTextOnLeave(std::string_view text);

// Keys typed into the boxes: the key to use, or 0 when it is refused.
char baudKey(char key);    // INP_COM_CFG_LST(0): "," refused
char timeoutKey(char key); // INP_COM_CFG_TIMEOUT: "," becomes "."
char etxKey(char key);     // INP_COM_CFG_ETX: "," refused

// Handshaking of a LST_HANDSHAKING text: 0..3, or -1 for a text that is none of the four names.
int handshakingMode(std::string_view text);

// Trimmed end-character text in force for a setting: the trimmed text when it is empty or names
// a code 0..255, else empty (refused: no end character).
std::string endCharacterText(std::string_view etxSetting);
// The end character of AFF_COMM_ETX's text: its code 0..255, or -1 for none.
int endCharacter(std::string_view etxText);

// The timeout text of AFF_COMM_PAUSE read: p its leading number, m the whole part of p, f the
// fraction value (second "."-field as a number, divided by 10 when it begins with "0").
struct SerialTimeout {
    double p = 0;
    double m = 0;
    double f = 0;
};
SerialTimeout readSerialTimeout(std::string_view text);

// The text in upper case (ASCII letters; the texts compared here are ASCII).
std::string upperAscii(std::string_view text);

} // namespace corvane
