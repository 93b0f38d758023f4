#pragma once
// The clipboard through Qt (on X11 the selection owner is another process: a read that gets no
// answer ends after Qt's time-out with no text).
#include "platform/Clipboard.h"

typedef struct _XDisplay Display;

namespace corvane {

class QtClipboard : public Clipboard {
public:
    QtClipboard() = default;
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    std::string text() override;
    void setText(const std::string& text) override;
    // On X11 the program owns the clipboard and answers other programs' requests from its event
    // loop: the offer runs the clipboard's requests, and only those, until one has read the text.
    // A target that answers pings is waited for until it has handled the paste keys (its answer
    // to a ping sent after them), however slow it is, within kSlowTargetBound; one that does not
    // gets the bound.
    bool offerForPaste(const std::string& text, const std::function<void()>& paste,
                       std::chrono::milliseconds bound) override;
    static constexpr std::chrono::milliseconds kSlowTargetBound{5000};

private:
    // A connection of its own to ask the target (events read on Qt's would be lost to Qt).
    Display* m_display = nullptr;
};

} // namespace corvane
