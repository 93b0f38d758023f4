/*
 * Turns a typed list of byte values into "{ASCII:n}" tokens. convert first rewrites brackets,
 * parentheses, "0X" prefixes and every other non-hex character into commas, then reads each field
 * in the chosen base. The window starts on HEX, and B_CONVERT_Click picks the base from the option
 * buttons and writes the tokens into INP_TO.
 */
#include "tools/NumberConverter.h"

#include "pipeline/Format.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"

#include <QPushButton>

namespace corvane {

namespace {

using K = Control::Kind;

constexpr uint32_t kBlue = 0x00FF0000; // &H00FF0000&

// Places are in twips. The text boxes count their place from their frame, so the frame must come
// first in the table.
const ToolControl kControls[] = {
    {"FR_FROM", -1, K::Frame, "From ", 60, 0, 4335, 735},
    {.name = "INP_FROM",
     .index = -1,
     .kind = K::TextBox,
     .text = "00,44,FF 0xFF [FF] FF",
     .left = 120,
     .top = 300,
     .width = 4095,
     .height = 315,
     .parent = "FR_FROM"},
    {"SW_FROM", 0, K::OptionButton, "HEX", 4500, 60, 855, 255,
     "Support syntax: 0x01 0x0F and 01,0F and [01][0F] and many others formats"},
    {"SW_FROM", 1, K::OptionButton, "BIN", 4500, 330, 855, 255},
    {"SW_FROM", 2, K::OptionButton, "DEC", 4500, 600, 855, 255},
    {"B_CONVERT", -1, K::Button, "Convert", 5460, 120, 1095, 495},
    {"FR_TO", -1, K::Frame, "Result in ASCII format: ", 60, 810, 6495, 735},
    {.name = "INP_TO",
     .index = -1,
     .kind = K::TextBox,
     .text = "",
     .left = 120,
     .top = 300,
     .width = 6255,
     .height = 315,
     .parent = "FR_TO"},
};

bool isDigitOrHexLetter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The leading decimal digits of a field ("12AB" 12, "A1" 0): a letter ends the number.
double leadingDigits(const std::string& field) {
    double v = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

F_CNV_DEC_HEX_BIN::F_CNV_DEC_HEX_BIN(QWidget* parent) : ToolWindow("F_CNV_DEC_HEX_BIN", Qt::Window, parent) {
    setWindowTitle(QStringLiteral("HEX or BIN  Converter Tool"));
    build(kControls);
    ControlSet& c = controls();
    c.setValue("SW_FROM", Control::True, 0);
    for (Control* option : c.array("SW_FROM"))
        option->setForeColor(kBlue);
    // Index -1 reaches the single controls and 0 to 2 reach the options. Pairs that do not exist
    // give a null widget and are skipped.
    for (const char* name : {"SW_FROM", "B_CONVERT", "FR_FROM", "FR_TO"})
        for (int i = -1; i < 3; ++i)
            if (QWidget* w = widget(name, i)) {
                QFont bold = w->font();
                bold.setBold(true);
                w->setFont(bold);
            }
    if (auto* convert = qobject_cast<QPushButton*>(widget("B_CONVERT")))
        connect(convert, &QPushButton::clicked, this, [this] { B_CONVERT_Click(); });
    // 6720 x 1830 twips is 448 x 122 pixels, which is also the smallest size the user may drag to.
    setSizeTwips(6720, 1830);
    setMinimumSize(size());
}

std::string F_CNV_DEC_HEX_BIN::convert(const std::string& list, int base) {
    std::string t = upperCaseAnsi(trimBlanks(list));
    replaceAllText(t, "[", "");
    replaceAllText(t, "]", ",");
    replaceAllText(t, "(", "");
    replaceAllText(t, ")", ",");
    // For "0x41 0x42", upper case gives "0X41 0X42". This step gives "0X41,42" and the next gives
    // ",41,42", so the fields are "", "41" and "42".
    replaceAllText(t, " 0X", ",");
    replaceAllText(t, "0X", ",");
    for (char& ch : t)
        if (ch != '\0' && !isDigitOrHexLetter(static_cast<unsigned char>(ch)))
            ch = ',';
    if (base != 16 && base != 2 && base != 10)
        return {};
    std::string r;
    int n = 0;
    size_t start = 0;
    // start may equal t.size(), so a trailing comma yields one last empty field. n counts empty
    // fields too, so at most kMaxFields fields are looked at.
    while (n < kMaxFields && start <= t.size()) {
        const size_t end = std::min(t.find(',', start), t.size());
        const std::string field = t.substr(start, end - start);
        ++n;
        start = end + 1;
        if (field.empty())
            continue;
        // Base 10 reads only the leading digits, so a field such as "1A" gives 1. Bases 16 and 2
        // go to CNV_FROM_BASE.
        const double value = base == 10 ? leadingDigits(field) : CNV_FROM_BASE(field, base);
        r += "{ASCII:" + generalNumber(value, FormatLocale::invariant()) + "}";
    }
    return r;
}

void F_CNV_DEC_HEX_BIN::B_CONVERT_Click() {
    ControlSet& c = controls();
    int base = 0;
    // The first checked option wins. With none checked, base stays 0, convert returns nothing and
    // INP_TO is cleared.
    if (c.value("SW_FROM", 0) != 0)
        base = 16;
    else if (c.value("SW_FROM", 1) != 0)
        base = 2;
    else if (c.value("SW_FROM", 2) != 0)
        base = 10;
    c.setText("INP_TO", convert(c.text("INP_FROM"), base));
}

} // namespace corvane
