/*
 * Maps a key code to a keyboard scan code. A character is looked up first on the shifted digit
 * row, then in the QWERTY or AZERTY letter-and-punctuation table. If neither has it, or if the
 * caller asks by virtual key, the virtual-key list is searched. A code that no table holds yields
 * 0.
 */
#include "keys/ScanCodes.h"

#include <span>

namespace corvane {

namespace {

struct Pair {
    int key;
    int scan;
};

// "!" to ")" at their places on the digit row.
constexpr Pair kShiftedDigits[] = {{'!', 0x02}, {'@', 0x03}, {'#', 0x04}, {'$', 0x05}, {'%', 0x06},
                                   {'^', 0x07}, {'&', 0x08}, {'*', 0x09}, {'(', 0x0A}, {')', 0x0B}};

// Letters (upper case only), the digits with the keypad's codes, and some punctuation.
#define CORVANE_LAYOUT_TAIL                                                                                            \
    {'1', 0x4F}, {'2', 0x50}, {'3', 0x51}, {'4', 0x4B}, {'5', 0x4C}, {'6', 0x4D}, {'7', 0x47}, {'8', 0x48},            \
        {'9', 0x49}, {'0', 0x52}, {'-', 0x0C}, {'*', 0x37}, {'+', 0x4E}, {'.', 0x34}, {'/', 0x35}, {'=', 0x0D},        \
        {'[', 0x1A}, {']', 0x1B}, {';', 0x27}, {                                                                       \
        '\\', 0x2B                                                                                                     \
    }

// Only upper-case letters are listed, so a lower-case letter finds no entry in this table and
// falls through to the virtual-key list.
constexpr Pair kQwerty[] = {{'A', 0x1E}, {'B', 0x30}, {'C', 0x2E},        {'D', 0x20}, {'E', 0x12}, {'F', 0x21},
                            {'G', 0x22}, {'H', 0x23}, {'I', 0x17},        {'J', 0x24}, {'K', 0x25}, {'L', 0x26},
                            {'M', 0x32}, {'N', 0x31}, {'O', 0x18},        {'P', 0x19}, {'Q', 0x10}, {'R', 0x13},
                            {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},        {'V', 0x2F}, {'W', 0x11}, {'X', 0x2D},
                            {'Y', 0x15}, {'Z', 0x2C}, CORVANE_LAYOUT_TAIL};

// The same with the French places of Q, A, Z and W.
constexpr Pair kAzerty[] = {{'Q', 0x1E}, {'B', 0x30}, {'C', 0x2E},        {'D', 0x20}, {'E', 0x12}, {'F', 0x21},
                            {'G', 0x22}, {'H', 0x23}, {'I', 0x17},        {'J', 0x24}, {'K', 0x25}, {'L', 0x26},
                            {'M', 0x32}, {'N', 0x31}, {'O', 0x18},        {'P', 0x19}, {'A', 0x10}, {'R', 0x13},
                            {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},        {'V', 0x2F}, {'Z', 0x11}, {'X', 0x2D},
                            {'Y', 0x15}, {'W', 0x2C}, CORVANE_LAYOUT_TAIL};
#undef CORVANE_LAYOUT_TAIL

// Virtual keys; the order decides the duplicates (53 and 54 give the digit row's 06 and 07).
constexpr Pair kKeyList[] = {
    {219, 0x1A}, {221, 0x1B}, {188, 0x33}, {190, 0x34}, {191, 0x35}, {187, 0x0D}, {54, 0x07},  {53, 0x06},  {186, 0x27},
    {46, 0x53},  {16, 0x2A},  {17, 0x1D},  {18, 0x38},  {13, 0x1C},  {13, 0x1C},  {8, 0x0E},   {27, 0x01},  {32, 0x39},
    {9, 0x0F},   {35, 0x4F},  {36, 0x47},  {38, 0x48},  {40, 0x50},  {37, 0x4B},  {39, 0x4D},  {33, 0x49},  {34, 0x51},
    {106, 0x37}, {107, 0x4E}, {109, 0x0C}, {188, 0x33}, {110, 0x34}, {111, 0x35}, {112, 0x3B}, {113, 0x3C}, {114, 0x3D},
    {115, 0x3E}, {116, 0x3F}, {117, 0x40}, {118, 0x41}, {119, 0x42}, {120, 0x43}, {121, 0x44}, {122, 0x57}, {123, 0x58},
    {48, 0x52},  {49, 0x4F},  {50, 0x50},  {51, 0x51},  {52, 0x4B},  {53, 0x4C},  {54, 0x4D},  {55, 0x47},  {56, 0x48},
    {57, 0x49},  {144, 0x45}, {20, 0x3A},  {145, 0x46}};

// A linear scan where the first match wins; -1 means absent, since no listed scan code is
// negative.
int find(std::span<const Pair> list, int key) {
    for (const Pair& p : list)
        if (p.key == key)
            return p.scan;
    return -1;
}

} // namespace

// When byKeyCode is true, the character tables are skipped and only the virtual-key list is
// searched.
int ScanCodes::GET_SCAN_CODE(int keyCode, bool byKeyCode, bool azerty) {
    if (!byKeyCode) {
        // The shifted digits are searched first, so '*' gives 0x09 from the digit row and never
        // the 0x37 of the layout tail.
        int s = find(kShiftedDigits, keyCode);
        if (s < 0)
            s = azerty ? find(kAzerty, keyCode) : find(kQwerty, keyCode);
        if (s >= 0)
            return s;
    }
    // A character that is in no character table is looked up as a virtual key: 13 gives 0x1C, and
    // 53 gives 0x06 because its earlier entry comes before the later 0x4C.
    const int s = find(kKeyList, keyCode);
    // Zero means the key has no known scan code.
    return s < 0 ? 0 : s;
}

} // namespace corvane
