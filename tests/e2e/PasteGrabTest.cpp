// A character of the paste list right after another key, typed as the keyboard queue types (the
// window named, so each batch of keys is checked under a server grab, no delay between
// characters): the batch ends before the clipboard is asked, so the text arrives whole and the
// display serves every other client meanwhile; and a call posted to the loop before the paste runs
// after the paste's wait, not inside it. The typing runs in a program of its own (paste_type),
// killed at the deadline: a grab held across the clipboard's wait would otherwise freeze the X
// server for the rest of the suite.
#include "tests/support/TargetProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>

using namespace corvane::test;

namespace {

// What a busy machine meets for a few keys and one paste; a frozen display never gets there.
constexpr int kDeadlineMs = 10000;

// Reads the helper's output until it holds the line (or the deadline passes, or it ends).
bool waitForLine(QProcess& helper, QByteArray& out, const QByteArray& line, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        out += helper.readAllStandardOutput();
        if (out.contains(line + '\n'))
            return true;
        if (t.elapsed() >= timeoutMs || helper.state() != QProcess::Running)
            return false;
        helper.waitForReadyRead(50);
    }
}

// A round trip of another client, on a connection of its own, in a thread: answered only while no
// other connection holds the server.
class OtherClient {
public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool connected() const { return m_display != nullptr; }
    void ask() {
        m_thread = std::thread([this] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            m_answered = true;
        });
    }
    bool waitAnswered(int timeoutMs) const {
        QElapsedTimer t;
        t.start();
        while (!m_answered && t.elapsed() < timeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_answered;
    }

private:
    Display* m_display;
    std::thread m_thread;
    std::atomic<bool> m_answered{false};
};

} // namespace

TEST(PasteGrab, APastedCharacterAfterAKeyArrivesWholeWhileTheDisplayServesOthers) {
    struct Case {
        const char* name;
        QStringList arguments;
        const char* continuation; // the line the posted call reports, or null
    } cases[] = {
        {"a pasted character between two keys", {"abc", "b"}, nullptr},
        {"a call posted before the paste", {"abc", "b", "--continuation"}, "CONTINUATION outside-paste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetProcess target(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"));
        ASSERT_NE(target.waitReady(), 0u);
        OtherClient other;
        ASSERT_TRUE(other.connected());
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_NESTED_LOOP_ABORT"), QStringLiteral("1"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/paste_type"), c.arguments);
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray out;
        ASSERT_TRUE(waitForLine(helper, out, "TYPING", 30000)) << out.constData();
        // Asked while the helper types: the server answers once no grab holds it.
        other.ask();
        const bool done = waitForLine(helper, out, "DONE", kDeadlineMs);
        const bool answered = other.waitAnswered(done ? kDeadlineMs : 0);
        if (!done || !answered)
            helper.kill(); // frees the display: the server lets a grab go with its connection
        EXPECT_TRUE(done) << "the typing did not end: " << out.constData();
        EXPECT_TRUE(answered) << "another client got no answer while the helper typed";
        EXPECT_EQ(target.waitForText(QStringLiteral("abc")).toStdString(), "abc");
        if (c.continuation) {
            EXPECT_TRUE(out.contains(QByteArray(c.continuation) + '\n')) << out.constData();
        }
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.state() == QProcess::NotRunning || helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0) << out.constData();
    }
}
