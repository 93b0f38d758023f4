/*
 * Tests F_LOG_DECODER. Its static decode turns scrambled log lines back into text and ends every
 * line with CR LF. The window tests put text into INP_TXT and press buttons. Restoring a
 * configuration goes through a Lock: its unlocked check and its password worker, which answers
 * later, decide whether the ConfigMaintenance store gets the dump. ScriptedDialogs supplies the
 * answers and records each prompt and message.
 */
#include "tools/LogDecoder.h"

#include "pipeline/LineScrambler.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTimer>

namespace corvane {
namespace {

using test::ScriptedDialogs;

// A USB log line as the program writes it: date, time and record, scrambled.
std::string logLine(const std::string& record) {
    // A fixed date and time is prepended, and the whole line is scrambled with CRYPT_TXT and
    // kScramble; decode should give back the plain text.
    return CRYPT_TXT("05-03-2024 14:07:09 " + record, kScramble);
}

TEST(LogDecoder, DecodesScrambledLinesAndKeepsPlainOnes) {
    const std::string a = logLine("ST,GS,+0001.25kg");
    const std::string b = logLine("Device opened");
    struct Case {
        const char* name;
        std::string input, output;
    };
    // Every line of the result ends in CR LF, including the last one and empty ones. So empty
    // input gives "\r\n", and a trailing LF adds an empty line. A lone LF and a lone CR each end a
    // line.
    const Case cases[] = {
        {"empty box", "", "\r\n"},
        {"CR LF lines", a + "\r\n" + b,
         "05-03-2024 14:07:09 ST,GS,+0001.25kg\r\n05-03-2024 14:07:09 Device opened\r\n"},
        {"pasted with LF only", a + "\n" + b + "\n",
         "05-03-2024 14:07:09 ST,GS,+0001.25kg\r\n05-03-2024 14:07:09 Device opened\r\n\r\n"},
        {"CR alone", a + "\r" + b, "05-03-2024 14:07:09 ST,GS,+0001.25kg\r\n05-03-2024 14:07:09 Device opened\r\n"},
        {"two line ends in a row", a + "\r\n\r\n" + b,
         "05-03-2024 14:07:09 ST,GS,+0001.25kg\r\n\r\n05-03-2024 14:07:09 Device opened\r\n"},
        {"a blank keeps the line", a + " \r\nplain text", a + " \r\nplain text\r\n"},
        {"not scrambled: garbled, no error", "ZZ4", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A line holding a blank is kept as typed. A line without one is descrambled, and "ZZ4"
        // comes back empty rather than as an error.
        EXPECT_EQ(F_LOG_DECODER::decode(c.input), c.output);
    }
}

// The log file the USB reader writes, read back and decoded twice in the window.
TEST(LogDecoder, WindowDecodesARealLogFileAndASecondPressKeepsTheText) {
    test::TempDrive drive;
    const QString path = drive.root() + QStringLiteral("/CorvaneP_USB_LOG.TXT");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const char* record : {"USB scale found", "ST,GS, 12.500kg", "\xE9t\xE9 \x01\x7F"})
            f.write(QByteArray::fromStdString(logLine(record) + "\r\n"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ScriptedDialogs dialogs;
    // No store and an empty lock are given, since decoding needs neither.
    F_LOG_DECODER w(dialogs, nullptr, {});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Form1"));
    w.controls().setText("INP_TXT", bytes.toStdString());
    qobject_cast<QPushButton*>(w.widget("B_DECODE"))->click();
    const std::string decoded = "05-03-2024 14:07:09 USB scale found\r\n"
                                "05-03-2024 14:07:09 ST,GS, 12.500kg\r\n"
                                "05-03-2024 14:07:09 \xE9t\xE9 \x01\x7F\r\n"
                                "\r\n";
    EXPECT_EQ(w.controls().text("INP_TXT"), decoded);
    // The result is written to both INP_TXT and INP_TXT2.
    EXPECT_EQ(w.controls().text("INP_TXT2"), decoded);
    w.B_DECODE_Click();
    // Decoding again keeps each line, since each now holds a blank. The text ends in CR LF CR LF,
    // which splits into one more empty line, so one more CR LF is added.
    EXPECT_EQ(w.controls().text("INP_TXT"), decoded + "\r\n");
}

// Counts dumps and records the text of each restore, so a test can see whether the restore ran and
// with what.
class RecordingMaintenance : public ConfigMaintenance {
public:
    std::vector<std::string> restored;
    int dumps = 0;
    void B_SAVE_DEBUG_Click() override { ++dumps; }
    void restoreDebugDump(const std::string& dump) override { restored.push_back(dump); }
};

TEST(LogDecoder, RestoreNeedsTheConfigurationUnlockedOrItsPassword) {
    struct Case {
        const char* name;
        bool unlocked;
        std::vector<std::string> answers;
        size_t restores;
        std::vector<std::string> dialogs;
    };
    const Case cases[] = {
        {"unlocked", true, {}, 1, {}},
        {"locked, right password", false, {"secret"}, 1, {"input"}},
        {"locked, wrong password", false, {"guess"}, 0, {"input", "msg"}},
        {"locked, cancelled", false, {}, 0, {"input", "msg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        for (const auto& a : c.answers)
            dialogs.setNextText(a);
        RecordingMaintenance store;
        // The answer comes later, from the event loop, as the lock's worker gives it.
        F_LOG_DECODER::Lock lock{[&] { return c.unlocked; },
                                 [](const std::string& t, std::function<void(bool)> done) {
                                     // The zero-delay timer makes the check finish in a later
                                     // event loop pass, so the test waits on checking() instead of
                                     // reading results right after the click.
                                     QTimer::singleShot(0, [t, done] { done(t == "secret"); });
                                 }};
        F_LOG_DECODER w(dialogs, &store, lock);
        w.controls().setText("INP_TXT", "dump text");
        qobject_cast<QPushButton*>(w.widget("B_RESTORE_CFG"))->click();
        ASSERT_TRUE(test::waitUntil([&] { return !w.checking(); }, 10000));
        EXPECT_EQ(store.restored.size(), c.restores);
        if (c.restores) {
            EXPECT_EQ(store.restored[0], "dump text");
        }
        std::vector<std::string> kinds;
        for (const auto& call : dialogs.calls())
            kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.dialogs);
        if (!dialogs.calls().empty()) {
            // The password prompt hides what is typed.
            EXPECT_TRUE(dialogs.calls()[0].masked);
        }
    }
}

TEST(LogDecoder, WithoutTheStoreRoutineTheRestoreSaysSo) {
    ScriptedDialogs dialogs;
    // The check passes, but with no store the restore only shows kNoRestore, with no prompt.
    F_LOG_DECODER w(dialogs, nullptr, {[] { return true; }, {}});
    w.B_RESTORE_CFG_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, F_LOG_DECODER::kNoRestore);
}

} // namespace
} // namespace corvane
