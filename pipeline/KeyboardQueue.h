#pragma once
// The keyboard text on its way to the keyboard output: the router's text of each line and the
// text of "{TX_KEYB[", in the order they come. Keys go only into a window of another program that
// exists and holds the X input focus when they are sent; when there is none, the text waits here;
// nothing that can never answer holds the program; what is given up is told.
//
// Where keys go is one fact: the output's focus() (the top-level client window with the X input
// focus), asked once per drain; the output checks it again right before each batch of keys
// (typeInto names the window chosen here), and a batch whose window no longer has the focus
// comes back as a rest. While no window of another program has the focus (none, the program's
// own, one of its dialogs open or being built), the text waits, in order, and is typed as soon as
// one has it. After the program's dialogs close, waiting text goes on only once the focus has
// stayed on the same window of another program for kSettleMs, asked at the start and at the end
// of that time (the window manager passes the focus through other windows as a dialog goes);
// lines of the buttons and the keyboard window ("BUT") bring their window back themselves and do
// not wait for that.
//
// While text waits, the debug log says so once ("KB waiting:") and the main window's mark
// AFF_KB_WAITING says why (a click into the target window, or what the output says the keys held
// back for the focused window wait for: a target that does not answer, a key another window
// holds; markFor()), blinking with the port's fault mark (Tag "1"); the timer TIM_KB_WAIT runs and
// looks again at each tick. A line that has waited, not begun, longer than kMaxWaitSeconds is
// dropped, its "{TX_KEYB[" text with it, since typing a scan long after, into whichever window is
// in front then, would do more harm than good: one debug line ("KB dropped:") says how many lines,
// and the mark says so until the user looks (seen()). A line held back (begun or not) for a key
// another window holds is the exception: it waits for that claim, which the output bounds (it
// goes once that window has not answered for 30 s), and is typed then; the lines behind it do not
// age meanwhile. When a line held back is dropped, the output lets go of what it held for it
// (dropHeldKeys) at once.
//
// Lines are the pipeline's calls (LineCallObserver): a line's number is its call's number. A line
// is typed into one window, whole, and nothing else is typed into that window between its parts:
// once a part of it is typed into a window, the line has begun there, and stays so until its call
// has ended and all its text is typed. The output may stop before a key the target is not ready
// for (a borrowed keycode it may still read with its old meaning, the pace of a target that has
// not answered yet, the focus gone) and hand the rest back: the rest goes only into the line's
// window, once that window has the focus again and the output says the keys may go. Lines typed
// into one window keep the order in which they came, whatever device they came from; lines not
// begun go whole into the window that has the focus. A begun line is dropped when its window is
// destroyed (told by the output, so a new window given the same id never gets its rest), or when
// another program's window has had the focus for kMaxWaitSeconds (the program's own windows and
// an open question do not count); it is told with how much of it was typed ("cut after 104
// characters"). Lines of the watched file ("FIL") are kept: no 30 s rule drops them, and at the
// program's end they are handed back untyped (NotTyped) unless they had begun.
//
// A line whose window the program activated for it (the target-window step, "{APP[") is for that
// window (lineIsFor): its text is typed only into it, whole, and the output's check right before each
// batch compares the focus with it; it never goes into the window that has the focus instead. Where
// another window has the focus at its turn (another program, another instance of this program, took
// it since), the queue activates the line's window again: at most kReactivations times in a row
// without a key typed into it, kReactivateGapMs apart, each activation waiting at most the window
// system's short time-out; never while the program's own window, a dialog or a question has the
// focus. Then the line waits for its window, the mark naming it ("Keys waiting: click the window
// ..."), the debug log saying so once ("KB waiting:"), and is dropped and told by the 30 s rules
// above. Lines for no named window (none found, the keyboard text before an "{APP[") follow the focus.
//
// While an "{INPUT_BOX[" question is open, lines that came before it wait until it is closed;
// a line that came after it may answer it: it waits (at most kPromptWaitMs) for the prompt to have
// the focus, and goes into the prompt.
//
// Every line whose call began gets exactly one report (addLineReport), once its call has ended:
// Typed, Dropped (told, with how much was typed) or NotTyped (a kept line handed back at the end).
//
// Re-entrant: typing yields to the event loop, where another line may arrive; its text then
// joins the queue and is typed after the text before it.
#include "keys/KeyboardOutput.h"
#include "pipeline/LineReceiver.h"

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {

struct PipelineServices;

class KeyboardQueue : public LineCallObserver {
public:
    static constexpr double kMaxWaitSeconds = 30;
    static constexpr int kTickMs = 200;
    // How long the focus must stay on one window of another program after the program's dialogs
    // closed before waiting text goes on.
    static constexpr int kSettleMs = 300;
    // How long a line that may answer an open question waits for the prompt to have the focus
    // (as long as the asking line waits for its window once the prompt is answered).
    static constexpr int kPromptWaitMs = 1000;
    static constexpr const char* kWaitingMark = "Keys waiting: click the target window";
    static constexpr const char* kNotAnsweringMark = "Keys waiting: the target window does not answer";
    static constexpr const char* kPinnedMark = "Keys waiting: another window still holds a key";
    // The mark while a line waits for the window activated for it: this, then its title in quotes.
    static constexpr const char* kWindowMark = "Keys waiting: click the window ";
    // How often the queue activates a line's window again in a row, with no key typed into it
    // meanwhile, and how far apart.
    static constexpr int kReactivations = 5;
    static constexpr int kReactivateGapMs = 200;
    // The mark for keys held back for that reason; none for a wait that ends within a second (a
    // keycode's gap, an answer on its way).
    static const char* markFor(HeldFor why);
    // The source of the watched file's lines: kept, never dropped by a wait.
    static constexpr const char* kKeptSource = "FIL";

    // How the text is typed: the keystroke engine, or the key sender (with the upper-case
    // option: Shift released first and the text in upper case).
    enum class Way { Engine, Sender, SenderUpper };
    struct Text {
        Way way = Way::Engine;
        std::string text;
        bool wait = false;        // the key sender's wait flag
        std::string label;        // logged with the text when it is typed ("TX KB:"); none when empty
        std::uint64_t line = 0;   // the line (its call's number); 0: a line of its own
        std::string from;         // the device it came from (ID_FROM): its texts keep their order
        std::uint64_t window = 0; // the window it is for (activated for its line); 0: the focus's
    };

    // What became of a line: one report per line whose call began, after its call has ended.
    struct LineDone {
        std::uint64_t line = 0; // the call number
        std::string from;       // its source id
        enum class Outcome { Typed, Dropped, NotTyped } outcome = Outcome::Typed;
        int typed = 0; // characters and keys of it typed (for Dropped: before the cut)
    };

    explicit KeyboardQueue(PipelineServices& services);
    ~KeyboardQueue() override;
    KeyboardQueue(const KeyboardQueue&) = delete;
    KeyboardQueue& operator=(const KeyboardQueue&) = delete;

    // The pipeline's calls: a line begins and ends with its call.
    void lineCallBegins(std::uint64_t call, const std::string& idFrom) override;
    void lineCallEnds(std::uint64_t call) override;

    // Types the text now, or behind the text that waits. A text that names no window is for the
    // window its line is for now (lineIsFor).
    void send(Text text);
    // The line's texts sent from now on are for that window, activated for it (0: for wherever the
    // focus is).
    void lineIsFor(std::uint64_t line, std::uint64_t window);
    // The tick of TIM_KB_WAIT: drops what waited too long, types the rest once another
    // program's window has the focus.
    void TIM_KB_WAIT_Timer();

    // The user has looked at what the mark said (a click on it, the debugger list opened): the
    // count of dropped lines goes.
    void seen();

    // Each listener is told every line's report. A report comes from the queue's own code (a
    // drain, its timer, a call's end, the program's end): the listener calls nothing of the queue
    // and runs no event loop.
    void addLineReport(std::function<void(const LineDone&)> report);
    // Lines of the source whose calls began and that are not reported yet.
    std::size_t waitingLines(const std::string& from) const;
    // Whether text waits because no window of another program has the focus (the mark asks for
    // a click into the target window).
    bool waitsForClick() const;

    // Texts waiting.
    size_t waiting() const { return m_pending.size(); }
    // Whether a line of the device has begun and waits here for its target: the device is read
    // no further meanwhile (it is held back at its port).
    bool holdsBack(const std::string& from) const;
    // The program ends (typing already stopped): every line not reported yet is reported now.
    // Each begun line still waiting, and one cut by the stop, is told with how much of it was
    // typed ("cut after N characters", or "N sent, not all read" when its window has not read
    // them by the deadline); the lines dropped unbegun are counted in the same message (debug log
    // and stderr). Kept lines not begun are handed back (NotTyped). Nothing is typed afterwards.
    // Before that, until finishBy, the text of a line begun before the end goes on into its window
    // while the typing may still finish a line (platform/UnloadRequest.h) and the window takes its
    // keys (finishBegunLines): only what a window does not take in that time is cut. A window the
    // output has found silent is not waited for.
    void programEnds(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                      std::chrono::seconds(5),
                     std::chrono::steady_clock::time_point finishBy = {});
    // What programEnds cut, each told as the next start tells it ("the last line before the end was
    // cut after N characters: ..."), for the program to keep until then.
    const std::vector<std::string>& cutAtEnd() const { return m_cutAtEnd; }
    // At the start: what the last end cut (cutAtEnd then). The debugger list gets each, and the mark
    // says so until the user looks (seen()); onSeen is called then.
    void tellCutBeforeStart(const std::vector<std::string>& told);
    void onSeen(std::function<void()> seen) { m_onSeen = std::move(seen); }

private:
    struct Entry {
        Text text;
        QDateTime since;                            // when it came, or when its rest was held back
        std::shared_ptr<KeyboardOutput::Rest> rest; // what the output left of it
        std::uint64_t tried = 0;                    // the drain that typed it last
        QDateTime heldAt;                           // when its rest was handed back
        bool waitedLong = false;  // its rest waited for a click or a silent target: logged as it goes on
        std::uint64_t heldIn = 0; // the window the typing that left its rest was for
    };
    // A line: a call of the pipeline (or a text sent with no line).
    struct LineState {
        std::string from;
        bool hasCall = false;     // a call of the pipeline: reported
        bool running = false;     // its call has begun and not ended
        bool afterEnd = false;    // its call began after the program's end
        std::uint64_t window = 0; // the window it began in (0: not begun)
        int typed = 0;            // characters and keys typed so far
        bool dropped = false;     // dropped and told: nothing more of it is typed
        qint64 awayMs = 0;        // how long another program's window has had the focus
        QDateTime awayFrom;       // since when it has (invalid: not now)
        std::uint64_t wanted = 0; // the window its texts sent from now on are for (lineIsFor)
    };
    // The activations of a window again for its lines since a key was last typed into it.
    struct Reactivation {
        int tries = 0;
        QDateTime last;
    };

    void drain();
    // Types what may go into the focused window now.
    void typeWhatMayGo(KeyboardOutput* keyboard);
    void partsDone();
    bool typeNext(KeyboardOutput* keyboard);
    // The window named for the first line that waits because another window has the focus (0: none).
    std::uint64_t windowWanted() const;
    // Whether the queue may still activate that window again (its tries left, nothing of the
    // program's in front); and activates it when its time has come: true once it is active.
    bool mayReactivate(std::uint64_t window) const;
    bool reactivate();
    // The mark's and the debug log's name of a window.
    std::string windowName(std::uint64_t window) const;
    // The place in m_pending of the text that may go into the window next (its size: none), and
    // whether it belongs to a line begun there.
    size_t pickFor(std::uint64_t into, bool& begunHere);
    // After the output typed the entry taken from m_pending at pick: its rest goes back there, or
    // its line counts what was typed. False when its line was dropped meanwhile.
    bool afterTyped(KeyboardOutput* keyboard, Entry entry, size_t pick, std::uint64_t into, int typedBefore);
    bool settled(const Entry& entry);
    void dropGone(KeyboardOutput* keyboard);
    void dropBegun(KeyboardOutput* keyboard);
    void dropExpired(KeyboardOutput* keyboard);
    void dropLine(std::uint64_t line, const std::string& why);
    void type(Entry& entry, std::uint64_t into);
    void finishBegunLines(KeyboardOutput* keyboard, std::chrono::steady_clock::time_point until);
    // The text of a line (of its first text still waiting, or the one being typed).
    std::string lineText(std::uint64_t line) const;
    static std::string cutBeforeEndText(int typed, bool cut, bool read, const std::string& text);
    void noteWhyRestsWait();
    void noteWindowWait();
    void showMark();
    void hideMark();
    void setTimer(int intervalMs);
    void noteQuestion();
    void listen(KeyboardOutput* keyboard);
    bool questionHolds(const Entry& entry) const;
    bool answersQuestion(const Entry& entry) const;
    bool pending(std::uint64_t line) const;
    void begin(LineState& state, std::uint64_t line, std::uint64_t window);
    // Reports the line when its call has ended and nothing of it waits.
    void finishIfDone(std::uint64_t line);
    void report(std::uint64_t line, LineDone::Outcome outcome);
    int nextInterval();
    std::uint64_t target() const;
    static bool kept(const std::string& from) { return from == kKeptSource; }

    PipelineServices& m_services;
    std::deque<Entry> m_pending;
    std::map<std::uint64_t, LineState> m_lines;
    std::vector<std::function<void(const LineDone&)>> m_reports;
    std::uint64_t m_lastCall = 0;                       // the highest call number begun
    std::uint64_t m_ownNumber = std::uint64_t(1) << 62; // numbers of texts sent with no line
    std::uint64_t m_drain = 0;
    KeyboardOutput::Focus m_focus;         // the focus at the last drain
    std::uint64_t m_inFlight = 0;          // the line whose text is being typed now (0: none)
    int m_inFlightBefore = 0;              // what its typing call's rest had typed before the call
    std::string m_inFlightText;            // the text of that call
    std::uint64_t m_questionFrom = 0;      // while a question is open: the first line that came after it
    std::set<std::uint64_t> m_gone;        // windows destroyed, told by the output, not handled yet
    KeyboardOutput* m_listening = nullptr; // the output that tells when held keys may go
    bool m_draining = false;
    bool m_ended = false;              // the program ends: nothing more is typed
    bool m_kicked = false;             // the output said held keys may go
    bool m_recheck = false;            // a batch found the focus moved: ask it again at once
    bool m_waitingSaid = false;        // "KB waiting:" logged for the text waiting now
    bool m_noTarget = false;           // the text waits for a click into the target window
    bool m_restAway = false;           // a begun line waits for its window to have the focus again
    const char* m_restMark = nullptr;  // what a line held back for the focused window waits for (markFor)
    std::uint64_t m_dialogsClosed = 0; // the focus's count of dialog closings seen last
    bool m_settling = false;           // the dialogs closed: waiting text waits for a steady focus
    std::uint64_t m_settleWindow = 0;  // the window that had the focus when the settling began
    QDateTime m_settleFrom;
    bool m_settleWaits = false;  // text waits for the focus to stay (the timer looks again)
    bool m_promptWaits = false;  // a line that may answer the question waits for its prompt's focus
    int m_droppedLines = 0;      // lines dropped since the user last looked (the mark says so)
    std::vector<int> m_cutLines; // begun lines dropped since then: how much of each was typed
    std::map<std::uint64_t, Reactivation> m_reactivations; // per window its lines wait for
    std::uint64_t m_waitsFor = 0;                          // a line waits for this window, no longer activated again
    std::uint64_t m_waitsForSaid = 0;                      // the window "KB waiting:" named last
    std::vector<std::string> m_cutAtEnd;       // what the program's end cut, told as the next start tells it
    std::vector<std::string> m_cutBeforeStart; // what the last end cut, told at this start until seen
    std::function<void()> m_onSeen;
};

} // namespace corvane
