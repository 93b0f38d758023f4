#pragma once
// Asks the client that owns the focused window to answer a _NET_WM_PING and waits for its
// answer. X delivers a client its events in order, so the answer proves the client has handled
// every event sent to it before the ping: the keys typed so far and the keymap changes that
// came with them. Key synthesis rebinds or gives back a borrowed keycode only once every client
// that was sent keys on it has answered such a ping (a client that takes in a keymap change late
// reads the old keys with the new map), however slow the client is at the moment.
#include <chrono>
#include <functional>

typedef struct _XDisplay Display;

namespace corvane {

// The focused window's client when it answers pings and is not this process; 0 otherwise.
unsigned long pingableFocusedClient(Display* d);

// The client window that has the focus (the top-level client window the X input focus leads to,
// platform/x11/X11FocusedTarget.h; 0: none), and whether it answers pings (a window of this process
// does not count: it answers only once the caller returns to its event loop).
struct FocusedClient {
    unsigned long window = 0;
    bool pingable = false;
};
FocusedClient focusedClient(Display* d);
// Whether a client window answers pings (and is not this process's).
bool answersPings(Display* d, unsigned long window);
// The process of a client window where it names one (_NET_WM_PID) and runs on this host; 0
// otherwise.
long localProcessOf(Display* d, unsigned long window);
// Whether the process is stopped now (/proc/<pid>/stat: stopped by a signal or a tracer).
bool processStopped(long pid);

// Sends one ping to the client of a top-level window, without waiting; its token (never 0). The
// answer comes to whoever selects the root's (sub)structure events: the caller keeps them
// selected on its connection.
long sendPing(Display* d, unsigned long window);
// The token of this program's ping that the event answers, 0 for any other event.
long pingAnswerToken(Display* d, const void* xevent);

// One ping, sent at construction to the client of a top-level window, read without blocking;
// the caller's connection selects the root's (sub)structure events while it lives.
class ClientPing {
public:
    ClientPing(Display* d, unsigned long window);
    ~ClientPing();
    ClientPing(const ClientPing&) = delete;
    ClientPing& operator=(const ClientPing&) = delete;
    // Reads the events that have arrived; true once the client has answered. Every event read
    // (an XEvent*), this ping's answer too, goes to onEvent, which may be empty: the connection's
    // owner learns of every answer whoever read it.
    bool answered(const std::function<void(void* xevent)>& onEvent = {});
    // Waits for the answer, at most the bound and only while `stop` (may be empty) says no;
    // true once answered.
    bool waitAnswered(std::chrono::milliseconds bound, const std::function<void(void* xevent)>& onEvent,
                      const std::function<bool()>& stop = {});
    // Whether an event read by someone else is this ping's answer; if so the ping counts as
    // answered from now on. Every reader of the connection hands its events here (or to its
    // owner), so an answer read between waits is not lost.
    bool takeAnswer(const void* xevent);
    unsigned long client() const { return m_client; }
    std::chrono::steady_clock::time_point sentAt() const { return m_sentAt; }

private:
    Display* m_display;
    unsigned long m_client;
    unsigned long m_protocols = 0, m_ping = 0;
    long m_ownMask = 0;
    long m_token = 0;
    bool m_answered = false;
    std::chrono::steady_clock::time_point m_sentAt;
};

// The client window whose answer to a ping of this program's (any ClientPing) the event is; 0
// for any other event. An answer proves that client is alive and has handled what came before.
unsigned long pingAnswerOf(Display* d, const void* xevent);

} // namespace corvane
