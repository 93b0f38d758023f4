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
// The target window may not be ready for the rest of a text: the keyboard output stops before a
// key that needs a borrowed keycode the target may still read with its old meaning (a target
// that does not answer, or a window without pings whose keycode's gap has not passed) and hands
// the rest back. The rest waits here, at its place, until the output says it may go; its 30 s
// count starts then, and the mark says that the target does not answer while it does not. The
// text of other devices goes past it meanwhile; that of its own device keeps its order behind it.
//
// Re-entrant: typing yields to the event loop, where another line may arrive; its text then
// joins the queue and is typed after the text before it.
#include "keys/KeyboardOutput.h"

#include <QDateTime>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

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

    explicit KeyboardQueue(PipelineServices& services) : m_services(services) {}
    KeyboardQueue(const KeyboardQueue&) = delete;
    KeyboardQueue& operator=(const KeyboardQueue&) = delete;

    // A number of its own for a line the pipeline takes (each call of GEST_RX_DATA, a nested one
    // too): its "{TX_KEYB[" texts and its router text carry it, so a line's age is its own and
    // goes whole, whatever other lines waited before or between its texts.
    std::uint64_t newLine() { return ++m_line; }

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

private:
    struct Entry {
        Text text;
        QDateTime since;                            // when it came, or when its rest was held back
        std::shared_ptr<KeyboardOutput::Rest> rest; // what the output left of it
        std::uint64_t tried = 0;                    // the drain that typed it last
    };

    void drain();
    bool typeNext(KeyboardOutput* keyboard);
    void dropExpired();
    void type(Entry& entry);
    void showMark();
    void hideMark();
    void setTimer(int intervalMs);

    PipelineServices& m_services;
    std::deque<Entry> m_pending;
    std::uint64_t m_line = 0;
    std::uint64_t m_drain = 0;
    bool m_draining = false;
    bool m_waitingSaid = false; // "KB waiting:" logged for the text waiting now
    bool m_ownInFront = false;  // the text waits for a click into the target window
    int m_droppedLines = 0;     // lines dropped since the user last looked (the mark says so)
};

} // namespace corvane
