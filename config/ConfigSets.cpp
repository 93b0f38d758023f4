#include "config/ConfigSets.h"

#include "config/CfgText.h"
#include "config/ConfigServices.h"
#include "config/FileSetCommit.h"
#include "pipeline/DebugLog.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace corvane {

namespace {

constexpr const char* kCombo = "LST_MULTI_CFG";

// A set file read as every configuration file is read: a regular file only (a FIFO there is
// never waited for), whole, within the byte bound; *why says why not.
std::optional<std::string> readBytes(const QString& path, std::string* why) {
    FileRead read = readRegularFile(path, kMaxCfgFileBytes);
    if (read.status == FileRead::Status::Read)
        return std::move(read.bytes);
    *why = qStringToAnsi(read.why);
    return std::nullopt;
}

// The first line of a file; nothing when it cannot be read or holds no line.
std::optional<std::string> firstLine(const QString& path) {
    CfgFileLines file(path);
    return file.next();
}

} // namespace

ConfigSets::ConfigSets(ControlSet& main, const Drive& drive, ConfigServices& config, DebugLog* debug, Dialogs* dialogs)
    : m_main(main), m_drive(drive), m_config(config), m_debug(debug), m_dialogs(dialogs) {
    Control& combo = m_main.get(kCombo);
    combo.setEventHandler(Control::Event::DropDown, [this] { LST_MULTI_CFG_DropDown(); });
    // Choosing an item of the list switches; texts set by the program itself switch nothing.
    combo.setHandler([this] {
        if (!m_busy && m_main.get(kCombo).listIndex() >= 0)
            LST_MULTI_CFG_Click();
    });
    // Nothing can be typed into the combo.
    combo.setKeyPressHandler([](int) { return 0; });
}

QString ConfigSets::folder() const {
    return m_drive.toLocal(m_config.instanceFolder());
}

std::vector<std::string> ConfigSets::setFiles(const QString& folder) {
    std::vector<std::string> names;
    // A FIFO, a device or a folder at a set file's name is listed too: the switch tells it rather
    // than take the set without it.
    const QStringList entries = QDir(folder).entryList(
        {QStringLiteral("CFGB_*")}, QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        names.push_back(qStringToAnsi(e));
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = upperCaseAnsi(a);
        const std::string ub = upperCaseAnsi(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

std::string ConfigSets::keyOf(std::string_view fileName) {
    return upperCaseAnsi(trimBlanks(STR_FIELD(fileName, "_", 2)));
}

std::string ConfigSets::targetOf(std::string_view fileName, std::string_view key) {
    std::string target = upperCaseAnsi(fileName);
    replaceAllText(target, "CFGB_" + std::string(key) + "_", "");
    // A name that cannot be used as it stands is refused, not cut down to another name.
    const std::string plain = cfgFileName(target);
    return plain == target ? plain : std::string();
}

std::string ConfigSets::itemText(const std::string& description, const std::string& key) {
    return description + std::string(100, ' ') + kItemSeparator + key;
}

std::string ConfigSets::itemDescription(const std::string& item) {
    return trimBlanks(STR_FIELD(item, std::string(1, kItemSeparator), 1));
}

void ConfigSets::SHOW_MULTI_CFG() {
    Control& combo = m_main.get(kCombo);
    if (setFiles(folder()).empty()) {
        combo.setVisible(false);
        return;
    }
    const QString listFile = QDir(folder()).filePath(FileSetCommit::existingSpelling(folder(), kListFile));
    if (QFile::exists(listFile) && !combo.visible()) {
        const auto line = firstLine(listFile);
        if (!line)
            return; // an unreadable first line leaves the combo as it is
        const std::string t = trimBlanks(*line);
        if (!t.empty() && t != combo.text()) {
            m_busy = true;
            combo.setText(t);
            m_busy = false;
        }
    }
    combo.setVisible(true);
}

void ConfigSets::LST_MULTI_CFG_DropDown() {
    Control& combo = m_main.get(kCombo);
    m_busy = true;
    combo.clear();
    combo.setText("");
    std::vector<std::string> keys;
    std::vector<std::string> items;
    for (const std::string& name : setFiles(folder())) {
        const std::string key = keyOf(name);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        std::string description = key;
        const QString descFile =
            FileSetCommit::existingSpelling(folder(), ansiToQString("CFGB_" + key + "_" + kListFile));
        if (const auto line = firstLine(QDir(folder()).filePath(descFile)))
            description = *line;
        items.push_back(itemText(description, key));
    }
    std::sort(items.begin(), items.end());
    for (std::string& item : items)
        combo.addItem(std::move(item));
    m_busy = false;
}

void ConfigSets::LST_MULTI_CFG_Click() {
    Control& combo = m_main.get(kCombo);
    const std::string item = combo.text();
    const std::string key = upperCaseAnsi(trimBlanks(STR_FIELD(item, std::string(1, kItemSeparator), 2)));
    m_busy = true;
    combo.setText(itemDescription(item));
    combo.setListIndex(-1);
    m_busy = false;
    if (!switchTo(key)) {
        // The set was not chosen: the combo shows the set in use, as CFGLISTBOX.TXT names it.
        m_busy = true;
        const auto line = firstLine(QDir(folder()).filePath(FileSetCommit::existingSpelling(folder(), kListFile)));
        combo.setText(line ? trimBlanks(*line) : std::string());
        m_busy = false;
    }
}

std::vector<std::string> ConfigSets::picturesNamed(std::string_view buttonSet) {
    // Field 17 of a button record (fields split at chr(251)) is its picture's file name.
    constexpr int kPictureField = 17;
    std::vector<std::string> names;
    for (const std::string& line : splitCfgLines(buttonSet)) {
        const std::string name = trimBlanks(STR_FIELD(line, "\xFB", kPictureField));
        const std::string upper = upperCaseAnsi(name);
        if (plainFileName(name) != name || upper.size() <= 9 || !upper.starts_with("PICB_") || !upper.ends_with(".BMP"))
            continue;
        if (std::find(names.begin(), names.end(), upper) == names.end())
            names.push_back(upper);
    }
    return names;
}

std::optional<std::vector<FileSetCommit::File>> ConfigSets::readSet(const std::string& key, std::string* refused) {
    const QString dir = folder();
    const std::string prefix = "CFGB_" + key + "_";
    std::vector<FileSetCommit::File> files{{kListFile, std::nullopt}};
    bool listFileCopied = false;
    for (const std::string& name : setFiles(dir)) {
        if (upperCaseAnsi(name).rfind(prefix, 0) != 0)
            continue;
        const std::string target = targetOf(name, key);
        if (target.empty()) {
            if (m_debug)
                m_debug->ADD_DEBUG(name + " not copied: not a plain file name", "CONFIG SET:");
            continue;
        }
        if (target == "PASSWORD.TAG")
            continue; // the instance's unlock record is never replaced by a set
        std::string why;
        const auto bytes = readBytes(QDir(dir).filePath(ansiToQString(name)), &why);
        if (!bytes) {
            *refused = name + ": " + why;
            return std::nullopt;
        }
        if (target == kListFile) {
            files.front().bytes = *bytes;
            listFileCopied = true;
        } else {
            // Two set files for one target: the last one listed stays.
            auto same = std::find_if(files.begin(), files.end(),
                                     [&](const FileSetCommit::File& f) { return upperCaseAnsi(f.name) == target; });
            if (same != files.end())
                same->bytes = *bytes;
            else
                files.push_back({target, *bytes});
        }
    }
    if (!listFileCopied)
        files.front().bytes = key + "\r\n";
    return files;
}

void ConfigSets::tellNotChosen(const std::string& key, const std::string& why, const std::string& outcome) {
    if (m_debug)
        m_debug->ADD_DEBUG("set " + key + " not copied: " + why, "CONFIG SET:");
    if (m_dialogs)
        m_dialogs->messageBox("The configuration set " + key + " is not chosen: " + why + "\r\n\r\n" + outcome,
                              MsgBox::Critical, "Configuration set not chosen");
}

bool ConfigSets::switchTo(const std::string& key) {
    // Every file of the set is read before anything changes: a set that cannot be read whole is
    // not taken in part, and the one in use stays whole.
    std::string refused;
    std::optional<std::vector<FileSetCommit::File>> set = readSet(key, &refused);
    if (!set) {
        tellNotChosen(key, refused, "The configuration in use is unchanged.");
        return false;
    }
    std::vector<FileSetCommit::File>& files = *set;
    if (m_hooks.saveKeyboardLayout)
        m_hooks.saveKeyboardLayout();
    const QString dir = folder();

    // The old buttons go with the set's commit: the virtual keyboard section's refresh would
    // remove their file and pictures at once, in a commit of their own, so a switch cut after it
    // would leave the old rules without buttons or the new ones naming a removed picture.
    const bool removeButtons = m_main.value("SW_ENABLE_VKB") == 1 && m_hooks.buttonCount && m_hooks.buttonCount() > 0 &&
                               m_hooks.unloadButtonsKeepingFiles;
    if (removeButtons) {
        auto inSet = [&](const std::string& upper) {
            return std::any_of(files.begin(), files.end(),
                               [&](const FileSetCommit::File& f) { return upperCaseAnsi(f.name) == upper; });
        };
        const auto incoming = std::find_if(files.begin(), files.end(), [](const FileSetCommit::File& f) {
            return upperCaseAnsi(f.name) == "DEFAULT_BUTTONS.CFG";
        });
        const std::vector<std::string> named =
            incoming != files.end() && incoming->bytes ? picturesNamed(*incoming->bytes) : std::vector<std::string>{};
        std::vector<FileSetCommit::File> removals;
        if (incoming == files.end())
            removals.push_back({"DEFAULT_BUTTONS.CFG", std::nullopt});
        const std::vector<std::string> shown =
            m_hooks.buttonPictures ? m_hooks.buttonPictures() : std::vector<std::string>{};
        for (const std::string& picture : shown) {
            const std::string upper = upperCaseAnsi(picture);
            const bool kept = inSet(upper) || std::find(named.begin(), named.end(), upper) != named.end() ||
                              std::any_of(removals.begin(), removals.end(),
                                          [&](const FileSetCommit::File& f) { return upperCaseAnsi(f.name) == upper; });
            if (!kept &&
                QFileInfo::exists(QDir(dir).filePath(FileSetCommit::existingSpelling(dir, ansiToQString(picture)))))
                removals.push_back({picture, std::nullopt});
        }
        files.insert(files.end(), removals.begin(), removals.end());
    }

    // 1. The set's files beside their targets: a set that cannot be copied changes nothing.
    QDir().mkpath(dir);
    FileSetCommit::Staged staged;
    const FileSetCommit::Result r = FileSetCommit::stage(dir, files, staged, m_commitOptions);
    auto tell = [&](const FileSetCommit::Result& failed, const std::string& outcome) {
        tellNotChosen(key, failed.failedName + ": " + qStringToAnsi(failed.error), outcome);
    };
    if (!r.ok) {
        tell(r, "The configuration in use is unchanged.");
        return false;
    }
    // 2. The on-screen buttons go (their files with the commit below); the virtual keyboard
    // section goes off.
    if (removeButtons)
        m_hooks.unloadButtonsKeepingFiles();
    m_main.setValue("SW_ENABLE_VKB", 0);
    // 3. The copies take their targets' places.
    const FileSetCommit::Result placed = FileSetCommit::finish(staged, m_commitOptions);
    if (!placed.ok) {
        // What did change is loaded again; the running settings are not saved over it.
        tell(placed, "The files that could be replaced are loaded again; nothing is saved.");
        m_config.CONFIG_WATCHER();
        return false;
    }

    m_config.CONFIG_WATCHER();
    if (m_hooks.focusDiagram)
        m_hooks.focusDiagram();
    m_config.B_SAVE_Click();
    return true;
}

} // namespace corvane
