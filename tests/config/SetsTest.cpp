// Configuration sets: the listing and target names, the combo, and the switch with its reload
// and save.
#include "tests/config/ConfigFixture.h"

#include "config/ConfigSets.h"

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {
namespace {

TEST(SetNames, KeyAndTargetOfASetFile) {
    struct Case {
        const char* file;
        const char* key;
        const char* target; // "" = refused
    };
    const Case cases[] = {
        {"CFGB_shop_GENERAL.CFG", "SHOP", "GENERAL.CFG"},
        {"CFGB_SHOP_TOUCHE_INP.CFG", "SHOP", "TOUCHE_INP.CFG"},
        {"CFGB_SHOP_1_GENERAL.CFG", "SHOP", "1_GENERAL.CFG"},
        {"CFGB_A_CFGB_A_X.TXT", "A", "X.TXT"},
        {"cfgb_a_kb_b_main.cfg", "A", "KB_B_MAIN.CFG"},
        {"CFGB_A_CFGLISTBOX.TXT", "A", "CFGLISTBOX.TXT"},
        {"CFGB_A_..", "A", ""},
        {"CFGB_A_.", "A", ""},
        {"CFGB_A_", "A", ""},
        {"CFGB_A_D:X.CFG", "A", ""},
        {"CFGB_A_..\\..\\X.CFG", "A", ""},
        {"CFGB_A_X\tY.CFG", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ConfigSets::keyOf(c.file), c.key);
        EXPECT_EQ(ConfigSets::targetOf(c.file, ConfigSets::keyOf(c.file)), c.target);
    }
}

class Sets : public ConfigFixture {
protected:
    Sets() {
        // The section refresh of a disabled virtual keyboard removes the buttons.
        main.get("SW_ENABLE_VKB").setHandler([this] { record("SW_ENABLE_VKB_Click"); });
        sets.hooks().focusDiagram = [this] { record("focus FR_MAIN"); };
    }
    Control& combo() { return main.get("LST_MULTI_CFG"); }
    // Chooses the item whose key is given, as a click in the opened list does.
    void choose(const std::string& key) {
        combo().fire(Control::Event::DropDown);
        for (int i = 0; i < combo().listCount(); ++i)
            if (STR_FIELD(combo().item(i), "\xFE", 2) == key)
                combo().userSetListIndex(i, 0);
    }
    ConfigSets sets{main, drive, store, &debug, &dialogs};
};

TEST_F(Sets, ComboHiddenWithoutSetFilesAndShownWithThem) {
    sets.SHOW_MULTI_CFG();
    EXPECT_FALSE(combo().visible());
    writeCfg("CFGB_SHOP_GENERAL.CFG", "x\r\n");
    writeCfg("CFGLISTBOX.TXT", "  Shop floor  \r\nsecond\r\n");
    sets.SHOW_MULTI_CFG();
    EXPECT_TRUE(combo().visible());
    EXPECT_EQ(combo().text(), "Shop floor");
    // Once shown, the combo's text follows the user, not the file.
    writeCfg("CFGLISTBOX.TXT", "Other\r\n");
    sets.SHOW_MULTI_CFG();
    EXPECT_EQ(combo().text(), "Shop floor");
    QFile::remove(cfgPath("CFGB_SHOP_GENERAL.CFG"));
    sets.SHOW_MULTI_CFG();
    EXPECT_FALSE(combo().visible());
}

TEST_F(Sets, ListHoldsOneSortedItemPerKey) {
    writeCfg("CFGB_shop_GENERAL.CFG", "x\r\n");
    writeCfg("CFGB_SHOP_TOUCHE_INP.CFG", "x\r\n");
    writeCfg("CFGB_SHOP_CFGLISTBOX.TXT", "Shop floor\r\n");
    writeCfg("CFGB_AB_GENERAL.CFG", "x\r\n");
    writeCfg("CFGB_A_GENERAL.CFG", "x\r\n");
    writeCfg("CFGB_Z_CFGLISTBOX.TXT", ""); // an empty description: listed under its key
    combo().setText("typed");
    combo().fire(Control::Event::DropDown);
    EXPECT_EQ(combo().text(), "");
    const std::string blanks(100, ' ');
    EXPECT_EQ(combo().items(), (std::vector<std::string>{"A" + blanks +
                                                             "\xFE"
                                                             "A",
                                                         "AB" + blanks +
                                                             "\xFE"
                                                             "AB",
                                                         "Shop floor" + blanks +
                                                             "\xFE"
                                                             "SHOP",
                                                         "Z" + blanks +
                                                             "\xFE"
                                                             "Z"}));
    EXPECT_TRUE(calls.empty()); // rebuilding the list switches nothing
}

TEST_F(Sets, SwitchCopiesTheSetReloadsAndSaves) {
    copyReference();
    store.LOAD_MAIN_CFG();
    allowSave();
    store.B_SAVE_Click();
    calls.clear();
    // The set holds another prefix and one rule; PASSWORD.TAG of a set is never copied.
    std::vector<std::string> general = splitCfgLines(referenceFile("GENERAL.CFG"));
    general[3] = "SET PREFIX";
    writeCfg("CFGB_shop_GENERAL.CFG", joinCfgLines(general));
    writeCfg("CFGB_SHOP_TOUCHE_INP.CFG", "from set\r\n");
    writeCfg("CFGB_SHOP_TOUCHE_OUT.CFG", "FROM SET\r\n");
    writeCfg("CFGB_SHOP_PASSWORD.TAG", "forged\r\n");
    writeCfg("CFGB_SHOP_CFGLISTBOX.TXT", "Shop floor\r\n");
    writeCfg("CFGB_SHOPX_TOUCHE_INP.CFG", "other set\r\n");
    writeCfg("PASSWORD.TAG", "01-01-2024 10:00:00\r\n");
    // The files' times must differ from the remembered ones, as a later copy's do.
    state.CFG_FILE_TIMES = {};

    choose("SHOP");

    EXPECT_EQ(combo().text(), "Shop floor");
    EXPECT_EQ(main.text("INP_PREFIX"), "SET PREFIX");
    EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), std::vector<std::string>{"from set"});
    EXPECT_EQ(main.get("LST_TOUCHES", 1).items(), std::vector<std::string>{"FROM SET"});
    EXPECT_EQ(readCfg("PASSWORD.TAG"), "01-01-2024 10:00:00\r\n");
    EXPECT_EQ(readCfg("CFGLISTBOX.TXT"), "Shop floor\r\n");
    EXPECT_EQ(store.watcherInterval(), ConfigStore::kWatchIntervalMs);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "SW_ENABLE_VKB_Click");
    // Reload (buttons unloaded and loaded again), focus, then the save.
    const auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(at("reloadButtons C:\\CorvaneProduction.CFG\\Default_Buttons.CFG [LOAD]"), at("focus FR_MAIN"));
    EXPECT_LT(at("focus FR_MAIN"), at("B_SAVE_CFG_Click"));
    EXPECT_EQ(calls.back(), "B_SAVE_CFG_Click");
    // The save stored the loaded set (the set's own file is unchanged).
    EXPECT_EQ(splitCfgLines(readCfg("GENERAL.CFG"))[3], "SET PREFIX");
    EXPECT_EQ(readCfg("CFGB_SHOPX_TOUCHE_INP.CFG"), "other set\r\n");
    EXPECT_FALSE(QFileInfo::exists(cfgPath(FileSetCommit::kMarkerName)));
}

TEST_F(Sets, SetWithoutDescriptionIsRecordedByItsKey) {
    writeCfg("CFGLISTBOX.TXT", "Previous set\r\n");
    writeCfg("CFGB_A_INIT_SERIAL.TXT", "hello\r\n");
    allowSave();
    choose("A");
    EXPECT_EQ(readCfg("CFGLISTBOX.TXT"), "A\r\n");
    EXPECT_EQ(readCfg("INIT_SERIAL.TXT"), "hello\r\n");
    EXPECT_EQ(combo().text(), "A");
    // No watched file came with the set: no reload, and the virtual keyboard section stays off.
    EXPECT_EQ(main.value("SW_ENABLE_VKB"), 0);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("reloadButtons"); }),
        0);
}

TEST_F(Sets, RefusedNamesAreLoggedAndCopyNothing) {
    writeCfg("CFGB_A_..", "x");
    writeCfg("CFGB_A_X\x01.CFG", "x");
    writeCfg("CFGB_A_GOOD.CFG", "good\r\n");
    choose("A");
    EXPECT_EQ(readCfg("GOOD.CFG"), "good\r\n");
    const std::vector<std::string> entries = [&] {
        std::vector<std::string> v;
        for (const QString& e : QDir(cfgPath("")).entryList(QDir::Files))
            v.push_back(e.toStdString());
        std::sort(v.begin(), v.end());
        return v;
    }();
    EXPECT_EQ(entries, (std::vector<std::string>{"CFGB_A_..", "CFGB_A_GOOD.CFG", "CFGB_A_X\x01.CFG", "CFGLISTBOX.TXT",
                                                 "GOOD.CFG"}));
    int logged = 0;
    for (const std::string& row : main.get("LST_DEBUG").items())
        logged += row.find("not a plain file name") != std::string::npos;
    EXPECT_EQ(logged, 2);
}

// A set that cannot be copied (a read-only folder) is told; the buttons stay, nothing is
// reloaded or saved, and the combo shows the set still in use.
TEST_F(Sets, SetThatCannotBeCopiedIsToldAndChangesNothing) {
    if (!permissionsHold())
        GTEST_SKIP() << "the superuser writes into read-only folders";
    copyReference();
    store.LOAD_MAIN_CFG();
    allowSave();
    writeCfg("CFGLISTBOX.TXT", "Previous set\r\n");
    writeCfg("CFGB_SHOP_TOUCHE_INP.CFG", "from set\r\n");
    writeCfg("CFGB_SHOP_CFGLISTBOX.TXT", "Shop floor\r\n");
    sets.SHOW_MULTI_CFG();
    ASSERT_EQ(combo().text(), "Previous set");
    ASSERT_EQ(main.value("SW_ENABLE_VKB"), 1);
    calls.clear();
    const QString folder = cfgPath("");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    choose("SHOP");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_EQ(main.value("SW_ENABLE_VKB"), 1);
    EXPECT_TRUE(calls.empty()) << calls.front(); // no section refresh, no reload, no save
    EXPECT_EQ(combo().text(), "Previous set");
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), referenceFile("TOUCHE_INP.CFG"));
    EXPECT_EQ(readCfg("CFGLISTBOX.TXT"), "Previous set\r\n");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Configuration set not chosen");
    EXPECT_EQ(dialogs.calls()[0].text.rfind("The configuration set SHOP is not chosen: CFGLISTBOX.TXT: ", 0), 0u)
        << dialogs.calls()[0].text;
    EXPECT_NE(dialogs.calls()[0].text.find("The configuration in use is unchanged."), std::string::npos);
}

// A button record whose field 17 (fields split at chr(251)) names its picture.
std::string buttonNaming(const std::string& picture) {
    const std::string separator = "\xFB";
    std::string line = "000";
    for (int field = 2; field <= 16; ++field)
        line += separator + "x";
    return line + separator + picture + separator + "0" + separator + "0\r\n";
}

// An instance with on-screen buttons, as the button subsystem wires the switch: the section
// refresh of a disabled virtual keyboard removes the buttons' file and pictures at once (when
// buttons are still loaded), the switch's own unload leaves the files to its commit.
class SetsWithButtons : public Sets {
protected:
    SetsWithButtons() {
        main.setValue("SW_ENABLE_VKB", 1);
        main.get("SW_ENABLE_VKB").setHandler([this] {
            record("SW_ENABLE_VKB_Click");
            if (main.value("SW_ENABLE_VKB") == 0 && !shown.empty()) {
                for (const std::string& p : shown)
                    QFile::remove(cfgPath(QString::fromStdString(p)));
                QFile::remove(cfgPath("DEFAULT_BUTTONS.CFG"));
                shown.clear();
            }
        });
        sets.hooks().buttonCount = [this] { return static_cast<int>(shown.size()); };
        sets.hooks().buttonPictures = [this] { return shown; };
        sets.hooks().unloadButtonsKeepingFiles = [this] {
            record("unloadButtonsKeepingFiles");
            shown.clear();
        };
    }
    std::vector<std::string> shown; // the pictures of the buttons on screen
};

// The old buttons' file and pictures go with the set's commit; a picture that the incoming
// button set names stays, one the set brings is replaced.
TEST_F(SetsWithButtons, SwitchRemovesTheOldButtonsWithTheSetAndKeepsThePicturesTheSetNames) {
    writeCfg("DEFAULT_BUTTONS.CFG", buttonNaming("PICB_OLD.BMP") + buttonNaming("picb_kept.bmp"));
    writeCfg("picb_kept.bmp", "kept picture");
    writeCfg("PICB_OLD.BMP", "old picture");
    writeCfg("PICB_BROUGHT.BMP", "old brought picture");
    shown = {"PICB_OLD.BMP", "picb_kept.bmp", "PICB_BROUGHT.BMP"};
    const std::string incoming = buttonNaming("PICB_KEPT.BMP") + buttonNaming("PICB_BROUGHT.BMP");
    writeCfg("CFGB_S_DEFAULT_BUTTONS.CFG", incoming);
    writeCfg("CFGB_S_PICB_BROUGHT.BMP", "the set's picture");
    allowSave();
    choose("S");
    EXPECT_EQ(calls.front(), "unloadButtonsKeepingFiles");
    EXPECT_EQ(readCfg("DEFAULT_BUTTONS.CFG"), incoming);
    EXPECT_EQ(readCfg("picb_kept.bmp"), "kept picture");
    EXPECT_EQ(readCfg("PICB_BROUGHT.BMP"), "the set's picture");
    EXPECT_FALSE(QFileInfo::exists(cfgPath("PICB_OLD.BMP")));
    EXPECT_TRUE(dialogs.calls().empty());

    // A set without buttons leaves none: the button file and the pictures go.
    shown = {"picb_kept.bmp", "PICB_BROUGHT.BMP"};
    writeCfg("CFGB_T_TOUCHE_INP.CFG", "t\r\n");
    main.setValue("SW_ENABLE_VKB", 1);
    choose("T");
    for (const char* gone : {"DEFAULT_BUTTONS.CFG", "picb_kept.bmp", "PICB_BROUGHT.BMP"})
        EXPECT_FALSE(QFileInfo::exists(cfgPath(gone))) << gone;
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), "t\r\n");
}

// A switch cut at any step of its commit (a kill) leaves, after the next start's recovery, the
// old configuration whole (its buttons and pictures with its rules) or the new one whole.
TEST_F(SetsWithButtons, SwitchCutAtAnyStepLeavesTheOldSetOrTheNewOneWhole) {
    using Folder = std::map<std::string, std::string>;
    // The files of the two sets as the instance holds them.
    auto instanceFiles = [&] {
        Folder files;
        for (const char* n : {"DEFAULT_BUTTONS.CFG", "PICB_OLD.BMP", "PICB_NEW.BMP", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG",
                              "CFGLISTBOX.TXT"})
            if (QFileInfo::exists(cfgPath(n)))
                files[n] = readCfg(n);
        return files;
    };
    const Folder oldSet{{"DEFAULT_BUTTONS.CFG", buttonNaming("PICB_OLD.BMP")},
                        {"PICB_OLD.BMP", "old picture"},
                        {"TOUCHE_INP.CFG", "old rule\r\n"},
                        {"TOUCHE_OUT.CFG", "old replacement\r\n"},
                        {"CFGLISTBOX.TXT", "OLD\r\n"}};
    const Folder newSet{{"DEFAULT_BUTTONS.CFG", buttonNaming("PICB_NEW.BMP")},
                        {"PICB_NEW.BMP", "new picture"},
                        {"TOUCHE_INP.CFG", "new rule\r\n"},
                        {"TOUCHE_OUT.CFG", "new replacement\r\n"},
                        {"CFGLISTBOX.TXT", "NEW\r\n"}};
    // The commit's steps: five copies, the marker, six replacements or removals, the marker's
    // removal; the last rounds run it whole.
    for (int steps = 0; steps <= 15; ++steps) {
        SCOPED_TRACE(steps);
        QDir(cfgPath("")).removeRecursively();
        QDir().mkpath(cfgPath(""));
        for (const auto& [name, bytes] : oldSet)
            writeCfg(QString::fromStdString(name), bytes);
        for (const auto& [name, bytes] : newSet)
            writeCfg(QString::fromStdString("CFGB_NEW_" + name), bytes);
        shown = {"PICB_OLD.BMP"};
        main.setValue("SW_ENABLE_VKB", 1);
        FileSetCommit::Options cut;
        cut.stopAfter = steps;
        sets.setCommitOptions(cut);
        sets.switchTo("NEW");
        // The next start.
        FileSetCommit::recover(cfgPath(""));
        const Folder after = instanceFiles();
        EXPECT_TRUE(after == oldSet || after == newSet) << [&] {
            std::string names;
            for (const auto& [name, bytes] : after)
                names += name + "=" + std::to_string(bytes.size()) + (bytes.size() < 20 ? ":" + bytes : "") + " ";
            return names;
        }();
        if (steps == 15) {
            EXPECT_EQ(after, newSet);
        }
    }
    sets.setCommitOptions({});
}

// A set with a file that cannot be read whole (a FIFO or a folder at its name, a file past the
// byte bound) is not chosen: nothing of it is put in place, the old buttons stay, nothing is
// reloaded or saved, and the message names the file and why. A set without a file for a target
// switches, the instance's own file staying in place.
TEST_F(SetsWithButtons, SetWithAFileThatCannotBeReadIsNotChosenAndSaysWhich) {
    using Folder = std::map<std::string, std::string>;
    const Folder oldSet{{"DEFAULT_BUTTONS.CFG", buttonNaming("PICB_OLD.BMP")},
                        {"PICB_OLD.BMP", "old picture"},
                        {"TOUCHE_INP.CFG", "old rule\r\n"},
                        {"TOUCHE_OUT.CFG", "old replacement\r\n"},
                        {"CFGLISTBOX.TXT", "OLD\r\n"}};
    const Folder newSet{{"DEFAULT_BUTTONS.CFG", buttonNaming("PICB_OLD.BMP")},
                        {"TOUCHE_INP.CFG", "new rule\r\n"},
                        {"TOUCHE_OUT.CFG", "new replacement\r\n"},
                        {"CFGLISTBOX.TXT", "NEW\r\n"}};
    auto instanceFiles = [&] {
        Folder files;
        for (const auto& [name, bytes] : oldSet)
            if (QFileInfo::exists(cfgPath(QString::fromStdString(name))))
                files[name] = readCfg(QString::fromStdString(name));
        return files;
    };
    enum class Kind { Fifo, Folder, PastBound, Missing };
    struct Case {
        const char* target;
        Kind kind;
        const char* why; // nullptr: the set is chosen
    };
    const Case cases[] = {
        {"TOUCHE_INP.CFG", Kind::Fifo, "a FIFO stands at its name"},
        {"TOUCHE_OUT.CFG", Kind::Fifo, "a FIFO stands at its name"},
        {"DEFAULT_BUTTONS.CFG", Kind::Fifo, "a FIFO stands at its name"},
        {"TOUCHE_INP.CFG", Kind::Folder, "a folder stands at its name"},
        {"TOUCHE_OUT.CFG", Kind::Folder, "a folder stands at its name"},
        {"DEFAULT_BUTTONS.CFG", Kind::Folder, "a folder stands at its name"},
        {"TOUCHE_INP.CFG", Kind::PastBound, "larger than 64 MiB"},
        {"TOUCHE_OUT.CFG", Kind::PastBound, "larger than 64 MiB"},
        {"DEFAULT_BUTTONS.CFG", Kind::PastBound, "larger than 64 MiB"},
        {"TOUCHE_OUT.CFG", Kind::Missing, nullptr},
    };
    for (const Case& c : cases) {
        const std::string setFile = std::string("CFGB_NEW_") + c.target;
        SCOPED_TRACE(setFile + " " + std::to_string(static_cast<int>(c.kind)));
        QDir(cfgPath("")).removeRecursively();
        QDir().mkpath(cfgPath(""));
        for (const auto& [name, bytes] : oldSet)
            writeCfg(QString::fromStdString(name), bytes);
        for (const auto& [name, bytes] : newSet)
            writeCfg(QString::fromStdString("CFGB_NEW_" + name), bytes);
        const QString at = cfgPath(QString::fromStdString(setFile));
        const QByteArray local = QFile::encodeName(at);
        QFile::remove(at);
        switch (c.kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(local.constData(), 0600), 0);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(at + QStringLiteral("/inside")));
            break;
        case Kind::PastBound:
            // A sparse file one byte past the bound: nothing of it is on the disk.
            writeCfg(QString::fromStdString(setFile), "x\r\n");
            ASSERT_EQ(::truncate(local.constData(), kMaxCfgFileBytes + 1), 0);
            break;
        case Kind::Missing:
            break;
        }
        shown = {"PICB_OLD.BMP"};
        main.setValue("SW_ENABLE_VKB", 1);
        calls.clear();
        dialogs.clearCalls();
        allowSave();

        const bool chosen = sets.switchTo("NEW");

        if (!c.why) {
            EXPECT_TRUE(chosen);
            Folder expected = oldSet;
            expected["TOUCHE_INP.CFG"] = newSet.at("TOUCHE_INP.CFG");
            expected["CFGLISTBOX.TXT"] = newSet.at("CFGLISTBOX.TXT");
            EXPECT_EQ(instanceFiles(), expected);
            EXPECT_TRUE(dialogs.calls().empty());
            continue;
        }
        EXPECT_FALSE(chosen);
        EXPECT_EQ(instanceFiles(), oldSet);
        EXPECT_EQ(main.value("SW_ENABLE_VKB"), 1);
        EXPECT_TRUE(calls.empty()) << calls.front(); // no unload, no section refresh, no reload, no save
        EXPECT_EQ(shown, std::vector<std::string>{"PICB_OLD.BMP"});
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].title, "Configuration set not chosen");
        EXPECT_EQ(dialogs.calls()[0].text, "The configuration set NEW is not chosen: " + setFile + ": " + c.why +
                                               "\r\n\r\nThe configuration in use is unchanged.");
        EXPECT_FALSE(QFileInfo::exists(cfgPath(FileSetCommit::kMarkerName)));
    }
}

TEST_F(Sets, NothingCanBeTypedIntoTheCombo) {
    EXPECT_EQ(combo().keyPress('a'), 0);
    EXPECT_EQ(combo().keyPress(13), 0);
}

} // namespace
} // namespace corvane::test
