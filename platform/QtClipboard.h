#pragma once
// The clipboard through Qt (on X11 the selection owner is another process: a read that gets no
// answer ends after Qt's time-out with no text).
#include "platform/Clipboard.h"

namespace corvane {

class QtClipboard : public Clipboard {
public:
    std::string text() override;
    void setText(const std::string& text) override;
};

} // namespace corvane
