#include "platform/qt/QtClipboard.h"

#include "platform/Ansi.h"
#include "platform/EventLoop.h"
#include "platform/UnloadRequest.h"
#include "platform/x11/X11FocusedClientSync.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace corvane {

namespace {

// Plain text that notes when someone reads it: Qt asks the data of the clipboard's owner only
// to answer another program's request (the list of formats comes without it).
class OfferedText : public QMimeData {
public:
    OfferedText(const QString& text, std::shared_ptr<bool> taken) : m_taken(std::move(taken)) { setText(text); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        *m_taken = true;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<bool> m_taken;
};

} // namespace

QtClipboard::~QtClipboard() {
    if (m_display)
        XCloseDisplay(m_display);
}

// The clipboard talks to the X server on Qt's connection: never while a connection of the program
// holds the server (the call would wait for good).
std::string QtClipboard::text() {
    checkNoServerGrab("the clipboard was read");
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? qStringToAnsi(clipboard->text(QClipboard::Clipboard)) : std::string();
}

void QtClipboard::setText(const std::string& text) {
    checkNoServerGrab("the clipboard was set");
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(ansiToQString(text), QClipboard::Clipboard);
}

bool QtClipboard::offerForPaste(const std::string& text, const std::function<void()>& paste,
                                std::chrono::milliseconds bound) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || QGuiApplication::platformName() != QLatin1String("xcb"))
        return Clipboard::offerForPaste(text, paste, bound);
    checkNoServerGrab("the clipboard was set");
    auto taken = std::make_shared<bool>(false);
    clipboard->setMimeData(new OfferedText(ansiToQString(text), taken), QClipboard::Clipboard);
    paste();
    checkNoServerGrab("the clipboard waited for a paste");
    // A target that has handled the paste keys answers a ping sent after them: the wait lasts
    // until then however slow the target is, and the bound longer for a request still on its
    // way (a target may ask without waiting for the text, and the request comes on Qt's
    // connection, the answer on this one).
    if (!m_display)
        m_display = XOpenDisplay(nullptr);
    std::optional<ClientPing> ping;
    if (m_display)
        if (const unsigned long client = pingableFocusedClient(m_display))
            ping.emplace(m_display, client);
    // The owner answers from its event loop; no timer, socket notifier or input event runs
    // here, and what the program posted to its loop waits until the wait is over (Qt runs posted
    // calls whatever the flags), so no other line or key of the program can start inside it.
    const ClosedWait closed;
    constexpr auto flags =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    auto deadline = std::chrono::steady_clock::now() + (ping ? std::max(bound, kSlowTargetBound) : bound);
    for (;;) {
        QCoreApplication::processEvents(flags);
        if (*taken) {
            // Let the answer go out before the clipboard changes again.
            QCoreApplication::processEvents(flags);
            return true;
        }
        if (ping && ping->answered()) {
            deadline = std::min(deadline, std::chrono::steady_clock::now() + bound);
            ping.reset();
        }
        // Asked to end: the text is not waited for (the call ends at its next key).
        if (std::chrono::steady_clock::now() >= deadline || typingMustEnd())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace corvane
