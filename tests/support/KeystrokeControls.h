#pragma once
// The main window's controls that the keystroke output reads, at the values a test types with:
// US keyboard type, no delay between characters, no paste list, no upper case, keyboard output on.
#include "platform/controls/ControlSet.h"

namespace corvane::test {

inline void addKeystrokeControls(ControlSet& main) {
    main.add("SW_KB_TYPE", Control::Kind::OptionButton, 0).setValue(Control::True);
    main.add("SW_KB_TYPE", Control::Kind::OptionButton, 1);
    main.add("INP_CHAR_DELAY", Control::Kind::TextBox).setText("0");
    main.add("INP_CAR_EXP", Control::Kind::TextBox);
    main.add("SW_UPPER", Control::Kind::CheckBox);
    main.add("SW_API_KB", Control::Kind::CheckBox).setValue(1);
}

} // namespace corvane::test
