// Each configuration panel's OK as a user clicks it right after editing a box of the panel, on a
// busy machine: the press on OK takes the focus from the box (an editable combo then takes its
// typed item and runs its handler: the serial settings reopen the port) while the release of
// the same click already waits. Nothing that handling runs may run the event loop, or the
// release is handled inside the press and OK never sees its click: OK closes the panel and
// saves once, and the port runs with what was typed.
#include "app/ChannelPanels.h"
#include "app/DebuggerPanel.h"
#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/SearchReplacePanel.h"
#include "app/Sections.h"
#include "app/TopBand.h"
#include "channels/SerialPort.h"
#include "pipeline/ProgramState.h"
#include "platform/Colour.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace corvane {
namespace {

class PanelOk : public ::testing::Test {
public:
    PanelOk() {
        sections.attach(window);
        channelPanels.attach(window);
        debugger.attach(window);
        searchReplace.attach(window);
        topBand.attach(window);
        port.install();
        port.INIT_SERIAL_LISTS();
        controls.setText("INP_COMMPORT", "1"); // an open port: each settings change reopens it
        controls.get("FR_MAIN").setVisible(true);
        controls.get("INP_PASS").setBackColor(Colours::UnlockedGreen);
        window.setHeightTwips(8135);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    ~PanelOk() override { settle(); }

    // The event loop's next turns: what handlers posted runs.
    static void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // Types into a box (a line edit, or an editable combo's) as a user does: the box takes the
    // focus, its text is selected and the keys replace it.
    void type(QWidget* box, const QString& text) {
        QWidget* edit = box;
        if (auto* combo = qobject_cast<QComboBox*>(box))
            edit = combo->lineEdit();
        ASSERT_TRUE(edit);
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->selectAll();
        QTest::keyClicks(edit, text);
    }

    // A click whose release is already queued when the press is handled.
    static void clickWithReleaseQueued(QWidget* w) {
        const QPoint centre = w->rect().center();
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(centre),
                                                       QPointF(w->mapToGlobal(centre)), Qt::LeftButton, Qt::NoButton,
                                                       Qt::NoModifier));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, centre);
    }

    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    test::ScriptedDialogs dialogs;
    test::FakeConfigServices config;
    test::RecordingLineReceiver receiver;
    test::FakeSerialDevice comm, commx;
    SerialPort port{controls, state, clock, comm, commx};
    FMain window{controls};
    Sections sections{controls, state, dialogs, &config, SectionsHooks{}};
    ChannelPanels channelPanels{controls};
    DebuggerPanel debugger{controls, state, receiver, nullptr, DebuggerPanelHooks{}};
    SearchReplacePanel searchReplace{controls, state, dialogs, &config};
    TopBand topBand{controls};
};

TEST_F(PanelOk, EachPanelsOkTakesItsClickRightAfterABoxWasEdited) {
    struct Case {
        const char* name;
        const char* button; // opens the panel
        const char* panel;
        int ok;          // B_OK_DIALOG's index
        const char* box; // what is edited, with its index
        int boxIndex;
        const char* typed;
        std::function<void(PanelOk&)> before = {};
        std::function<void(PanelOk&)> after = {};
    };
    const Case cases[] = {
        {"serial speed",
         "B_CFG_SERIAL",
         "FR_CFG_SERIAL",
         0,
         "INP_COM_CFG_LST",
         0,
         "19200",
         {},
         [](PanelOk& t) {
             EXPECT_EQ(t.comm.settings(), "19200,N,8,1");
             EXPECT_TRUE(t.comm.isOpen());
         }},
        {"serial port", "B_CFG_SERIAL", "FR_CFG_SERIAL", 0, "INP_COMMPORT", -1, "2",
         [](PanelOk& t) {
             t.comm.existing = {1, 2};
         },
         [](PanelOk& t) {
             EXPECT_EQ(t.comm.openedPorts.back(), 2);
             EXPECT_TRUE(t.comm.isOpen());
         }},
        {"USB scale weight text", "B_CFG_SERIAL", "FR_CFG_SERIAL", 6, "LST_USB_OUTPUT", -1, "{kg}",
         [](PanelOk& t) { t.controls.setText("INP_COMMPORT", "USBSCALE"); },
         [](PanelOk& t) { t.controls.setText("INP_COMMPORT", "1"); }},
        {"TCP port", "B_CFG_TCPIP", "FR_CFG_TCPIP", 1, "INP_IP_PORT", -1, "2001"},
        {"debugger command", "B_CFG_DEBUGGER", "FR_CFG_DEBUGGER", 2, "INP_TST_CMD", -1, "abc"},
        {"file path", "B_CFG_FILE", "FR_CFG_FILE", 3, "INP_FILE_DIR", -1, "C:\\IN.TXT"},
        {"key delay", "B_CFG_KB", "FR_CFG_KB", 4, "INP_CHAR_DELAY", -1, "0.2"},
        {"search and replace", "B_CFG_DATA_FILTERING", "FR_CFG_FILTERING", 5, nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before(*this);
        settle();
        qobject_cast<QAbstractButton*>(window.widget(c.button))->click();
        settle();
        QWidget* panel = window.widget(c.panel);
        ASSERT_TRUE(panel->isVisible());
        const long nested = yieldsInsideInputEvents();
        if (c.box) {
            type(window.widget(c.box, c.boxIndex), QString::fromLatin1(c.typed));
            EXPECT_EQ(controls.text(c.box, c.boxIndex), c.typed);
        }
        config.calls.clear();
        QWidget* ok = window.widget("B_OK_DIALOG", c.ok);
        ASSERT_TRUE(ok->isVisible());
        clickWithReleaseQueued(ok);
        settle();
        EXPECT_FALSE(panel->isVisible()) << "OK did not take its click";
        EXPECT_EQ(config.calls, std::vector<std::string>{"B_SAVE_Click"});
        EXPECT_EQ(yieldsInsideInputEvents(), nested) << "the event loop ran inside a click or a key";
        if (c.after)
            c.after(*this);
    }
}

} // namespace
} // namespace corvane
