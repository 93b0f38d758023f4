/*
 * Runs a questionnaire on the terminals connected by telnet, one slot per terminal, and keeps its
 * settings. The constructor builds one row of controls per question (prompt, next and empty-answer
 * targets, enable switch, field type) plus the record options. Keys come in through QST_RX_ANSWER,
 * which strips telnet commands in dropTelnet and feeds each key to handleCharacter.
 * handleCharacter edits the answer, moves between questions through moveTo, screen and send, and
 * passes each finished record to the receiver's GEST_RX_DATA. Each slot's state in m_slots
 * persists across reads: current question, answers, telnet parser state, queued keys and a busy
 * flag. fileText and loadFile write and read the same line layout.
 */
#include "channels/TelnetQuestionnaire.h"

#include "config/CfgText.h"
#include "pipeline/Format.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/UnloadRequest.h"

#include <cstdio>

namespace corvane {

namespace {

using K = Control::Kind;

constexpr char ESC = 27;
constexpr unsigned char IAC = 255;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kRed = 0x000000FF;

// Zero-pads to at least two digits: 7 gives "07" and 15 gives "15"; the buffer holds any int.
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// The design prompts and links of the question rows.
struct Row {
    std::string prompt, next, nothing;
    bool enabled;
};
// By default only questions 1 to 3 are enabled: 1 goes on to 2, 2 to 3, and 3 goes back to 2,
// which completes a record. Every empty answer returns to 1. Each other row points to the
// following question, and row 14 points back to "01".
Row designRow(int k) {
    switch (k) {
    case 0:
        return {"Location number:", "02", "01", true};
    case 1:
        return {"**Just click Enter to return to location{ENTER}{ENTER}Item number:", "03", "01", true};
    case 2:
        return {"Quantity:", "02", "01", true};
    default: {
        const std::string following = k == 14 ? "01" : twoDigits(k + 2);
        return {"Question #" + twoDigits(k + 1) + " prompt", following, following, false};
    }
    }
}

} // namespace

TelnetQuestionnaire::TelnetQuestionnaire(ControlSet& main, const Clock& clock, Dialogs* dialogs,
                                         const FormatLocale* locale)
    : m_main(main), m_clock(clock), m_dialogs(dialogs), m_locale(locale) {
    // Question rows: number, prompt, next, nothing, enable, type.
    for (int k = 0; k < kQuestions; ++k) {
        const Row row = designRow(k);
        m_controls.add("AFF_QST_NO", K::Label, k).setText(twoDigits(k + 1));
        m_controls.add("INP_QST_PROMPT", K::TextBox, k).setText(row.prompt);
        for (const char* name : {"INP_QST_NEXT", "INP_QST_NOTHING"}) {
            Control& list = m_controls.add(name, K::ComboBox, k);
            list.setText(name == std::string("INP_QST_NEXT") ? row.next : row.nothing);
            list.setToolTip(name == std::string("INP_QST_NEXT")
                                ? "Next question number to display"
                                : "If the user enters nothing then display the question number");
            list.setKeyPressHandler([](int) { return 0; });
            // The list is refilled each time it opens, so it offers only the questions enabled at
            // that moment.
            list.setEventHandler(Control::Event::DropDown, [this, &list] { fillNumberList(list); });
        }
        Control& enable = m_controls.add("SW_QST_ENABLE", K::CheckBox, k);
        enable.setText("Enable");
        Control& type = m_controls.add("INP_FIELD_TYPE", K::ComboBox, k);
        type.addItem("Text");
        type.addItem("Number");
        type.setText("Text");
        type.setKeyPressHandler([](int) { return 0; });
        m_controls.get("INP_QST_PROMPT", k).setEventHandler(Control::Event::DblClick, [this, k] {
            INP_QST_PROMPT_DblClick(k);
        });
        enable.setHandler([this, k] { SW_QST_ENABLE_Click(k); });
        enable.setValue(row.enabled ? 1 : 0);
        // Brings the row's colour and visibility in line with the enable value just set.
        SW_QST_ENABLE_Click(k);
    }
    // Record options.
    m_controls.add("FRAME_RECORD", K::Frame).setText("Add to each record ");
    m_controls.add("SW_DATE", K::CheckBox).setText("Date");
    m_controls.add("INP_DATE_FORMAT", K::TextBox).setText("DD-MM-YYYY");
    m_controls.add("SW_TIME", K::CheckBox).setText("Time");
    m_controls.add("SW_IP_ADDR", K::CheckBox).setText("Terminal IP address");
    Control& init = m_controls.add("B_INIT_TERM", K::Button);
    init.setText("Initialize the 00 terminal(s) connected");
    init.setHandler([this] { B_INIT_TERM_Click(); });
    m_controls.add("B_CFG_SAVE", K::Button).setText("Save Config");
    m_controls.add("B_LOAD_CFG", K::Button).setText("Load Config");
    m_controls.get("B_CFG_SAVE").setVisible(false);
    m_controls.get("B_LOAD_CFG").setVisible(false);
}

// Only plain digits count once blanks are trimmed; anything else, or a number outside
// 1..kQuestions, gives 1. So " 03 " gives 3, while "3a", "0" and "-2" each give 1.
int TelnetQuestionnaire::questionNumber(const std::string& entry) {
    const std::string trimmed = trimBlanks(entry);
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos)
        return 1;
    const double n = readNumber(trimmed);
    return n >= 1 && n <= kQuestions ? static_cast<int>(n) : 1;
}

// A slot outside 0..kSlots-1 reads as question 0, the not-yet-started state.
int TelnetQuestionnaire::QST_CUR(int slot) const {
    return slot >= 0 && slot < kSlots ? m_slots[static_cast<size_t>(slot)].current : 0;
}

// Answers are indexed by question number, up to 16. Out of range, a static empty string is
// returned, so the caller always gets a valid reference.
const std::string& TelnetQuestionnaire::QST_ANSWERS(int slot, int question) const {
    static const std::string none;
    if (slot < 0 || slot >= kSlots || question < 0 || question > 16)
        return none;
    return m_slots[static_cast<size_t>(slot)].answers[static_cast<size_t>(question)];
}

// --- Terminal screens ---

std::string TelnetQuestionnaire::screen(int slot, int question, bool home) const {
    // ANSI ESC[2J clears the screen, and ESC[1;1H, added when home is set, moves the cursor to the
    // top left. The answer typed so far follows the prompt, so a redrawn screen still shows it.
    std::string out = {ESC, '[', '2', 'J'};
    if (home)
        out += std::string{ESC, '[', '1', ';', '1', 'H'};
    if (question >= 1 && question <= kQuestions) {
        std::string prompt = m_controls.text("INP_QST_PROMPT", question - 1);
        replaceAll(prompt, "{ENTER}", "\r\n");
        out += prompt;
    }
    return out + QST_ANSWERS(slot, question);
}

void TelnetQuestionnaire::send(int slot, const std::string& bytes) {
    // A terminal that has gone just misses its screen.
    if (m_sockets.send && !bytes.empty())
        m_sockets.send(slot, bytes);
}

// A slot not yet started begins at question 1; otherwise its current question and answer are
// redrawn without homing the cursor.
void TelnetQuestionnaire::INIT_TERM(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    Slot& s = m_slots[static_cast<size_t>(slot)];
    if (s.current == 0)
        s.current = 1;
    send(slot, screen(slot, s.current, false));
}

// Does nothing unless both the count and state callbacks are set, and serves at most kSlots
// sockets; only sockets whose state is 7 are started.
void TelnetQuestionnaire::B_INIT_TERM_Click() {
    if (!m_sockets.count || !m_sockets.state)
        return;
    const int count = std::min(m_sockets.count(), kSlots);
    for (int i = 0; i < count; ++i)
        if (m_sockets.state(i) == 7)
            INIT_TERM(i);
}

// --- Answers ---

std::string TelnetQuestionnaire::dropTelnet(int slot, const std::string& text) {
    // The telnet parser state is kept per slot, so a command split across two reads is still
    // removed. States: 0 data, 1 after IAC, 2 awaiting the option byte, 3 inside a
    // sub-negotiation, 4 IAC inside a sub-negotiation.
    Slot& s = m_slots[static_cast<size_t>(slot)];
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (s.telnet) {
        case 0:
            if (c == IAC) {
                s.telnet = 1;
                continue;
            }
            // Telnet sends a bare CR as CR NUL: the NUL is dropped, so only the CR reaches
            // handleCharacter.
            if (c == 0 && s.afterCr) {
                s.afterCr = false;
                continue;
            }
            s.afterCr = c == '\r';
            out += ch;
            continue;
        case 1: // after IAC
            if (c == IAC) {
                s.telnet = 0;
                s.afterCr = false;
                out += ch; // IAC IAC is the byte 255
            } else if (c >= 251 && c <= 254) {
                s.telnet = 2; // WILL, WONT, DO, DONT: one option byte follows
            } else if (c == 250) {
                s.telnet = 3; // sub-negotiation up to IAC SE
            } else {
                s.telnet = 0; // a command of its own
            }
            continue;
        case 2:
            s.telnet = 0;
            continue;
        case 3:
            if (c == IAC)
                s.telnet = 4;
            continue;
        default: // IAC inside a sub-negotiation
            // IAC SE (240) ends the sub-negotiation; any other byte after IAC there, IAC included,
            // stays inside it.
            s.telnet = c == 240 ? 0 : 3;
            continue;
        }
    }
    return out;
}

void TelnetQuestionnaire::QST_RX_ANSWER(int slot, const std::string& text) {
    // The state tables end at the socket cap; nothing beyond it is served.
    if (slot < 0 || slot >= kSlots)
        return;
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.pending += dropTelnet(slot, text);
    // Keys that arrive while this terminal's keys are being handled (a record handed over may
    // yield) are taken by the loop already running, in order: one loop per terminal, however
    // many records its keys complete, and it ends when the program is asked to end.
    if (s.busy)
        return;
    // A nested call made while a record is handed over only appends to pending. This loop re-reads
    // pending's size on each pass, so it handles those keys in order.
    s.busy = true;
    size_t at = 0;
    while (at < s.pending.size() && !unloadRequested()) {
        handleCharacter(slot, s.pending[at++]);
        // Every 4096 keys the handled prefix is erased, so a steady stream of keys does not keep
        // pending growing.
        if (at >= 4096) {
            s.pending.erase(0, at);
            at = 0;
        }
    }
    // Reached only when all keys are handled or unloading was requested; in the second case the
    // keys not yet handled are discarded.
    s.pending.clear();
    s.busy = false;
}

void TelnetQuestionnaire::moveTo(int slot, int question, bool clearFrom) {
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.current = question;
    // Clearing runs from the target question through 16, so jumping back also erases the answers
    // of every later question.
    if (clearFrom)
        for (int n = question; n <= 16; ++n)
            s.answers[static_cast<size_t>(n)].clear();
    send(slot, screen(slot, question, true));
}

void TelnetQuestionnaire::handleCharacter(int slot, char c) {
    Slot& s = m_slots[static_cast<size_t>(slot)];
    if (s.current < 1 || s.current > kQuestions)
        s.current = 1; // a key before the terminal was started begins at question 1
    const int q = s.current;
    const int row = q - 1;
    std::string& answer = s.answers[static_cast<size_t>(q)];
    // Backspace removes one character and redraws the whole screen. LF is ignored, so CR LF counts
    // as a single Enter.
    switch (c) {
    case 8:
        if (!answer.empty())
            answer.pop_back();
        send(slot, screen(slot, q, true));
        return;
    case 10:
        return;
    case 13: {
        // An empty answer jumps to the row's empty-answer target and clears the answers from there
        // on.
        if (answer.empty()) {
            moveTo(slot, questionNumber(m_controls.text("INP_QST_NOTHING", row)), true);
            return;
        }
        const int next = questionNumber(m_controls.text("INP_QST_NEXT", row));
        // A target after the current question moves forward and keeps the answers. A target at or
        // before it ends the pass: with the defaults, Enter on question 3 sends the record, then
        // returns to 2, clearing items 2 and 3 but keeping the location.
        if (next > q) {
            moveTo(slot, next, false);
            return;
        }
        // The pass is complete. The hand-over may yield: keys arriving meanwhile wait, and the
        // slot moves on only once it returns.
        std::string line = record(slot);
        if (m_receiver)
            m_receiver->GEST_RX_DATA(line, "TCP");
        moveTo(slot, next, true);
        return;
    }
    default: {
        // A Number field accepts only digits, '-' and '.'; any other key is dropped without an
        // echo.
        if (upperCaseAnsi(m_controls.text("INP_FIELD_TYPE", row)).find("NUMBER") != std::string::npos &&
            std::string_view("0123456789-.").find(c) == std::string_view::npos)
            return;
        // A full answer takes no more characters, and shows none: each key's screen stays small.
        if (answer.size() >= kMaxAnswer)
            return;
        answer += c;
        // Only the new character is echoed, instead of a full redraw.
        send(slot, std::string(1, c));
        return;
    }
    }
}

// Joins the enabled questions' answers with tabs in question order, leaving out answers to
// disabled questions. Date, time and terminal address each go in front with a trailing tab, and
// the record ends in CR LF: with date and time on, "date\ttime\tA\tB\tC\r\n".
std::string TelnetQuestionnaire::record(int slot) const {
    std::string line;
    bool any = false;
    for (int k = 0; k < kQuestions; ++k) {
        if (m_controls.value("SW_QST_ENABLE", k) != 1)
            continue;
        if (any)
            line += '\t';
        line += QST_ANSWERS(slot, k + 1);
        any = true;
    }
    std::string front;
    const QDateTime now = m_clock.now();
    if (m_controls.value("SW_DATE") == 1)
        front += formatDate(now, m_controls.text("INP_DATE_FORMAT"), FormatLocale::orSystem(m_locale)) + '\t';
    if (m_controls.value("SW_TIME") == 1)
        front += now.time().toString(QStringLiteral("HH:mm:ss")).toStdString() + '\t';
    if (m_controls.value("SW_IP_ADDR") == 1)
        front += (m_sockets.remoteHostIP ? m_sockets.remoteHostIP(slot) : std::string()) + '\t';
    return front + line + "\r\n";
}

// --- TELNET_QUESTIONS.CFG ---

std::string TelnetQuestionnaire::fileText() const {
    std::vector<std::string> lines{checkBoxText(m_controls.value("SW_DATE")),
                                   m_controls.text("INP_DATE_FORMAT"),
                                   checkBoxText(m_controls.value("SW_TIME")),
                                   checkBoxText(m_controls.value("SW_IP_ADDR")),
                                   checkBoxText(m_main.value("SW_Telnet_Qst")),
                                   "",
                                   "",
                                   "",
                                   "",
                                   ""};
    for (int k = 0; k < kQuestions; ++k) {
        lines.push_back(m_controls.text("INP_QST_PROMPT", k));
        lines.push_back(m_controls.text("INP_QST_NEXT", k));
        lines.push_back(m_controls.text("INP_QST_NOTHING", k));
        lines.push_back(checkBoxText(m_controls.value("SW_QST_ENABLE", k)));
        lines.push_back(m_controls.text("INP_FIELD_TYPE", k));
    }
    return joinCfgLines(lines);
}

void TelnetQuestionnaire::loadFile(const std::string& bytes) {
    const std::vector<std::string> lines = splitCfgLines(bytes);
    auto checkBox = [](Control& c, const std::string& line) {
        // A line readCheckBox does not accept leaves the check box as it was.
        if (const auto v = readCheckBox(line))
            c.setValue(*v);
    };
    // Lines beyond kFileLines are ignored, and a shorter file leaves the remaining settings
    // unchanged.
    const size_t count = std::min<size_t>(lines.size(), kFileLines);
    for (size_t i = 0; i < count; ++i) {
        const std::string& line = lines[i];
        const int n = static_cast<int>(i) + 1;
        switch (n) {
        case 1:
            checkBox(m_controls.get("SW_DATE"), line);
            continue;
        case 2:
            m_controls.setText("INP_DATE_FORMAT", line);
            continue;
        case 3:
            checkBox(m_controls.get("SW_TIME"), line);
            continue;
        case 4:
            checkBox(m_controls.get("SW_IP_ADDR"), line);
            continue;
        case 5:
            checkBox(m_main.get("SW_Telnet_Qst"), line);
            continue;
        default:
            break;
        }
        if (n < 11)
            continue;
        const int k = (n - 11) / 5;
        switch ((n - 11) % 5) {
        case 0:
            m_controls.setText("INP_QST_PROMPT", line, k);
            break;
        case 1:
            m_controls.setText("INP_QST_NEXT", line, k);
            break;
        case 2:
            m_controls.setText("INP_QST_NOTHING", line, k);
            break;
        case 3:
            checkBox(m_controls.get("SW_QST_ENABLE", k), line);
            break;
        default:
            m_controls.setText("INP_FIELD_TYPE", line, k);
            break;
        }
    }
}

// --- Editor ---

void TelnetQuestionnaire::INP_QST_PROMPT_DblClick(int k) {
    if (!m_dialogs || k < 0 || k >= kQuestions)
        return;
    // The program's own input box at its default place and height, with the width it last had.
    std::string text = m_dialogs->SHOW_INPUT_BOX("Edit question " + twoDigits(k + 1) + " prompt:", "Edit prompt",
                                                 m_controls.text("INP_QST_PROMPT", k), -1, -1, -1, -1);
    // Line breaks are removed so the prompt stays on one config line; {ENTER} is how a prompt
    // starts a new line on screen.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    // The box answers the empty text when cancelled: the prompt then stays as it was.
    if (!text.empty())
        m_controls.setText("INP_QST_PROMPT", text, k);
}

void TelnetQuestionnaire::fillNumberList(Control& list) {
    list.clear();
    for (int k = 0; k < kQuestions; ++k)
        if (m_controls.value("SW_QST_ENABLE", k) == 1)
            list.addItem(twoDigits(k + 1));
}

void TelnetQuestionnaire::SW_QST_ENABLE_Click(int k) {
    const bool on = m_controls.value("SW_QST_ENABLE", k) == 1;
    m_controls.get("SW_QST_ENABLE", k).setBackColor(on ? kGreen : kRed);
    // The enable switch itself stays visible, so a hidden row can be switched back on.
    for (const char* name : {"AFF_QST_NO", "INP_QST_PROMPT", "INP_QST_NEXT", "INP_QST_NOTHING", "INP_FIELD_TYPE"})
        m_controls.get(name, k).setVisible(on);
}

} // namespace corvane
