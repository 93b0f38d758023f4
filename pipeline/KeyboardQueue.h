#pragma once
// The keyboard text on its way to the keyboard output: the router's text of each line and the
// text of "{TX_KEYB[", in the order they come. Nothing is ever typed into the program's own
// windows, and nothing is lost in silence either: while one of them has the focus, the text
// waits here, in order, and is typed as soon as another program's window has the focus.
//
// While text waits, the debug log says so once ("KB waiting:") and the main window's mark
// AFF_KB_WAITING asks for a click into the target window, blinking with the port's fault mark
// (Tag "1"); the timer TIM_KB_WAIT runs and looks again at each tick. Text that has waited longer
// than kMaxWaitSeconds is dropped, a line with its "{TX_KEYB[" text, since typing a scan long
// after, into whichever window is in front then, would do more harm than good: one debug line
// ("KB dropped:") says how many lines, and the mark says so, beside any text still waiting,
// until the user looks (seen(): a click on the mark, or the debugger list opened).
//
// A line is typed into one window, whole, and nothing else is typed into that window between its
// parts. The keyboard output may stop before a key the target window is not ready for (a
// borrowed keycode it may still read with its old meaning, the pace of a target that has not
// answered yet) and hand the rest back: the line has then begun in the window that had the
// focus. Its rest waits here and goes only into that window, once the window has the focus again
// and the output says the keys may go; the line's other texts go there too. Nothing else is typed
// into a window while a line begun there waits, whatever device it came from: lines typed into
// one window keep the order in which they came. While another program's window has the focus,
// lines not begun yet go there whole, and the rest waits (the mark asks for a click into the
// target window). A begun line is dropped only when its window is gone, or when another
// program's window has had the focus for kMaxWaitSeconds (the program's own windows and an open
// question do not count); it is told with how much of it was typed ("cut after 104 characters").
// The program itself never waits for a target: the rest waits here, and the window, the channels
// and every click stay live.
//
// While an "{INPUT_BOX[" question is open, only lines that came after it opened are typed (one
// of them may answer it); what came before waits until it is closed.
//
// Re-entrant: typing yields to the event loop, where another line may arrive; its text then
// joins the queue and is typed after the text before it.
#include "keys/KeyboardOutput.h"

#include <QDateTime>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct PipelineServices;

class KeyboardQueue {
public:
    static constexpr double kMaxWaitSeconds = 30;
    static constexpr int kTickMs = 200;
    static constexpr const char* kWaitingMark = "Keys waiting: click the target window";
    static constexpr const char* kNotAnsweringMark = "Keys waiting: the target window does not answer";

    // How the text is typed: the keystroke engine, or the key sender (with the upper-case
    // option: Shift released first and the text in upper case).
    enum class Way { Engine, Sender, SenderUpper };
    struct Text {
        Way way = Way::Engine;
        std::string text;
        bool wait = false;     // the key sender's wait flag
        std::string label;     // logged with the text when it is typed ("TX KB:"); none when empty
        std::uint64_t line = 0; // the line it belongs to (newLine()); 0: a line of its own
        std::string from;       // the device it came from (ID_FROM): its texts keep their order
    };

    explicit KeyboardQueue(PipelineServices& services);
    ~KeyboardQueue();
    KeyboardQueue(const KeyboardQueue&) = delete;
    KeyboardQueue& operator=(const KeyboardQueue&) = delete;

    // A number of its own for a line the pipeline takes (each call of GEST_RX_DATA, a nested one
    // too): its "{TX_KEYB[" texts and its router text carry it, so a line's age is its own and
    // goes whole, whatever other lines waited before or between its texts.
    std::uint64_t newLine() {
        noteQuestion();
        return ++m_line;
    }

    // Types the text now, or behind the text that waits.
    void send(Text text);
    // The tick of TIM_KB_WAIT: drops what waited too long, types the rest once another
    // program's window is in front.
    void TIM_KB_WAIT_Timer();

    // The user has looked at what the mark said (a click on it, the debugger list opened): the
    // count of dropped lines goes.
    void seen();

    // Texts waiting.
    size_t waiting() const { return m_pending.size(); }
    // Whether a line of the device has begun and waits here for its target: the device is read
    // no further meanwhile (it is held back at its port).
    bool holdsBack(const std::string& from) const;
    // The program ends: each begun line still waiting is told, with how much of it was typed, in
    // the debug log and on stderr.
    void programEnds();

private:
    struct Entry {
        Text text;
        QDateTime since;                            // when it came, or when its rest was held back
        std::shared_ptr<KeyboardOutput::Rest> rest; // what the output left of it
        std::uint64_t tried = 0;                    // the drain that typed it last
        QDateTime heldAt;                           // when its rest was handed back
        bool waitedLong = false; // its rest waited for a click or a silent target: logged as it goes on
    };
    // A line that has begun in a window: the rest of its texts go only there.
    struct Begun {
        std::uint64_t window = 0;
        std::string from;
        int typed = 0;          // characters and keys typed so far
        qint64 awayMs = 0;      // how long another program's window has had the focus
        QDateTime awayFrom;     // since when it has (invalid: not now)
    };

    void drain();
    bool typeNext(KeyboardOutput* keyboard);
    void dropExpired();
    void dropBegun(KeyboardOutput* keyboard);
    void type(Entry& entry);
    void showMark();
    void hideMark();
    void setTimer(int intervalMs);
    void noteQuestion();
    void listen(KeyboardOutput* keyboard);
    bool questionHolds(const Entry& entry) const;
    void forget(std::uint64_t line);
    int nextInterval();

    PipelineServices& m_services;
    std::deque<Entry> m_pending;
    std::map<std::uint64_t, Begun> m_begun; // by line
    std::uint64_t m_line = 0;
    std::uint64_t m_drain = 0;
    std::uint64_t m_focus = 0;       // the focused window at the last drain
    std::uint64_t m_questionFrom = 0; // while a question is open: the first line that came after it
    KeyboardOutput* m_listening = nullptr; // the output that tells when held keys may go
    bool m_draining = false;
    bool m_kicked = false;       // the output said held keys may go
    bool m_waitingSaid = false;  // "KB waiting:" logged for the text waiting now
    bool m_ownInFront = false;   // the text waits for a click into the target window
    bool m_restAway = false;     // a begun line waits for its window to have the focus again
    bool m_restSilent = false;   // a begun line waits for a target that does not answer
    int m_droppedLines = 0;      // lines dropped since the user last looked (the mark says so)
    std::vector<int> m_cutLines; // begun lines dropped since then: how much of each was typed
};

} // namespace corvane

