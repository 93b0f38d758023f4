#include "pipeline/keywords/ActionKeywords.h"

#include "config/ConfigServices.h"
#include "keys/FieldWriter.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/Numbers.h"
#include "pipeline/Pause.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RxCallState.h"
#include "pipeline/TextHelpers.h"
#include "pipeline/keywords/CommandSteps.h"
#include "platform/Ansi.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/Mouse.h"
#include "platform/Shell.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlSet.h"

#include <cmath>
#include <limits>

namespace corvane {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr double kMousePause = 0.1;
constexpr double kAppWait = 0.05;
// The configuration watcher's first check after a program was started.
constexpr int kWatcherAfterStartMs = 500;

// "{APP[title]}": the window with that title to the front, the foreground tracker once, then
// 0.05 s yielding (a clock below the start, past midnight, ends it). The line's target-window
// step is skipped from now on, whatever the activation gave. The line's keyboard text from here on
// ("{TX_KEYB[" and its own) goes only into the window found; with none found, wherever the focus is.
void app(KeywordCall& k) {
    PipelineServices& s = k.services();
    const Activation activated = s.windows ? s.windows->activateByTitle(k.params()) : Activation{};
    if (s.keyboardQueue)
        s.keyboardQueue->lineIsFor(k.call().keyboardLine, activated.window);
    logAndRemove(k);
    const float start = s.clock ? static_cast<float>(s.clock->secondsSinceMidnight()) : 0.0f;
    k.call().APP_RAN = true;
    if (s.TIM_LST_WIN_Timer)
        s.TIM_LST_WIN_Timer();
    if (!s.clock)
        return;
    for (;;) {
        const float now = static_cast<float>(s.clock->secondsSinceMidnight());
        if (!(now - start < kAppWait && now >= start))
            break;
        k.yield();
    }
}

// "{TX_KEYB[text]}": typed now, through the keystroke engine when it is on, else the key
// sender (in upper case, Shift released first, with the upper-case option); while one of the
// program's own windows has the focus it waits in the keyboard queue, before the line's own text.
void txKeyb(KeywordCall& k) {
    PipelineServices& s = k.services();
    const Control* api = s.main ? s.main->find("SW_API_KB") : nullptr;
    const Control* upper = s.main ? s.main->find("SW_UPPER") : nullptr;
    KeyboardQueue::Text out;
    out.text = k.params();
    out.line = k.call().keyboardLine;
    out.from = k.call().idFrom;
    if (api && (api->value() == 1 || api->tag() == "API"))
        out.way = KeyboardQueue::Way::Engine;
    else
        out.way = upper && upper->value() == 1 ? KeyboardQueue::Way::SenderUpper : KeyboardQueue::Way::Sender;
    if (s.keyboardQueue)
        s.keyboardQueue->send(std::move(out));
    logAndRemove(k);
}

void copyClip(KeywordCall& k) {
    if (Clipboard* clipboard = k.services().clipboard)
        clipboard->setText(k.params());
    logAndRemove(k);
}

bool containsText(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// Twips to a pixel, rounded half to even; nothing when it does not fit a 32-bit integer.
bool twipsToPixel(double twips, int& pixel) {
    const double value = twips / kTwipsPerPixel;
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<int32_t>::max())
        return false;
    pixel = static_cast<int>(roundHalfEven(value));
    return true;
}

// "{MOUSE_ACTION[x,y,origin,action]}": the cursor to x, y (twips) from the screen's corner
// ("SCREEN"), from where it is ("CURRENT") or from the last target window, then the clicks of
// the action word.
void mouseAction(KeywordCall& k) {
    PipelineServices& s = k.services();
    k.yield();
    const std::string origin = upperCaseAnsi(k.field(3));
    const double dx = readNumber(k.field(1));
    const double dy = readNumber(k.field(2));
    double x = dx;
    double y = dy;
    if (containsText(origin, "SCREEN")) {
        // Twips from the screen's top left corner.
    } else if (containsText(origin, "CURRENT")) {
        const CursorPoint at = s.mouse ? s.mouse->GetCursorPos() : CursorPoint{};
        x = at.x * double(kTwipsPerPixel) + dx;
        y = at.y * double(kTwipsPerPixel) + dy;
    } else if (s.state) {
        x = s.state->TARGET_WIN_X + dx;
        y = s.state->TARGET_WIN_Y + dy;
    }
    int px = 0;
    int py = 0;
    if (s.mouse && twipsToPixel(x, px) && twipsToPixel(y, py))
        s.mouse->SetCursorPos(px, py);
    if (s.clock)
        PAUSE(*s.clock, kMousePause);
    k.yield();

    struct Action {
        const char* word;
        uint32_t down;
        uint32_t up;
        int clicks;
    };
    static const Action kActions[] = {
        {"LEFT_CLICK", Mouse::LEFTDOWN, Mouse::LEFTUP, 1},
        {"LEFT_DBL_CLICK", Mouse::LEFTDOWN, Mouse::LEFTUP, 2},
        {"MIDDLE_CLICK", Mouse::MIDDLEDOWN, Mouse::MIDDLEUP, 1},
        {"MIDDLE_DBL_CLICK", Mouse::MIDDLEDOWN, Mouse::MIDDLEUP, 2},
        {"RIGHT_CLICK", Mouse::RIGHTDOWN, Mouse::RIGHTUP, 1},
        {"RIGHT_DBL_CLICK", Mouse::RIGHTDOWN, Mouse::RIGHTUP, 2},
    };
    const std::string action = k.field(4);
    for (const Action& a : kActions) {
        if (action != a.word || !s.mouse)
            continue;
        for (int n = 0; n < a.clicks; ++n) {
            if (n > 0 && s.clock)
                PAUSE(*s.clock, kMousePause);
            s.mouse->mouse_event(a.down);
            if (s.clock)
                PAUSE(*s.clock, kMousePause);
            s.mouse->mouse_event(a.up);
        }
    }
    logAndRemove(k);
    k.yield();
}

// The control id of "{TX_FIELD[" and "{CLICK_BUTTON[": the digits of the field, in order.
int controlId(const std::string& field) {
    std::string digits;
    for (char c : field)
        if (c >= '0' && c <= '9')
            digits += c;
    const double value = digits.empty() ? 0 : readNumber(digits);
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int>(value);
}

void sendToField(KeywordCall& k, bool click) {
    const std::string title = trimBlanks(k.field(1));
    const int id = controlId(k.field(2));
    const std::string text = click ? std::string(FieldWriter::CLICK_BUTTON) : k.field(3);
    if (FieldWriter* fields = k.services().fields)
        fields->SEND_TO_FIELD(title, id, text);
    logAndRemove(k);
}

bool looksLikePath(const std::string& program) {
    return program.find_first_of("\\/") != std::string::npos || (program.size() >= 2 && program[1] == ':');
}

// "{RUN_PRG[command,style]}": the program started on its own with its arguments (never through
// a shell), then the configuration watcher restarted so that files the program rewrites are
// loaded at once. Only configuration text names the program; outside text can only be (part
// of) its arguments.
void runPrg(KeywordCall& k) {
    PipelineServices& s = k.services();
    const std::vector<Line> parts = splitCommandLine(k.fieldLine(1));
    const int64_t style = roundHalfEven(readNumber(k.field(2)));
    logAndRemove(k);
    if (s.shell && !parts.empty() && !parts.front().anyOutside()) {
        std::string program = parts.front().text();
        if (looksLikePath(program) && s.drive)
            program = qStringToAnsi(s.drive->toLocal(program));
        std::vector<std::string> arguments;
        for (size_t i = 1; i < parts.size(); ++i)
            arguments.push_back(parts[i].text());
        s.shell->startProgram(program, arguments, static_cast<int>(style));
    }
    if (s.config)
        s.config->startConfigWatcher(kWatcherAfterStartMs);
}

} // namespace

std::vector<Line> splitCommandLine(const Line& commandLine) {
    std::vector<Line> parts;
    Line current;
    bool inPart = false;
    bool quoted = false;
    const size_t n = commandLine.size();
    for (size_t i = 0; i < n; ++i) {
        const Cell& c = commandLine[i];
        if (c.origin == Origin::Config) {
            if (c.code == '"') {
                inPart = true;
                if (quoted && i + 1 < n && commandLine[i + 1].code == '"' &&
                    commandLine[i + 1].origin == Origin::Config) {
                    current.cells().push_back(c);
                    ++i;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            if ((c.code == ' ' || c.code == '\t') && !quoted) {
                if (inPart)
                    parts.push_back(std::move(current));
                current = Line();
                inPart = false;
                continue;
            }
        }
        current.cells().push_back(c);
        inPart = true;
    }
    if (inPart)
        parts.push_back(std::move(current));
    return parts;
}

void registerActionKeywords(KeywordRegistry& registry) {
    registry.add("{APP[", KeywordClass::Guarded, app);
    registry.add("{TX_KEYB[", KeywordClass::Guarded, txKeyb);
    registry.add("{COPY_CLIP[", KeywordClass::Guarded, copyClip);
    registry.add("{MOUSE_ACTION[", KeywordClass::Guarded, mouseAction);
    registry.add("{TX_FIELD[", KeywordClass::Guarded, [](KeywordCall& k) { sendToField(k, false); });
    registry.add("{CLICK_BUTTON[", KeywordClass::Guarded, [](KeywordCall& k) { sendToField(k, true); });
    registry.add("{RUN_PRG[", KeywordClass::Guarded, runPrg);
}

} // namespace corvane
