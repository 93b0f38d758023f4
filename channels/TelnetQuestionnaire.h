#pragma once
// The terminal questionnaire of the TCP server (window F_TELNET_QST): every terminal accepted
// while "Telnet Server manage" is checked is led through up to 15 questions on its VT100
// screen; each completed pass gives one record line (optional date, time and terminal address,
// then the enabled questions' answers, joined by TAB, ended by CR LF) handed to GEST_RX_DATA as
// "TCP". The window's controls (the question rows, the record options, B_INIT_TERM) live here
// as a model; the widgets are a view (app/TelnetQuestionsWindow).
//
// Per-terminal state is kept by slot (the accepted socket's index, 0..31) for the whole run: a
// terminal accepted later on the same slot goes on where that slot stopped. Telnet negotiation
// from the client (IAC sequences, and the NUL a terminal may send after CR) is dropped before
// any character reaches the answers, so echoes and records hold only what was typed.
#include "platform/controls/ControlSet.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

class Clock;
class Dialogs;
class LineReceiver;
struct FormatLocale;

// What the questionnaire needs of the TCP server's accepted sockets.
struct QuestionnaireSockets {
    std::function<bool(int slot, const std::string& bytes)> send;
    std::function<int()> count;         // how many accepted sockets exist
    std::function<int(int slot)> state; // 7 = connected
    std::function<std::string(int slot)> remoteHostIP;
};

class TelnetQuestionnaire {
public:
    static constexpr int kSlots = 32; // the TCP server's cap on accepted sockets
    static constexpr int kQuestions = 15;
    static constexpr int kFileLines = 85;
    // The longest answer a terminal can type; further characters are neither kept nor echoed.
    static constexpr size_t kMaxAnswer = 1024;
    static constexpr const char* kCaption =
        "Telnet VT-100 Server (Quemanagement questions to be displayed on the terminals. Records .)";

    // main is F_MAIN's set (SW_Telnet_Qst); dialogs and locale may be null.
    TelnetQuestionnaire(ControlSet& main, const Clock& clock, Dialogs* dialogs, const FormatLocale* locale);

    ControlSet& controls() { return m_controls; }
    void setSockets(QuestionnaireSockets sockets) { m_sockets = std::move(sockets); }
    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }

    // The TCP server's calls.
    // Keys that come while the slot's keys are being handled (a record handed over may yield) are
    // taken by the loop already running, in order: this is the one guard against re-entry; the
    // TCP server asks answering() and leaves further keys in the link meanwhile.
    void QST_RX_ANSWER(int slot, const std::string& text);
    bool answering(int slot) const { return slot >= 0 && slot < kSlots && m_slots[static_cast<size_t>(slot)].busy; }
    void INIT_TERM(int slot);
    void B_INIT_TERM_Click();

    // TELNET_QUESTIONS.CFG: the file's text as the save writes it, and the load of a file's
    // bytes (a short file sets what it holds and leaves the rest as it was).
    std::string fileText() const;
    void loadFile(const std::string& bytes);

    // Editor handlers of row k (0..14).
    void INP_QST_PROMPT_DblClick(int k);
    void fillNumberList(Control& list);
    void SW_QST_ENABLE_Click(int k);

    // The state of a slot, for tests and the window.
    int QST_CUR(int slot) const;
    const std::string& QST_ANSWERS(int slot, int question) const;

    // A next or nothing entry as a question number: empty, not a number or outside 1..15 means 1.
    static int questionNumber(const std::string& entry);

private:
    // The screen of question q for slot t (with the cursor-home sequence after a key).
    std::string screen(int slot, int question, bool home) const;
    void send(int slot, const std::string& bytes);
    void handleCharacter(int slot, char c);
    void moveTo(int slot, int question, bool clearFrom);
    std::string record(int slot) const;
    // Drops the telnet negotiation of a slot's received bytes (state kept across pieces).
    std::string dropTelnet(int slot, const std::string& text);

    ControlSet& m_main;
    const Clock& m_clock;
    Dialogs* m_dialogs;
    const FormatLocale* m_locale;
    ControlSet m_controls;
    QuestionnaireSockets m_sockets;
    LineReceiver* m_receiver = nullptr;

    struct Slot {
        int current = 0;
        std::array<std::string, 17> answers;
        // Telnet parser: 0 data, 1 after IAC, 2 after IAC + option verb, 3 in a sub-negotiation,
        // 4 IAC inside a sub-negotiation; afterCr drops a NUL that follows CR.
        int telnet = 0;
        bool afterCr = false;
        // The slot's keys are being handled: keys that arrive meanwhile wait here, in order.
        bool busy = false;
        std::string pending;
    };
    std::array<Slot, kSlots> m_slots;
};

} // namespace corvane
