#pragma once
// The clipboard through Qt (on X11 the selection owner is another process: a read that gets no
// answer ends after Qt's time-out with no text).
#include "platform/Clipboard.h"

namespace corvane {

class QtClipboard : public Clipboard {
public:
    std::string text() override;
    void setText(const std::string& text) override;
    // On X11 the program owns the clipboard and answers other programs' requests from its event
    // loop: the offer runs the clipboard's requests, and only those, until one has read the text.
    bool offerForPaste(const std::string& text, const std::function<void()>& paste,
                       std::chrono::milliseconds bound) override;
};

} // namespace corvane
