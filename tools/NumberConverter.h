#pragma once
// The number converter F_CNV_DEC_HEX_BIN: a list of byte values in base 16, base 2 or base 10,
// in almost any notation ("0x41", "41,42", "[41][42]", "(41)", blanks...), becomes the command
// language's character tokens "{ASCII:65}", one per value, when "Convert" is pressed.
#include "tools/ToolWindow.h"

#include <string>

namespace corvane {

class F_CNV_DEC_HEX_BIN : public ToolWindow {
    Q_OBJECT
public:
    static constexpr int kMaxFields = 500;

    explicit F_CNV_DEC_HEX_BIN(QWidget* parent = nullptr);

    // The tokens for a list read in base 16, 2 or 10 (any other base: nothing).
    static std::string convert(const std::string& list, int base);

    void B_CONVERT_Click();
};

} // namespace corvane
