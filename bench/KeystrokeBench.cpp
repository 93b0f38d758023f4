// Keystroke throughput into a real window: types a 2,000-character mixed text (letters, digits,
// punctuation, accented characters) through the keystroke engine with no delay into the test
// program target_window, and prints one line:
//   typed N chars in T ms: C chars/s, lost L, out of order O, keymap changes K, call S ms,
//   target cpu P ms
// T runs from the call until the last character arrived (the typing call itself returned after
// S ms, and the target used P ms of processor time meanwhile: where the target is the limit, T
// follows P, which varies from run to run by half and more); L counts the characters that never
// arrived, O those that arrived out of place (from the longest common subsequence); K counts the
// keymap changes the X server told its clients of until then (each makes every client reload its
// keymap, the window manager its key grabs too). Run it
// under the X harness (build/bench/bench_keystrokes from the build folder), on a French layout
// with setxkbmap first (the AZERTY option is then selected):
//   scripts/xharness --wm -- build/bench/bench_keystrokes
//   scripts/xharness --wm -- sh -c 'setxkbmap fr && build/bench/bench_keystrokes'
// Options: off-keymap types 2,000 characters drawn from 60 that a US keymap lacks (each typed on
// a borrowed keycode, far more of them than there are spare keycodes); no-ping types into a
// window that does not answer pings (as xterm's), where a keycode is rebound only well after its
// last use. new-window types 300 characters drawn from those 60, then starts a second window and
// adds how long it waited for the focus (the window manager gives it only once it has taken in
// the keymap changes), and how long a window waits with nothing typed before (T then includes
// that wait):
//   new window had the focus after W ms (Q ms with nothing typed before)
// from-40 types 1,000 characters drawn from 40 instead (every one on a borrowed keycode, a little
// more than the spare keycodes hold two to a keycode), with new-window too; the keymap changes are
// then also given as requests (each reaches a client as two notifications).
#include "keys/KeystrokeEngine.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"
#include "platform/x11/X11KeySynth.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/XWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace corvane;

namespace {

constexpr int kLength = 2000;

// The processor time (user and system) a process has used, in ms; -1 when it cannot be read.
long long cpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK) : -1;
}

std::string mixedText() {
    const std::string piece = "Hello World, 123.45-6*7/8=9; [a] <b> c:d? e!f@g#h$i%j^k&l*m(n)o \"q\" 'r' s_t `u` "
                              "v|w \\x \xE9t\xE9 \xE0 \xE7"
                              "a \xFC\xFB \x80 ";
    std::string text;
    while (static_cast<int>(text.size()) < kLength)
        text += piece;
    text.resize(kLength);
    return text;
}

int commonSubsequence(const QString& a, const QString& b) {
    std::vector<int> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool newWindow = args.contains(QStringLiteral("new-window"));
    const bool fromForty = args.contains(QStringLiteral("from-40"));
    const bool offKeymap = newWindow || fromForty || args.contains(QStringLiteral("off-keymap"));
    QStringList targetOptions;
    if (args.contains(QStringLiteral("no-ping")))
        targetOptions << QStringLiteral("--no-ping");
    const QString targetProgram = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");
    // How long a window started now waits until it has the focus; -1 when it never gets it.
    const auto focusWait = [&](const QString& title) {
        QElapsedTimer started;
        started.start();
        test::TargetProcess window(targetProgram, title);
        return window.waitReady(60000) ? started.elapsed() : -1;
    };
    const qint64 quietFocusWait = newWindow ? focusWait(QStringLiteral("Corvane Quiet Window")) : 0;
    test::TargetProcess target(targetProgram, QStringLiteral("Corvane Target"), targetOptions);
    if (!target.waitReady()) {
        std::fprintf(stderr, "bench_keystrokes: the target window did not start (run under scripts/xharness)\n");
        return 2;
    }
    X11KeySynth synth;
    if (!synth.connected()) {
        std::fprintf(stderr, "bench_keystrokes: no X display with XTest\n");
        return 2;
    }
    ControlSet main;
    main.add("SW_KB_TYPE", Control::Kind::OptionButton, 0).setValue(Control::True);
    main.add("SW_KB_TYPE", Control::Kind::OptionButton, 1);
    main.add("INP_CHAR_DELAY", Control::Kind::TextBox).setText("0");
    main.add("INP_CAR_EXP", Control::Kind::TextBox);
    // On a French layout the digits need the AZERTY option, as a user there would choose it.
    if (synth.activeLayout() == "fr")
        main.setValue("SW_KB_TYPE", Control::True, 1);
    SystemClock clock;
    KeystrokeEngine engine(synth, main, clock);

    test::KeymapChanges keymapChanges;
    // Characters drawn from 0xC0 to 0xFB: 300 for the new window's measure, 2,000 otherwise.
    std::string text = fromForty   ? test::offKeymapText(1000, 40, 2024)
                       : offKeymap ? test::offKeymapText(newWindow ? 300 : kLength, 60, 2024)
                                   : mixedText();
    const int length = static_cast<int>(text.size());
    const QString expected = ansiToQString(text);
    // The target's processor time counts from here: what its start still does has settled.
    target.poll(200);
    const long long targetCpuBefore = cpuMs(target.pid());
    QElapsedTimer timer;
    timer.start();
    engine.API_SEND_KEYS(text);
    const qint64 sentMs = timer.elapsed();
    const qint64 newWindowWait = newWindow ? focusWait(QStringLiteral("Corvane New Window")) : 0;
    qint64 lastChange = timer.elapsed();
    qsizetype seen = -1;
    // Until the whole text is there, or nothing has arrived for a second.
    while (target.text() != expected && timer.elapsed() - lastChange < 1000) {
        target.poll(20);
        if (target.text().size() != seen) {
            seen = target.text().size();
            lastChange = timer.elapsed();
        }
    }
    const QString got = target.text();
    const long long targetCpu = cpuMs(target.pid()) - targetCpuBefore;
    const int common = commonSubsequence(expected, got);
    const qint64 ms = std::max<qint64>(lastChange, 1);
    std::printf("typed %d chars in %lld ms: %lld chars/s, lost %d, out of order %d, keymap changes %d, call %lld ms, "
                "target cpu %lld ms\n",
                length, static_cast<long long>(ms), static_cast<long long>(length * 1000LL / ms), length - common,
                static_cast<int>(got.size()) - common, keymapChanges.count(), static_cast<long long>(sentMs),
                targetCpu);
    if (fromForty)
        std::printf("keymap requests %d\n", keymapChanges.count() / 2);
    if (newWindow)
        std::printf("new window had the focus after %lld ms (%lld ms with nothing typed before)\n",
                    static_cast<long long>(newWindowWait), static_cast<long long>(quietFocusWait));
    return 0;
}
