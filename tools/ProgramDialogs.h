#pragma once
// The program's dialogs: the runtime's own (QtDialogs), with SHOW_INPUT_BOX answered by the
// program's own input box F_InputBoxCorvane.
#include "platform/qt/QtDialogs.h"
#include "tools/InputBoxCorvane.h"

namespace corvane {

class ProgramDialogs : public QtDialogs {
public:
    ProgramDialogs();
    std::string SHOW_INPUT_BOX(const std::string& prompt, const std::string& title, const std::string& defaultText,
                               int leftTwips, int topTwips, int heightTwips, int widthTwips) override;

private:
    InputBoxCorvane m_box;
};

} // namespace corvane
