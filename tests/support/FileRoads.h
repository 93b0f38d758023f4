#pragma once
// What the file channel's end-to-end roads share: watched files of numbered lines written whole at
// once, how the lines came out in the target window, the program asked to end, TCP peers of the
// program on threads of their own, a target stopped for a while, and how much a pseudo-terminal
// holds.
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace corvane::test {

// Lines of `length` characters numbered from 10000 ("L10000:aaa..."): in order, also as text.
std::vector<std::string> numberedLines(int count, size_t length);
// The lines, each followed by LF.
std::string joined(const std::vector<std::string>& lines);
// A watched file of these lines (CR LF ends) written beside the path and renamed into place, so no
// poll sees it half written. False when it could not be written.
bool putFile(const QString& path, const std::vector<std::string>& lines);

// How the lines came out in the target window (each ended by Enter): in order, each whole once,
// but for lines cut short at a stop (a beginning of the line, the next one following at once).
// `all`: every line accounted for and nothing else typed; `at`: where the walk stopped.
// `settled`: all, and the last line came whole. The program counts a line typed (and a file done)
// once its keys are with the X server; the target shows them later, so until then the last line
// reads as cut: a test that waits for the target waits for `settled` (where the last line cannot
// have been cut at a stop).
struct Typed {
    int whole = 0;
    int cut = 0;
    size_t at = 0;
    bool all = false;
    bool settled = false;
    std::vector<int> cutLines; // the cut lines' places in the list, from 0
};
Typed walkTyped(const QString& text, const std::vector<std::string>& lines);
int typedLines(const TargetProcess& target);

// Whether a label of the program's windows (read through the accessibility bus) says the text.
bool labelShown(qint64 pid, const std::string& text);
// Asks the window manager to give the window the focus and waits until it has.
bool focusOn(unsigned long window);
int freeTcpPort();
// SIGTERM, and the program's end waited for.
bool sigtermAndWait(SerialRoad& road);
// The pieces of a device's stream between the ends (a last piece without one is left out).
std::vector<std::string> pieces(const std::string& received, const std::string& end);
// How many bytes a pseudo-terminal holds that its reader has not read yet.
size_t ptyHolds();
// The number in the program's words "N line(s) of <file> not taken by the TCP peers", 0 when it
// said nothing of them.
int toldNotTaken(const QByteArray& errors);
// How many lines the program told cut in the keyboard text it dropped ("1 line cut after N
// characters", "1 line cut: N characters sent, not all read").
int toldCut(const QByteArray& errors);

// A configuration that reads and deletes the file and types its lines, each ending with Enter;
// not a first start (the main window shows for want of a tray, without taking the focus).
std::function<void(ConfigFiles&)> keysOnly(const char* file);

// A TCP peer of the program as server, on a thread of its own: it connects (again and again until
// the program listens) and reads everything (`reads`, and then it comes back at once when the
// program closes the connection, as at the end of a run), or reads nothing until readNow().
class Peer {
public:
    Peer(int port, bool reads);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    std::string received();
    bool connected() const { return m_connected; }
    // A silent peer reads from now on what the program sent it.
    void readNow() { m_reads = true; }
    // The program closed the connection (a silent peer learns it once it has read what came
    // before the close).
    bool closed() const { return m_closed; }

private:
    void run();
    void once();
    int m_port;
    std::atomic<bool> m_reads;
    bool m_comesBack;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_closed{false};
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// Thousands of keys typed into the target leave the window manager far behind on a busy machine
// (the target tells it of each key it takes: its user time changes), so far that it manages the
// next windows only after their own waits ended. Waits until it has handled everything sent to it
// before: the milliseconds that took, -1 when it did not within ten minutes.
long long windowManagerCatchUp();

// Whether a terminal device is held in the kernel's exclusive mode (only the superuser may open
// it then).
bool heldExclusive(const std::string& device);
// For a child process, before it runs its program (QProcess::setChildProcessModifier): the
// program runs without the superuser's right to pass such a hold, as a user's start would.
void withoutAdminRights();

// A machine too busy to run the process for a while: it is stopped for `ms`, then goes on (the
// time is the fault made, not a wait for something).
void holdFor(qint64 pid, int ms);

// Stops a process for the life of the guard; it goes on at the end however the test ends.
class Stopped {
public:
    explicit Stopped(qint64 pid);
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    bool ok() const { return m_ok; }
    void resume();

private:
    pid_t m_pid;
    bool m_ok = false;
};

} // namespace corvane::test
