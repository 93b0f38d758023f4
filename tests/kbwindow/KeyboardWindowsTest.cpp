// Turning the keyboard window on and off from the main window (offscreen): created and loaded
// with the default layout, shown with its editor in configuration mode, destroyed with every
// unsaved edit; the command language's layout load creates it; the lock switches its mode.
#include "kbwindow/KeyboardWindows.h"
#include "kbwindow/KeyEditorWindow.h"
#include "kbwindow/KeyboardLayout.h"
#include "kbwindow/KeyboardWidget.h"
#include "pipeline/DebugLog.h"
#include "tests/kbwindow/KeyboardFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTabWidget>
#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

class KeyboardWindowsTest : public KeyboardFixture {
protected:
    KeyboardWindowsTest() {
        main.get("SW_KB_PAGE").setHandler([this] { windows_.SW_KB_PAGE_Click(); });
        main.setValue("SW_ENABLE_VKB", 1);
    }
    void switchOn(bool on) { main.setValue("SW_KB_PAGE", on ? 1 : 0); }
    DebugLog debug{main, state, clock};
    bool debugWired = (context.debug = &debug, true);
    KeyboardWindows windows_{context, [this](const std::string& s) { sections.push_back(s); }};
};

TEST_F(KeyboardWindowsTest, SwitchingOnLoadsTheDefaultLayoutAndShowsTheWindow) {
    lock();
    writeFile("KB_DEFAULT.CFG", "Shop\r\n");
    window.B_LOAD_CFG("Shop");
    makeKeys(3);
    window.SAVE_KB_CFG("Shop");
    switchOn(true);
    ASSERT_NE(windows_.window(), nullptr);
    EXPECT_TRUE(windows_.widget()->isVisible());
    EXPECT_EQ(windows_.widget()->windowTitle(), QStringLiteral("Shop"));
    EXPECT_EQ(windows_.B_TOUCH_Count(), 3);
    EXPECT_EQ(windows_.window()->controls().value("SW_CFG"), 0); // locked: use mode
    EXPECT_FALSE(windows_.editor().shown());
    EXPECT_TRUE(main.get("B_KB_PAGE").visible());
}

TEST_F(KeyboardWindowsTest, UnlockedTheEditorComesUpWithTheWindow) {
    unlock();
    switchOn(true);
    ASSERT_NE(windows_.window(), nullptr);
    EXPECT_EQ(windows_.window()->controls().value("SW_CFG"), 1);
    EXPECT_TRUE(windows_.editor().shown());
    EXPECT_TRUE(windows_.editorWindow()->isVisible());
}

// A click on a key (or on its number tag) in configuration mode selects it for editing: the
// editor shows the key's own tab, whichever tab it showed before. A click in use mode changes no
// tab.
TEST_F(KeyboardWindowsTest, AClickOnAKeyShowsTheKeysTabOfTheEditor) {
    unlock();
    switchOn(true);
    ASSERT_NE(windows_.window(), nullptr);
    auto* tabs = windows_.editorWindow()->findChild<QTabWidget*>(QStringLiteral("SWTAB_CFG"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->tabText(0), QStringLiteral("Virtual Keyboard Buttons Editor"));
    tabs->setCurrentIndex(1); // "General Configuration", as the editor opens
    windows_.window()->B_TOUCH_Click(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(1);
    windows_.window()->AFF_B_NO_Click(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    lock();
    windows_.window()->controls().setValue("SW_CFG", 0);
    tabs->setCurrentIndex(1);
    windows_.window()->AFF_B_NO_Click(0);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

// Closing never loses a key edit: "in a window" unticked saves a layout changed in the key
// editor first (as the lock does), so ticked again the window shows the key, and its file holds
// it. A layout not changed is not written.
TEST_F(KeyboardWindowsTest, SwitchingOffSavesTheChangedLayoutAndOnShowsItAgain) {
    unlock();
    writeFile("KB_DEFAULT.CFG", "Shop\r\n");
    switchOn(true);
    ASSERT_EQ(windows_.window()->controls().text("AFF_CFG_NAME"), "Shop");
    windows_.actions().B_ADD_Click();
    windows_.window()->controls().setText("AFF_BIND", "1");
    windows_.editor().controls().setText("INP_KEYS", "kept by closing");
    ASSERT_EQ(windows_.B_TOUCH_Count(), 2);
    const QString keys = temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(keysFileName("Shop"));
    EXPECT_FALSE(QFile::exists(keys));
    switchOn(false);
    EXPECT_EQ(windows_.window(), nullptr);
    EXPECT_FALSE(main.get("B_KB_PAGE").visible());
    EXPECT_NE(readFile(keysFileName("Shop")).find("kept by closing"), std::string::npos);
    EXPECT_FALSE(main.get("PIC_READONLY").visible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    switchOn(true);
    ASSERT_EQ(windows_.B_TOUCH_Count(), 2);
    EXPECT_EQ(windows_.B_TOUCH(1)->tag(), "kept by closing");
    // Unchanged: closing writes nothing.
    const QDateTime written = QFileInfo(keys).lastModified();
    ASSERT_TRUE(QFile::remove(keys));
    switchOn(false);
    EXPECT_FALSE(QFile::exists(keys)) << QString::number(written.toMSecsSinceEpoch()).toStdString();
}

// The "Enable" of the section closes the window too, with the same save; a save that fails then
// shows the read-only mark, naming the file, and no box.
TEST_F(KeyboardWindowsTest, ClosedByEnableTheLayoutIsSavedAndAFailureShowsTheMark) {
    unlock();
    writeFile("KB_DEFAULT.CFG", "Shop\r\n");
    main.get("SW_ENABLE_VKB").setHandler([this] {
        if (main.value("SW_ENABLE_VKB") == 0)
            main.setValue("SW_KB_PAGE", 0); // the section refresh of a disabled section
    });
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "saved");
        main.setValue("SW_ENABLE_VKB", 1);
        switchOn(true);
        // The key added before the first closing is back.
        EXPECT_EQ(windows_.B_TOUCH_Count(), fails ? 2 : 1);
        windows_.actions().B_ADD_Click();
        const QString blocker = temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(keysFileName("Shop"));
        if (fails) {
            ASSERT_TRUE(QFile::remove(blocker));
            ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));
        }
        main.setValue("SW_ENABLE_VKB", 0);
        EXPECT_EQ(windows_.window(), nullptr);
        EXPECT_EQ(main.value("SW_KB_PAGE"), 0);
        EXPECT_TRUE(dialogs.calls().empty());
        EXPECT_EQ(main.get("PIC_READONLY").visible(), fails);
        if (fails) {
            EXPECT_EQ(
                main.get("PIC_READONLY").toolTip().rfind("Configuration not saved: " + keysFileName("Shop") + ": ", 0),
                0u)
                << main.get("PIC_READONLY").toolTip();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(KeyboardWindowsTest, WithoutEnableTheBoxStaysUnchecked) {
    main.setValue("SW_ENABLE_VKB", 0);
    switchOn(true);
    EXPECT_EQ(main.value("SW_KB_PAGE"), 0);
    EXPECT_EQ(windows_.window(), nullptr);
}

TEST_F(KeyboardWindowsTest, TheCommandLanguagesLoadCreatesTheWindowAndTheLockSwitchesItsMode) {
    lock();
    window.SAVE_KB_CFG("Shop");
    windows_.B_LOAD_CFG("Shop");
    ASSERT_NE(windows_.window(), nullptr);
    EXPECT_EQ(windows_.window()->controls().text("AFF_CFG_NAME"), "Shop");
    EXPECT_TRUE(windows_.widget()->isVisible());
    windows_.setConfigMode(1);
    EXPECT_EQ(windows_.window()->controls().value("SW_CFG"), 1);
    windows_.setConfigMode(0);
    EXPECT_EQ(windows_.window()->controls().value("SW_CFG"), 0);
}

TEST_F(KeyboardWindowsTest, TheCfgSwitchOpensInConfigurationModeWhileLocked) {
    lock();
    windows_.setCommandLineConfigMode(true);
    switchOn(true);
    EXPECT_EQ(windows_.window()->controls().value("SW_CFG"), 1);
}

TEST_F(KeyboardWindowsTest, PasteTakesThePictureOnTheApplicationsClipboard) {
    unlock();
    switchOn(true);
    ASSERT_NE(windows_.window(), nullptr);
    QImage picture(9, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QApplication::clipboard()->setImage(picture);
    windows_.actions().B_MPIC_PASTE_Click();
    EXPECT_EQ(windows_.window()->picture().size(), QSize(9, 4));
    QApplication::clipboard()->setText("only text");
    windows_.actions().B_MPIC_PASTE_Click();
    EXPECT_TRUE(windows_.window()->picture().isNull());
}

// The saves no person asked for (the lock's, a rule's, the end's) tell a failure without a box:
// the read-only mark, its tooltip naming the file and why, and a debugger line; the end's also
// on stderr. Once the layout can be written, the end keeps the keys.
TEST_F(KeyboardWindowsTest, LayoutSavesNoPersonAskedForAreToldWithoutABox) {
    unlock();
    writeFile("KB_DEFAULT.CFG", "Shop\r\n");
    switchOn(true);
    KeyboardWindow& w = *windows_.window();
    ASSERT_EQ(w.controls().text("AFF_CFG_NAME"), "Shop");
    windows_.actions().B_ADD_Click();
    ASSERT_EQ(windows_.B_TOUCH_Count(), 2);
    const QString blocker = temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(keysFileName("Shop"));
    ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));
    Control& mark = main.get("PIC_READONLY");
    const std::string told = "Configuration not saved: " + keysFileName("Shop") + ": ";
    struct Case {
        const char* what;
        std::function<void()> save;
    } cases[] = {
        {"lock", [this] { windows_.saveChangedLayoutAtLock(); }},
        {"rule", [this] { windows_.B_SAVENOW_CFG_Click(); }},
        {"end", [this] { windows_.saveChangedLayoutAtEnd(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark.setVisible(false);
        main.get("LST_DEBUG").clear();
        testing::internal::CaptureStderr();
        c.save();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dialogs.calls().empty());
        EXPECT_TRUE(mark.visible());
        EXPECT_EQ(mark.toolTip().rfind(told, 0), 0u) << mark.toolTip();
        ASSERT_FALSE(main.get("LST_DEBUG").items().empty());
        EXPECT_NE(main.get("LST_DEBUG").items().back().find(keysFileName("Shop")), std::string::npos);
        EXPECT_EQ(err.find(keysFileName("Shop")) != std::string::npos, std::string(c.what) == "end") << err;
        EXPECT_TRUE(w.layoutChanged());
    }
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    windows_.saveChangedLayoutAtEnd();
    EXPECT_FALSE(w.layoutChanged());
    w.B_LOAD_CFG("Shop");
    EXPECT_EQ(windows_.B_TOUCH_Count(), 2);
}

} // namespace
