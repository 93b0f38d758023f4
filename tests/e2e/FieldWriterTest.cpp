// The field writer and the field finder on a real X server with the AT-SPI bus: a small Qt form
// (form_window: three fields, two buttons) gets a text in its second field and a press of its
// second button, and reports both; the finder follows it and lists its fields and buttons. A
// form without accessibility and a form that does not answer give nothing, and no hang.
#include <gtest/gtest.h>

#include "app/MainControls.h"
#include "keys/FieldFinder.h"
#include "keys/WindowFieldWriter.h"
#include "pipeline/ProgramState.h"
#include "platform/Clipboard.h"
#include "platform/qt/OwnWindows.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <csignal>
#include <map>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kForm = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/form_window");

// A running form_window and what it reported: its window, its fields' texts, its presses.
class Form {
public:
    // Starts form_window with its title; the outcome of the 5 s start wait is not checked, and
    // waitReady catches a form that never runs. A form built with accessible false runs without
    // QT_LINUX_ACCESSIBILITY_ALWAYS_ON in its environment, and the last test expects the
    // accessibility bus to see none of its controls. Its error output goes to the test's own.
    explicit Form(const QString& title, bool accessible = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!accessible)
            env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kForm, {QStringLiteral("--title"), title});
        m_process.waitForStarted(5000);
    }
    // Resumes first because a form stopped by freeze holds SIGTERM until it continues; if it has
    // not ended 3 s after SIGTERM, it is killed.
    ~Form() {
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    WindowId waitReady() {
        // The comma runs poll before each check; the wait ends on the READY line or when the
        // process is no longer running, and then 0 is returned.
        waitUntil([this] { return poll(), m_window != 0 || m_process.state() != QProcess::Running; });
        return m_window;
    }
    // Reads the form's lines "READY id", "TEXT n hex" and "PRESS n"; a partial line stays in
    // m_pending until its newline arrives. For example, "TEXT 2 34373131" sets texts[2] to "4711",
    // and "-" in place of the hex means an empty text.
    void poll() {
        m_pending += m_process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> f = m_pending.left(nl).split(' ');
            m_pending.remove(0, nl + 1);
            if (f.value(0) == "READY")
                m_window = f.value(1).toULong();
            else if (f.value(0) == "TEXT")
                texts[f.value(1).toInt()] =
                    f.value(2) == "-" ? QString() : QString::fromUtf8(QByteArray::fromHex(f.value(2)));
            else if (f.value(0) == "PRESS")
                presses.push_back(f.value(1).toInt());
        }
    }
    // SIGSTOP leaves the window on screen but makes the form stop answering, which drives the
    // time-out checks.
    void freeze() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void resume() {
        if (m_process.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
    }

    // A later TEXT report for the same field replaces the earlier one, so the map's size counts
    // the fields written.
    std::map<int, QString> texts; // field number -> its text
    std::vector<int> presses;

private:
    QProcess m_process;
    QByteArray m_pending;
    WindowId m_window = 0;
};

// A clipboard held in memory, so the finder's double-click copy can be read back through value.
struct TextClipboard : Clipboard {
    std::string value;
    std::string text() override { return value; }
    void setText(const std::string& t) override { value = t; }
};

// Turns each control into "number caption", e.g. "2 Field 2", so whole lists compare in one check.
std::vector<std::string> captions(const ForeignControls& c) {
    std::vector<std::string> out;
    for (const ForeignControl& f : c.controls)
        out.push_back(std::to_string(f.number) + " " + f.caption);
    return out;
}

} // namespace

// Three fields and two buttons are expected, as form_window reports them; field and button numbers
// start at 1.
TEST(FieldWriterE2E, WritesTheSecondFieldAndPressesTheSecondButton) {
    X11WindowSystem windows;
    ASSERT_TRUE(windows.connected());
    Form form(QStringLiteral("Corvane Form"));
    const WindowId id = form.waitReady();
    ASSERT_NE(id, 0u);

    // The form registers with the accessibility bus shortly after it shows.
    ForeignControls fields;
    // Retried because the form joins the bus a little after READY; fields keeps the last answer
    // for the failure message.
    ASSERT_TRUE(waitUntil([&] {
        fields = windows.windowControls(id, ControlKind::Field);
        return fields.controls.size() == 3;
    })) << "fields seen: "
        << fields.controls.size();
    EXPECT_TRUE(fields.accessible);
    EXPECT_EQ(captions(fields), (std::vector<std::string>{"1 Field 1", "2 Field 2", "3 Field 3"}));
    EXPECT_EQ(captions(windows.windowControls(id, ControlKind::Button)),
              (std::vector<std::string>{"1 Apply", "2 Send"}));

    MainControls main;
    WindowFieldWriter writer(main, windows);
    // ANSI text: u-umlaut, sharp s, the euro sign of Windows-1252.
    EXPECT_TRUE(writer.writeField("corvane FORM", 2,
                                  "Gr\xFC\xDF"
                                  "e \x80"));
    ASSERT_TRUE(waitUntil([&] { return form.poll(), form.texts.count(2) > 0; }));
    EXPECT_EQ(form.texts[2], QStringLiteral(u"Grüße €"));
    // "[[CLICKBUTTON]]" sent to field 2 is expected to press button 2, not to write text.
    writer.SEND_TO_FIELD("Corvane Form", 2, "[[CLICKBUTTON]]");
    ASSERT_TRUE(waitUntil([&] { return form.poll(), !form.presses.empty(); }));
    EXPECT_EQ(form.presses, std::vector<int>{2});
    // The whole text is replaced.
    EXPECT_TRUE(writer.writeField("Corvane Form", 2, "4711"));
    ASSERT_TRUE(waitUntil([&] { return form.poll(), form.texts[2] == "4711"; })) << form.texts[2].toStdString();
    // Only the second field was written; numbers past the last control reach nothing.
    EXPECT_FALSE(writer.writeField("Corvane Form", 4, "x"));
    EXPECT_FALSE(writer.clickButton("Corvane Form", 3));
    EXPECT_FALSE(writer.writeField("No such window", 1, "x"));
    form.poll();
    // One text entry and one press: the failed calls left the form untouched.
    EXPECT_EQ(form.texts.size(), 1u);
    EXPECT_EQ(form.presses.size(), 1u);
}

TEST(FieldWriterE2E, FinderListsTheFollowedFormAndNumbersItsFields) {
    X11WindowSystem windows;
    Form form(QStringLiteral("Corvane Finder Form"));
    const WindowId id = form.waitReady();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(waitUntil([&] { return windows.windowControls(id, ControlKind::Field).controls.size() == 3; }));

    MainControls main;
    ProgramState state;
    OwnWindows own;
    ScriptedDialogs dialogs;
    TextClipboard clipboard;
    // Mode 1 of SW_FIELD_BUTTON lists buttons as "n = caption", and mode 0 lists field numbers; a
    // new finder is built after each setting.
    for (int mode : {1, 0}) {
        main.setValue("SW_FIELD_BUTTON", mode);
        FieldFinder finder(main, state, windows, own, dialogs, clipboard);
        finder.showOnTop();
        const std::vector<std::string> expected =
            mode ? std::vector<std::string>{"1 = Apply", "2 = Send"} : std::vector<std::string>{"1", "2", "3"};
        // The finder's timers follow the form once it is the active window.
        ASSERT_TRUE(waitUntil([&] {
            // Activated on every try, since the finder follows only the foreground window.
            if (windows.foregroundWindow() != id)
                windows.activate(id);
            return finder.controls().get("List1").items() == expected;
        })) << "mode "
            << mode;
        EXPECT_EQ(finder.controls().text("AFF_WIN_MAIN"), "Corvane Finder Form");
        // The followed form's id is recorded as the last target in the shared ProgramState.
        EXPECT_EQ(state.LAST_TARGET_HWND, id);
        EXPECT_FALSE(finder.controls().get("AFF_NO_ACCESS").visible());
        if (mode == 0) {
            // Writes each field its own number, as the expected map {1:"1",2:"2",3:"3"} shows.
            finder.Command2_Click();
            ASSERT_TRUE(waitUntil([&] { return form.poll(), form.texts.size() == 3; }));
            EXPECT_EQ(form.texts, (std::map<int, QString>{{1, "1"}, {2, "2"}, {3, "3"}}));
            // Command2 empties the lists; Timer2 fills them again.
            ASSERT_TRUE(waitUntil([&] { return finder.controls().get("List1").items() == expected; }));
            // Index 2 is the third item, field 3; the double-click copies a TX_FIELD command
            // naming that field.
            finder.controls().get("List1").setListIndex(2);
            finder.List1_DblClick();
            EXPECT_EQ(clipboard.value, "{TX_FIELD[Corvane,3,RX_DATA]}");
        }
    }
}

TEST(FieldWriterE2E, AFormWithoutAccessibilityOrAnswerGivesNothingAndNoHang) {
    X11WindowSystem windows;
    Form silent(QStringLiteral("Corvane Silent Form"), false);
    const WindowId silentId = silent.waitReady();
    ASSERT_NE(silentId, 0u);
    // A form without the accessibility variable reports accessible false, so the writer finds no
    // field 1.
    EXPECT_FALSE(windows.windowControls(silentId, ControlKind::Field).accessible);
    MainControls main;
    WindowFieldWriter writer(main, windows);
    EXPECT_FALSE(writer.writeField("Corvane Silent Form", 1, "x"));

    ProgramState state;
    OwnWindows own;
    ScriptedDialogs dialogs;
    TextClipboard clipboard;
    FieldFinder finder(main, state, windows, own, dialogs, clipboard);
    finder.show();
    ASSERT_TRUE(waitUntil([&] {
        if (windows.foregroundWindow() != silentId)
            windows.activate(silentId);
        // The finder shows AFF_NO_ACCESS for such a form, keeps its list empty and still shows the
        // title.
        return finder.controls().get("AFF_NO_ACCESS").visible();
    }));
    EXPECT_TRUE(finder.controls().get("List1").items().empty());
    EXPECT_EQ(finder.controls().text("AFF_WIN_MAIN"), "Corvane Silent Form");

    // A form that stops answering: every request ends at its time-out.
    Form frozen(QStringLiteral("Corvane Frozen Form"));
    const WindowId frozenId = frozen.waitReady();
    ASSERT_NE(frozenId, 0u);
    ASSERT_TRUE(waitUntil([&] { return windows.windowControls(frozenId, ControlKind::Field).controls.size() == 3; }));
    // Frozen only after its three fields were seen, so the failures below come from requests
    // timing out rather than from a form the bus never knew.
    frozen.freeze();
    EXPECT_FALSE(windows.windowControls(frozenId, ControlKind::Field).accessible);
    EXPECT_FALSE(writer.writeField("Corvane Frozen Form", 1, "x"));
    EXPECT_FALSE(writer.clickButton("Corvane Frozen Form", 1));
    frozen.resume();
    // Retried because the first requests after SIGCONT may still time out; success shows the
    // writer recovers without a restart.
    EXPECT_TRUE(waitUntil([&] { return writer.writeField("Corvane Frozen Form", 1, "back"); }));
    ASSERT_TRUE(waitUntil([&] { return frozen.poll(), frozen.texts[1] == "back"; }));
}
