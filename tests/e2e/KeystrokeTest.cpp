// The keystroke engine and the key sender type into a real window through XTest, on a US
// layout and on a French one (with the engine's AZERTY option), under the X harness.
#include "keys/KeystrokeOutput.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/ControlSet.h"
#include "platform/X11KeySynth.h"
#include "tests/support/TargetProcess.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTarget = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");

void setLayout(const QString& layout) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {layout}), 0) << layout.toStdString();
}

class Keystrokes : public testing::Test {
protected:
    Keystrokes() {
        main.add("SW_KB_TYPE", Control::Kind::OptionButton, 0).setValue(Control::True);
        main.add("SW_KB_TYPE", Control::Kind::OptionButton, 1);
        main.add("INP_CHAR_DELAY", Control::Kind::TextBox).setText("0");
        main.add("INP_CAR_EXP", Control::Kind::TextBox);
        main.add("SW_UPPER", Control::Kind::CheckBox);
        main.add("SW_API_KB", Control::Kind::CheckBox).setValue(1);
    }
    ~Keystrokes() override { setLayout("us"); }

    // Starts the target (after the layout is set) and types the text through the engine.
    std::string typeThroughEngine(std::string text, const QString& expected) {
        TargetProcess target(kTarget);
        EXPECT_NE(target.waitReady(), 0u);
        X11KeySynth synth;
        EXPECT_TRUE(synth.connected());
        KeystrokeOutput output(synth, main, clock);
        const int numBefore = synth.GetKeyState(144) & 1;
        const int capsBefore = synth.GetKeyState(20) & 1;
        output.API_SEND_KEYS(text);
        const QString got = target.waitForText(expected);
        EXPECT_EQ(synth.GetKeyState(144) & 1, numBefore);
        EXPECT_EQ(synth.GetKeyState(20) & 1, capsBefore);
        return got.toStdString();
    }

    ControlSet main;
    SystemClock clock;
};

TEST_F(Keystrokes, MixedLineArrivesIntactOnUsLayout) {
    setLayout("us");
    EXPECT_EQ(X11KeySynth().activeLayout(), "us");
    const QString expected = QString::fromUtf8(
        "Hello World 123\tx,y.z-5*2/1=;[]<>:?!@#$%^&*() \"'_`|\\ \xC3\xA9\xE2\x82\xAC\xC3\xBC\xC3\xBB\xC3\xBF\nDone");
    EXPECT_EQ(typeThroughEngine("Hello World 123{TAB}x,y.z-5*2/1=;[]<>:?!@#${PERCENT}{ACCENTC}&*() \"'_`|\\ "
                                "\xE9\x80\xFC\xFB\xFF{ENTER}Done",
                                expected),
              expected.toStdString());
}

TEST_F(Keystrokes, DigitsArriveAsDigitsOnFrenchLayoutWithTheAzertyOption) {
    setLayout("fr");
    main.setValue("SW_KB_TYPE", Control::True, 1);
    EXPECT_EQ(X11KeySynth().activeLayout(), "fr");
    const QString expected =
        QString::fromUtf8("Azerty QWM 1234567890, 2.5-1 \xC3\xA9\xE2\x82\xAC\xC3\xBC: \"'_|\\\tok\n");
    EXPECT_EQ(typeThroughEngine("Azerty QWM 1234567890, 2.5-1 \xE9\x80\xFC: \"'_|\\{TAB}ok{ENTER}", expected),
              expected.toStdString());
}

TEST_F(Keystrokes, KeySenderTypesTheBraceNotation) {
    setLayout("us");
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    EXPECT_FALSE(output.sendKeys("ab{NOSUCHKEY}", true));
    EXPECT_FALSE(output.sendKeys("+hello(a\xE9", true)); // unclosed group
    EXPECT_TRUE(output.sendKeys("+hello{TAB 2}x{+}{{}{}}~+(ab)\xE9{BS}", true));
    const QString expected = QStringLiteral("Hello\t\tx+{}\nAB");
    EXPECT_EQ(target.waitForText(expected).toStdString(), expected.toStdString());
}

// Last: every borrowed keycode rebound makes the window manager grab its keys again, which
// keeps it busy for a while afterwards.
// The back end keeps the keymap between calls until X reports a change: a layout switched
// between two calls of one engine is typed in the new layout.
TEST_F(Keystrokes, OneEngineFollowsALayoutChangeBetweenCalls) {
    setLayout("us");
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    std::string first = "qaz";
    output.API_SEND_KEYS(first);
    ASSERT_EQ(target.waitForText(QStringLiteral("qaz")).toStdString(), "qaz");
    setLayout("fr");
    std::string second = "qaz";
    output.API_SEND_KEYS(second);
    EXPECT_EQ(target.waitForText(QStringLiteral("qazqaz")).toStdString(), "qazqaz");
}

TEST_F(Keystrokes, MoreDistinctCharactersThanSpareKeycodesArriveIntact) {
    setLayout("us");
    std::string text;
    for (int c = 0xC0; c <= 0xFF; ++c)
        text += static_cast<char>(c);
    const QString expected = ansiToQString(text);
    EXPECT_EQ(typeThroughEngine(text, expected), expected.toStdString());
}

} // namespace
