#include "pipeline/keywords/ValueKeywords.h"

#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RxCallState.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlSet.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace corvane {

namespace {

constexpr std::string_view kCurDate = "{CURDATE:";
constexpr int kStoredAnswers = 25;

// "{CURDATE:" format "}": today at midnight in the format; the command runs through its "}".
void curDate(KeywordCall& k) {
    const PipelineServices& s = k.services();
    const Line& line = k.line();
    const size_t formatStart = k.tokenStart() + kCurDate.size();
    const size_t close = line.findCode('}', formatStart);
    if (!s.clock || close == Line::npos)
        return;
    const QDateTime midnight(s.clock->now().date(), QTime(0, 0));
    const std::string text =
        formatDate(midnight, line.text(formatStart, close - formatStart), FormatLocale::orSystem(s.locale));
    const bool outside = line.anyOutside(k.tokenStart(), close + 1 - k.tokenStart());
    Line result = line.mid(0, k.tokenStart());
    result.append(text, outside ? Origin::Outside : Origin::Config);
    result.append(line.mid(close + 1));
    k.setLine(result);
}

void curTime(KeywordCall& k) {
    if (const Clock* clock = k.services().clock)
        k.replace(formatDate(clock->now(), "hh:nn:ss", FormatLocale::invariant()));
}

void controlText(KeywordCall& k, const char* name) {
    const ControlSet* main = k.services().main;
    if (const Control* c = main ? main->find(name) : nullptr)
        k.replace(c->text());
}

// "{CLIPBOARD}": the clipboard's text, user data. A read that fails gives no text, so the token
// goes away instead of being met again on every pass (each read may wait for a silent owner).
void clipboard(KeywordCall& k) {
    Clipboard* clip = k.services().clipboard;
    const std::string text = clip ? clip->text() : std::string();
    if (text == "{CLIPBOARD}")
        k.replace(std::string());
    else
        k.replace(Line(text, Origin::Outside));
}

void tcpAddress(KeywordCall& k) {
    const ControlSet* main = k.services().main;
    if (const Control* c = main ? main->find("AFF_LST_IP") : nullptr)
        k.replace(Line(c->text(), Origin::Outside));
}

void answer(KeywordCall& k, int n) {
    if (const ProgramState* state = k.services().state)
        k.replace(Line(state->ANSWERS[static_cast<size_t>(n)], Origin::Outside));
}

// How long an answered prompt waits for the focus to come back to the window that had it.
constexpr qint64 kFocusBackMs = 1000;

// "{INPUT_BOX[" prompt, title, left, top, default: asks the user; the event loop runs while the
// box is open, so a nested call may use the answers meanwhile.
void inputBox(KeywordCall& k) {
    PipelineServices& s = k.services();
    if (!s.dialogs)
        return;
    const std::string prompt = k.field(1);
    const std::string title = k.field(2);
    int left = toWhole(readNumber(k.field(3)));
    int top = toWhole(readNumber(k.field(4)));
    const std::string defaultText = k.field(5);
    if (top > 0 && left >= 0) {
        left = std::max(left, 1); // the left edge itself: 1 twip is 0 pixels
    } else {
        left = 0; // the standard place
        top = 0;
    }
    // The window in front before the prompt: where the line's keys go once it is answered.
    const WindowId before = s.windows ? s.windows->foregroundWindow() : 0;
    std::string answer;
    {
        // Listed as open while it asks, with the call that opened it, so that a scan may answer
        // it (the same device's scan too: its reader reads on while its own call waits here).
        struct Open {
            ProgramState* state;
            uint64_t call;
            Open(ProgramState* s, uint64_t c) : state(s), call(c) {
                if (state)
                    state->INPUT_BOX_CALLS.push_back(call);
            }
            ~Open() {
                if (!state)
                    return;
                auto& calls = state->INPUT_BOX_CALLS;
                // Prompts close in the reverse order they opened; the last entry of this call goes.
                for (auto it = calls.rbegin(); it != calls.rend(); ++it)
                    if (*it == call) {
                        calls.erase(std::next(it).base());
                        break;
                    }
            }
            Open(const Open&) = delete;
            Open& operator=(const Open&) = delete;
        } open(s.state, k.call().number);
        answer = s.dialogs->inputBox(prompt, title, defaultText, left, top);
    }
    if (s.windows && before != 0) {
        // The prompt's window has just gone; the window manager gives the focus back a moment
        // later, and keys typed before that reach no window. Wait for it, a short bounded time.
        QElapsedTimer waited;
        waited.start();
        while (s.windows->foregroundWindow() != before && waited.elapsed() < kFocusBackMs) {
            yieldToEventLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    RxCallState& call = k.call();
    if (s.state && call.inputBoxNumber >= 1 && call.inputBoxNumber <= kStoredAnswers)
        s.state->ANSWERS[static_cast<size_t>(call.inputBoxNumber)] = answer;
    k.debugCmd();
    k.replace(Line(answer, Origin::Outside));
    ++call.inputBoxNumber;
}

} // namespace

void registerValueKeywords(KeywordRegistry& registry) {
    registry.add(std::string(kCurDate), KeywordClass::Open, curDate);
    registry.add("{CURTIME}", KeywordClass::Open, curTime);
    registry.add("{CURPREFIX}", KeywordClass::Open, [](KeywordCall& k) { controlText(k, "INP_PREFIX"); });
    registry.add("{CURSUFIX}", KeywordClass::Open, [](KeywordCall& k) { controlText(k, "INP_SUFFIX"); });
    registry.add("{CLIPBOARD}", KeywordClass::Guarded, clipboard);
    registry.add("{TCP_ADR}", KeywordClass::Open, tcpAddress);
    for (int n = 1; n <= kStoredAnswers; ++n) {
        char token[16];
        std::snprintf(token, sizeof token, "{ANSWER%02d}", n);
        registry.add(token, KeywordClass::Open, [n](KeywordCall& k) { answer(k, n); });
    }
    registry.add("{INPUT_BOX[", KeywordClass::Guarded, inputBox);
}

} // namespace corvane
