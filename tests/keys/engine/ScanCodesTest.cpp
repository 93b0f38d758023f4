// The scan codes that go with the key events, looked up by character and by key code.
#include "keys/ScanCodes.h"

#include <gtest/gtest.h>

using corvane::ScanCodes;

namespace {

// One lookup: key is a character when byKeyCode is false and a key code when it is true; scan is
// the expected result, and 0 means the lookup found nothing.
struct Case {
    int key;
    bool byKeyCode;
    bool azerty;
    int scan;
};

// Lookup by character and by key code give different answers for the same number: '5' (53) gives
// 0x4C as a character but 0x06 as a key code. Lowercase 'a' gives 0, while 'A' gives 0x1E, or 0x10
// with azerty.
const Case kCases[] = {
    {'A', false, false, 0x1E}, {'A', false, true, 0x10},  {'a', false, false, 0},    {'Q', false, true, 0x1E},
    {'Z', false, true, 0x11},  {'W', false, true, 0x2C},  {'M', false, true, 0x32},  {'!', false, false, 0x02},
    {'!', false, true, 0x02},  {')', false, false, 0x0B}, {'5', false, false, 0x4C}, {53, true, false, 0x06},
    {54, true, false, 0x07},   {57, true, false, 0x49},   {48, true, false, 0x52},   {13, false, false, 0x1C},
    {13, true, false, 0x1C},   {122, true, false, 0x57},  {123, true, false, 0x58},  {45, true, false, 0},
    {44, true, false, 0},      {16, true, false, 0x2A},   {16, false, false, 0x2A},  {'\\', false, false, 0x2B},
    {'#', false, false, 0x04}, {'#', true, false, 0x4F},  {33, true, false, 0x49},   {188, false, false, 0x33},
    {233, false, false, 0},    {'*', false, false, 0x09}, {106, true, false, 0x37},  {20, true, false, 0x3A},
};

TEST(ScanCodes, FirstMatchOfTheSearchedListsWins) {
    for (const Case& c : kCases)
        EXPECT_EQ(ScanCodes::GET_SCAN_CODE(c.key, c.byKeyCode, c.azerty), c.scan)
            << "key " << c.key << " byKeyCode " << c.byKeyCode << " azerty " << c.azerty;
}

TEST(ScanCodes, FunctionKeysOneToTenStepByOne) {
    // Key codes 112 to 121 give 0x3B to 0x44. 122 and 123 are checked in kCases at 0x57 and 0x58,
    // not as the next steps.
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(ScanCodes::GET_SCAN_CODE(112 + f, true, false), 0x3B + f);
}

TEST(ScanCodes, LayoutsDifferOnlyInFourLetters) {
    for (int k = 0; k < 256; ++k) {
        // 'M' has 0x32 for azerty in kCases but is not in this list, so it must give 0x32 without
        // azerty as well.
        const bool moved = k == 'Q' || k == 'A' || k == 'Z' || k == 'W';
        if (!moved) {
            EXPECT_EQ(ScanCodes::GET_SCAN_CODE(k, false, false), ScanCodes::GET_SCAN_CODE(k, false, true)) << k;
        }
    }
}

} // namespace
