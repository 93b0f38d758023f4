/*
 * Tests F_CNV_DEC_HEX_BIN. convert splits its input into fields, reads each field in base 16, 2 or
 * 10, and writes each value as an {ASCII:n} token. The window reads INP_FROM and the selected
 * SW_FROM option and writes the result to INP_TO.
 */
#include "tools/NumberConverter.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace corvane {
namespace {

// Builds the expected output, one token per value, in order.
std::string tokens(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += "{ASCII:" + std::to_string(v) + "}";
    return out;
}

TEST(NumberConverter, ListsInEachNotation) {
    struct Case {
        const char* input;
        int base;
        std::string result;
    };
    const Case cases[] = {
        {"00,44,FF 0xFF [FF] FF", 16, tokens({0, 68, 255, 255, 255, 255})},
        {"41 42 43", 16, tokens({65, 66, 67})},
        {"41,42,43", 16, tokens({65, 66, 67})},
        {"[41][42][43]", 16, tokens({65, 66, 67})},
        {"(41)(42)(43)", 16, tokens({65, 66, 67})},
        {"0x41 0x42 0x43", 16, tokens({65, 66, 67})},
        {"0x0d0x0a", 16, tokens({13, 10})},
        {"41;42\t43\r\n44", 16, tokens({65, 66, 67, 68})},
        {"1FF", 16, tokens({511})}, // values above 255 pass unchanged
        {"101 11111111", 2, tokens({5, 255})},
        {"FF", 2, tokens({0})}, // a field that does not fit its base gives 0
        {"102", 2, tokens({0})},
        {"65,66;67", 10, tokens({65, 66, 67})},
        {"12AB", 10, tokens({12})}, // a letter ends the number
        {"A1", 10, tokens({0})},
        {"1E3", 10, tokens({1})},
        {"     ", 16, ""},
        {"", 16, ""},
        {"xyz", 16, ""},
        {",,41,,", 16, tokens({65})},
        {"41 42", 0, ""}, // no option selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Base 0 means no option is selected and gives an empty string.
        EXPECT_EQ(F_CNV_DEC_HEX_BIN::convert(c.input, c.base), c.result);
    }
}

TEST(NumberConverter, OnlyTheFirst500FieldsAreRead) {
    std::string input;
    // The 501 fields alternate "2," and "1,", one more field than convert reads.
    for (int i = 0; i < 501; ++i)
        input += (i % 2 ? "1," : "2,");
    const std::string out = F_CNV_DEC_HEX_BIN::convert(input, 10);
    size_t count = 0;
    for (size_t p = out.find("{ASCII:"); p != std::string::npos; p = out.find("{ASCII:", p + 1))
        ++count;
    EXPECT_EQ(count, 500u);
}

TEST(NumberConverter, WindowConvertsWithTheSelectedOption) {
    F_CNV_DEC_HEX_BIN w;
    ControlSet& c = w.controls();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("HEX or BIN  Converter Tool"));
    EXPECT_EQ(c.text("INP_FROM"), "00,44,FF 0xFF [FF] FF");
    // The window opens with the sample text and option 0, read as hexadecimal.
    EXPECT_EQ(c.value("SW_FROM", 0), Control::True);
    qobject_cast<QPushButton*>(w.widget("B_CONVERT"))->click();
    EXPECT_EQ(c.text("INP_TO"), tokens({0, 68, 255, 255, 255, 255}));
    c.setText("INP_FROM", "101");
    // Option 1 reads binary, so "101" gives 5. Option 2 reads decimal and gives 101, and selecting
    // it clears option 0.
    c.setValue("SW_FROM", Control::True, 1);
    w.B_CONVERT_Click();
    EXPECT_EQ(c.text("INP_TO"), tokens({5}));
    c.setValue("SW_FROM", Control::True, 2);
    w.B_CONVERT_Click();
    EXPECT_EQ(c.text("INP_TO"), tokens({101}));
    EXPECT_EQ(c.value("SW_FROM", 0), Control::False);
}

} // namespace
} // namespace corvane
