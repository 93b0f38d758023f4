// Every configuration file the program saves is read whole or kept: a file that cannot be read
// (no read permission, a folder or a FIFO at its name), one read only in part (past a bound, or
// with lines the reading does not take) and one of the rule pair whose partner is missing are
// never written over, emptied or removed, by the lock, by "Save cfg" of "All Buttons control"
// or at the end; the read-only mark names each. The program's own parts are wired as it wires
// them: the store, the button set and its editor, the keyboard window and the lock.
//
// Run by the superuser, a file without read permission is read all the same: these rows run
// when the test program runs without the superuser's rights (as ctest runs it, through
// scripts/unprivileged); a folder or a FIFO at the name refuses the superuser too.
#include "app/ConfigLock.h"
#include "app/MainControls.h"
#include "buttons/ButtonRecord.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonSetEditor.h"
#include "config/CfgText.h"
#include "config/ConfigStore.h"
#include "config/ReadOnlyMark.h"
#include "kbwindow/KeyboardLayout.h"
#include "kbwindow/KeyboardWidget.h"
#include "kbwindow/KeyboardWindow.h"
#include "kbwindow/KeyboardWindows.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {
namespace {

const QString kFolder = QStringLiteral("CorvaneProduction.CFG/");

// What is at a path: its kind, and a regular file's bytes.
struct Found {
    enum class Kind { Missing, File, Folder, Fifo, Other } kind = Kind::Missing;
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const Found&) const = default;
};

Found look(const QString& path) {
    Found f;
    struct stat st {};
    const QByteArray local = QFile::encodeName(path);
    if (::lstat(local.constData(), &st) != 0)
        return f;
    f.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
        f.kind = Found::Kind::Folder;
    } else if (S_ISFIFO(st.st_mode)) {
        f.kind = Found::Kind::Fifo;
    } else if (S_ISREG(st.st_mode)) {
        f.kind = Found::Kind::File;
        // A file without read permission is read back by its owner, who may give it again.
        ::chmod(local.constData(), 0600);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            f.bytes = file.readAll().toStdString();
        ::chmod(local.constData(), st.st_mode & 07777);
    } else {
        f.kind = Found::Kind::Other;
    }
    return f;
}

// A whole instance as the program runs it, from its files.
class Instance {
public:
    Instance() {
        QDir(temp.root()).mkpath(kFolder);
        main.setText("AFF_CFG_DIR", "C:\\CorvaneProduction.CFG");
        main.setText("AFF_INSTANCE", "");
        ConfigHooks& h = store.hooks();
        h.buttonEditorControls = [this] { return &buttons.editor(); };
        h.B_SAVE_CFG_Click = [this] { buttons.B_SAVE_CFG_Click(); };
        h.reloadButtons = [this](const std::string& path) { buttons.reloadSetFile(path); };
        // The questionnaire as its window keeps it: the lines read, saved as they are.
        h.loadQuestions = [this](const std::vector<std::string>& lines) { questions = lines; };
        h.B_CFG_SAVE_Click = [this]() -> std::optional<std::string> { return joinCfgLines(questions); };
    }
    ~Instance() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // The start: the configuration, the buttons and the keyboard window's layout are read.
    void start() {
        main.get("B_SAVE").setTag("LOAD");
        store.LOAD_MAIN_CFG();
        buttons.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\Default_Buttons.CFG");
        keys.ensureWindow();
        main.get("B_SAVE").setTag("OK");
    }
    // An edit of every kind of setting, as a user makes them while unlocked.
    void editEverything(int n) {
        const std::string mark = "edit " + std::to_string(n);
        main.get("LST_TOUCHES", 0).addItem("NEW" + std::to_string(n));
        main.get("LST_TOUCHES", 1).addItem("new" + std::to_string(n));
        main.get("LST_REMOVE_CAR").addItem(std::to_string(n));
        main.setText("INP_PREFIX", mark);
        questions.push_back(mark);
        buttons.B_ADD_BUTTON_Click();
        keys.editor().controls().setText("INP_KEYS", mark);
    }
    // The saves a user meets: locking (after unlocking), "Save cfg" of the set editor, the end.
    void lockAfterUnlock() {
        main.setText("INP_PASS", "QANTRO"); // the installation's master word
        lock.typingPaused();                // the words are checked once typing pauses
        // (on the password worker where a stored hash is not known yet)
        EXPECT_TRUE(test::waitUntil([this] { return !lock.checkPending(); }, 120000));
        EXPECT_TRUE(lock.unlocked());
        main.setText("INP_PASS", "");
        EXPECT_FALSE(lock.unlocked());
        waitForButtons();
    }
    void saveCfg() {
        auto* save = buttons.editorView().findChild<QAbstractButton*>(QStringLiteral("B_SAVE_CFG"));
        ASSERT_TRUE(save);
        save->click();
        waitForButtons();
    }
    void end() { keys.saveChangedLayoutAtEnd(); }

    QString path(const std::string& name) const { return temp.root() + "/" + kFolder + QString::fromStdString(name); }
    void write(const std::string& name, const std::string& bytes) {
        temp.write(kFolder + QString::fromStdString(name), bytes);
    }

    TempDrive temp;
    Drive drive = temp.drive();
    MainControls main;
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    DebugLog debug{main, state, clock};
    ConfigStore store{main, state, drive, &debug, &dialogs};
    std::vector<std::string> questions;

private:
    ButtonContext context() {
        ButtonContext c{main, state, clock, drive, dialogs};
        c.config = &store;
        c.debug = &debug;
        return c;
    }
    ConfigLockHooks lockHooks() {
        ConfigLockHooks h;
        h.saveKeyboardLayout = [this] { keys.saveChangedLayoutAtLock(); };
        h.BUTTONS_REFRESH = [this] { buttons.BUTTONS_REFRESH(); };
        h.hideButtonEditor = [this] { buttons.hideEditor(); };
        return h;
    }
    void waitForButtons() {
        EXPECT_TRUE(waitUntil([&] { return !buttons.savePending(); }, 30000));
    }

public:
    ButtonSet buttons{context()};
    KeyboardWindows keys{context(), [](const std::string&) {}};
    ConfigLock lock{main, state, clock, drive, dialogs, &store, lockHooks(), "QANTRO"};
};

// Whether file permissions bind this process (see the top of the file).
bool permissionsHold() {
    TempDrive probe;
    const QString file = probe.sandbox() + QStringLiteral("/unreadable");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.close();
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    return !QFile(file).open(QIODevice::ReadOnly);
}

std::string reference(const char* name) {
    QFile f(QStringLiteral(CONFIG_TEST_DATA "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The files of a shop: the reference configuration, one button, a layout "L" of one key and a
// questionnaire.
void writeShop(Instance& shop) {
    for (const char* name : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"})
        shop.write(name, reference(name));
    ButtonRecord button{};
    button[0] = "000";
    button[1] = "Till";
    button[2] = "{ENTER}";
    button[3] = "1500";
    button[4] = "1500";
    button[5] = "1500";
    button[6] = "1000";
    shop.write("DEFAULT_BUTTONS.CFG", writeButtonRecord(button) + "\r\n");
    shop.write("KB_DEFAULT.CFG", "L\r\n");
    KeyRecord key;
    key.caption = "7";
    key.command = "7";
    shop.write("KB_B_L.CFG", keyRecordText(key, 0x0000FFFF));
    shop.write("KB_G_L.CFG", windowRecordText(WindowRecord{}));
    std::string questions;
    for (int i = 0; i < 85; ++i)
        questions += (i == 10 ? "Lot number?" : "") + std::string("\r\n");
    shop.write("TELNET_QUESTIONS.CFG", questions);
}

TEST(FilesNotReadWhole, AreNeverSavedOverByTheLockSaveCfgOrTheEndAndTheMarkNamesThem) {
    const bool permissions = permissionsHold();
    enum class State { NoPermission, Folder, Fifo, Cut, PartnerMissing };
    struct Case {
        const char* file;
        State state;
        std::string cut = {};          // the file's bytes for State::Cut
        const char* missing = nullptr; // for State::PartnerMissing: the file removed
        std::string why = {};          // for both: what the mark says after the file's name
    };
    std::string pastLineBound;
    pastLineBound.reserve(2 * (kMaxCfgFileLines + 1));
    for (size_t i = 0; i <= kMaxCfgFileLines; ++i)
        pastLineBound += "\r\n";
    const std::string pastByteBound = "000\xFB"
                                      "Till\r\n" +
                                      std::string(static_cast<size_t>(kMaxCfgFileBytes), 'x') + "\r\n";
    const std::string general = reference("GENERAL.CFG");
    const std::vector<Case> cases = {
        {"DEFAULT_BUTTONS.CFG", State::NoPermission},
        {"DEFAULT_BUTTONS.CFG", State::Folder},
        {"DEFAULT_BUTTONS.CFG", State::Fifo},
        {"DEFAULT_BUTTONS.CFG", State::Cut, pastByteBound, nullptr, "larger than 64 MiB"},
        {"TOUCHE_INP.CFG", State::NoPermission},
        {"TOUCHE_INP.CFG", State::Folder},
        {"TOUCHE_INP.CFG", State::Fifo},
        {"TOUCHE_INP.CFG", State::Cut, "A\r\n" + std::string(10, '\n') + "B\r\n", nullptr,
         "rules after ten empty lines in a row are not read"},
        {"TOUCHE_INP.CFG", State::PartnerMissing, {}, "TOUCHE_OUT.CFG", "TOUCHE_OUT.CFG is missing"},
        {"TOUCHE_OUT.CFG", State::NoPermission},
        {"TOUCHE_OUT.CFG", State::Folder},
        {"TOUCHE_OUT.CFG", State::Fifo},
        {"TOUCHE_OUT.CFG", State::Cut, reference("TOUCHE_OUT.CFG") + "past the search lines\r\n", nullptr,
         "lines past the last search line are not read"},
        {"TOUCHE_OUT.CFG", State::PartnerMissing, {}, "TOUCHE_INP.CFG", "TOUCHE_INP.CFG is missing"},
        {"TOUCHE_REM.CFG", State::NoPermission},
        {"TOUCHE_REM.CFG", State::Folder},
        {"TOUCHE_REM.CFG", State::Fifo},
        {"TOUCHE_REM.CFG", State::Cut, "3\r\n13\r\n" + std::string(10, '\n') + "10\r\n", nullptr,
         "lines after ten empty lines in a row are not read"},
        {"GENERAL.CFG", State::NoPermission},
        {"GENERAL.CFG", State::Folder},
        {"GENERAL.CFG", State::Fifo},
        {"GENERAL.CFG", State::Cut, general + "a line past the settings\r\n", nullptr,
         "lines past its 47 settings are not read"},
        {"TELNET_QUESTIONS.CFG", State::NoPermission},
        {"TELNET_QUESTIONS.CFG", State::Folder},
        {"TELNET_QUESTIONS.CFG", State::Fifo},
        {"KB_B_L.CFG", State::NoPermission},
        {"KB_B_L.CFG", State::Folder},
        {"KB_B_L.CFG", State::Fifo},
        {"KB_G_L.CFG", State::Cut, pastLineBound, nullptr, "larger than 1000000 lines"},
    };
    const char* stateNames[] = {"no read permission", "a folder", "a FIFO", "read in part", "its partner missing"};
    for (const Case& c : cases) {
        const std::string row = std::string(c.file) + ", " + stateNames[static_cast<int>(c.state)];
        SCOPED_TRACE(row);
        if (c.state == State::NoPermission && !permissions)
            continue; // the superuser reads every file
        Instance shop;
        writeShop(shop);
        const QString at = shop.path(c.file);
        switch (c.state) {
        case State::NoPermission:
            ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0), 0);
            break;
        case State::Folder:
            QFile::remove(at);
            ASSERT_TRUE(QDir().mkpath(at + QStringLiteral("/inside")));
            break;
        case State::Fifo:
            QFile::remove(at);
            ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
            break;
        case State::Cut:
            shop.write(c.file, c.cut);
            break;
        case State::PartnerMissing:
            ASSERT_TRUE(QFile::remove(shop.path(c.missing)));
            break;
        }
        // What the mark says, after the file's name.
        const std::string reason = c.state == State::NoPermission ? "it cannot be read ("
                                   : c.state == State::Folder     ? "a folder stands at its name"
                                   : c.state == State::Fifo       ? "a FIFO stands at its name"
                                                                  : c.why;
        const Found before = look(at);
        shop.start();
        auto checkKept = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(look(at) == before) << "the file changed";
            if (c.missing) {
                EXPECT_EQ(look(shop.path(c.missing)).kind, Found::Kind::Missing);
            }
            const std::optional<std::string> why = ReadOnlyMark::reason(shop.main, ReadOnlyMark::keptFile(c.file));
            ASSERT_TRUE(why.has_value()) << "no mark names " << c.file;
            EXPECT_EQ(why->rfind(std::string(c.file) + " not saved: " + reason, 0), 0u) << *why;
            EXPECT_TRUE(shop.main.get("PIC_READONLY").visible());
        };
        checkKept("at the start");
        shop.editEverything(1);
        shop.lockAfterUnlock();
        checkKept("after the lock");
        // The other files are saved as usual.
        if (std::string(c.file) != "GENERAL.CFG") {
            EXPECT_EQ(splitCfgLines(look(shop.path("GENERAL.CFG")).bytes).at(3), "edit 1");
        }
        shop.editEverything(2);
        shop.saveCfg();
        checkKept("after Save cfg");
        shop.editEverything(3);
        shop.end();
        checkKept("at the end");
    }
}

} // namespace
} // namespace corvane::test
