#pragma once
// Dialogs whose answers the test scripts in advance; every call is recorded. A call with no
// answer scripted records itself and answers Cancel (empty text), so a test never blocks.
#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace corvane::test {

class ScriptedDialogs : public Dialogs {
public:
    struct Call {
        std::string kind; // "msg", "input", "programInput" (SHOW_INPUT_BOX), "open", "save", "colour"
        std::string text; // message or prompt; a file dialog's filter
        std::string title;
        int style = 0;
        std::string defaultText;
        bool masked = false;
        int leftTwips = 0; // input box position
        int topTwips = 0;
        int heightTwips = 0; // SHOW_INPUT_BOX only
        int widthTwips = 0;
    };

    void setNextAnswer(int answer) { m_answers.push_back(answer); }
    void setNextText(std::string text) { m_texts.push_back(std::move(text)); }
    void setNextColour(std::optional<uint32_t> c) { m_colours.push_back(c); }
    // The next font dialog's answer (nothing = Cancel).
    void setNextFont(std::optional<FontChoice> f) { m_fonts.push_back(std::move(f)); }
    // The next input box is cancelled (inputBoxOrCancel tells it from an empty OK).
    void setNextCancel() { m_texts.push_back(kCancel); }
    // Runs while an input box is "open" (as the event loop does under a real modal box).
    void setOnInputBox(std::function<void()> action) { m_onInput = std::move(action); }
    // Runs while a message box is "open" (what the screen shows meanwhile).
    void setOnMessageBox(std::function<void()> action) { m_onMessage = std::move(action); }

    const std::vector<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    int unanswered() const { return m_unanswered; }

    int messageBox(const std::string& text, int style, const std::string& title) override {
        m_calls.push_back({"msg", text, title, style, {}, false});
        if (m_onMessage)
            m_onMessage();
        if (m_answers.empty()) {
            ++m_unanswered;
            return (style & 0x0F) == MsgBox::OkOnly ? MsgBox::Ok : MsgBox::Cancel;
        }
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                         int leftTwips, int topTwips, bool masked) override {
        m_calls.push_back({"input", prompt, title, 0, defaultText, masked, leftTwips, topTwips});
        if (m_onInput)
            m_onInput();
        return nextText();
    }
    std::string SHOW_INPUT_BOX(const std::string& prompt, const std::string& title, const std::string& defaultText,
                               int leftTwips, int topTwips, int heightTwips, int widthTwips) override {
        m_calls.push_back(
            {"programInput", prompt, title, 0, defaultText, false, leftTwips, topTwips, heightTwips, widthTwips});
        if (m_onInput)
            m_onInput();
        return nextText();
    }
    // A file dialog's call keeps its filter as its text and its starting folder (or file) as its
    // default text.
    std::string fileOpen(const std::string& title, const std::string& filter, const std::string& initialDir) override {
        m_calls.push_back({"open", filter, title, 0, initialDir, false});
        return nextText();
    }
    std::string fileSave(const std::string& title, const std::string& filter, const std::string& initialDir) override {
        m_calls.push_back({"save", filter, title, 0, initialDir, false});
        return nextText();
    }
    std::optional<std::string> inputBoxOrCancel(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) override {
        m_calls.push_back({"input", prompt, title, 0, defaultText, false});
        if (m_onInput)
            m_onInput();
        if (m_texts.empty()) {
            ++m_unanswered;
            return std::nullopt;
        }
        std::string t = std::move(m_texts.front());
        m_texts.pop_front();
        if (t == kCancel)
            return std::nullopt;
        return t;
    }
    std::optional<FontChoice> font(const FontChoice& initial) override {
        m_calls.push_back({"font", initial.name, {}, 0, {}, false});
        if (m_fonts.empty()) {
            ++m_unanswered;
            return std::nullopt;
        }
        auto f = m_fonts.front();
        m_fonts.pop_front();
        return f;
    }
    std::optional<uint32_t> colour(uint32_t) override {
        m_calls.push_back({"colour", {}, {}, 0, {}, false});
        if (m_colours.empty()) {
            ++m_unanswered;
            return std::nullopt;
        }
        auto c = m_colours.front();
        m_colours.pop_front();
        return c;
    }

private:
    std::string nextText() {
        if (m_texts.empty()) {
            ++m_unanswered;
            return {};
        }
        std::string t = std::move(m_texts.front());
        m_texts.pop_front();
        return t == kCancel ? std::string() : t;
    }
    std::deque<int> m_answers;
    std::deque<std::string> m_texts;
    std::deque<std::optional<uint32_t>> m_colours;
    std::deque<std::optional<FontChoice>> m_fonts;
    static constexpr const char* kCancel = "\x01<cancel>";
    std::vector<Call> m_calls;
    std::function<void()> m_onInput;
    std::function<void()> m_onMessage;
    int m_unanswered = 0;
};

} // namespace corvane::test
