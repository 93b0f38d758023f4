#include "buttons/ButtonSet.h"

#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonSetEditor.h"
#include "buttons/ButtonWindow.h"
#include "config/CfgText.h"
#include "config/ConfigServices.h"
#include "config/ConfigStore.h"
#include "config/FileSetCommit.h"
#include "config/ReadOnlyMark.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/Mouse.h"
#include "platform/RegularFile.h"
#include "platform/WindowSystem.h"
#include "platform/qt/ScreenFit.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

// The set file of the buttons: its folder and names, the deferred collective save and the load.

namespace corvane {

std::string ButtonSet::instanceFolder() const {
    return ConfigStore::instanceFolderOf(m_context.main);
}

std::string ButtonSet::localInstanceFolder() const {
    return qStringToAnsi(m_context.drive.toLocal(instanceFolder()));
}

std::string ButtonSet::setFilePath() const {
    return instanceFolder() + "\\DEFAULT_BUTTONS.CFG";
}

QString ButtonSet::instanceFile(const std::string& name) const {
    return m_context.drive.toLocal(instanceFolder() + "\\" + name);
}

bool ButtonSet::isPictureName(const std::string& name) {
    if (plainFileName(name) != name || name.find("..") != std::string::npos)
        return false;
    const std::string upper = upperCaseAnsi(name);
    return upper.size() > 9 && upper.starts_with("PICB_") && upper.ends_with(".BMP");
}

bool ButtonSet::pictureInUse(const std::string& name, const ButtonWindow* except) const {
    const std::string upper = upperCaseAnsi(name);
    for (ButtonWindow* w : buttons())
        if (w != except && upperCaseAnsi(w->controls().text("AFF_PIC_NAME")) == upper)
            return true;
    return false;
}

bool ButtonSet::isSetFile(const std::string& path) const {
    return upperCaseAnsi(path) == upperCaseAnsi(setFilePath());
}

std::optional<std::string> ButtonSet::setFileKept() const {
    return ReadOnlyMark::reason(m_context.main, ReadOnlyMark::keptFile(kSetFileName));
}

void ButtonSet::keepSetFile(const std::string& why) {
    const std::string told = ReadOnlyMark::keepFile(m_context.main, kSetFileName, why, "button edits");
    if (m_context.debug)
        m_context.debug->ADD_DEBUG(told, "LOAD ERROR:");
}

bool ButtonSet::refuseKeptSetFile(bool asked) {
    const std::optional<std::string> kept = setFileKept();
    if (!kept)
        return false;
    // Nothing at its name any more (what stood there was taken away): a save loses nothing.
    if (regularFileRefusal(instanceFile(kSetFileName)) == OpenedFile::Refusal::Missing) {
        ReadOnlyMark::releaseFile(m_context.main, kSetFileName);
        return false;
    }
    endSave();
    // The mark says it since the load; a person who asked is told at once.
    if (asked)
        m_context.dialogs.messageBox("The buttons are not saved: " + *kept + ".", MsgBox::Critical,
                                     "Buttons not saved !");
    return true;
}

void ButtonSet::B_SAVE_CFG_Click(bool asked) {
    // A set file not read whole is neither written nor removed.
    if (refuseKeptSetFile(asked))
        return;
    if (list().listCount() == 0) {
        // An empty set is stored as no file at all.
        endSave();
        if (QFile::exists(instanceFile("DEFAULT_BUTTONS.CFG"))) {
            const FileSetCommit::Result r = FileSetCommit::commit(m_context.drive.toLocal(instanceFolder()),
                                                                  {{"DEFAULT_BUTTONS.CFG", std::nullopt}});
            m_saveAsked = asked;
            tellSaved(setFilePath(), r.ok, qStringToAnsi(r.error));
            if (m_context.config)
                m_context.config->UPD_RELOAD();
        }
        return;
    }
    saveTo(setFilePath(), asked);
}

// How a save ended. A failure is told as its asker expects: a message for a save the person
// clicked, the read-only mark (its tooltip naming the file) for one made by the lock or a rule,
// never a modal box then; the debugger list keeps a line either way.
void ButtonSet::tellSaved(const std::string& path, bool ok, const std::string& reason) {
    const bool setFile = path == setFilePath();
    if (ok) {
        // The mark of an earlier failed save of the set goes once the set is saved.
        if (setFile)
            ReadOnlyMark::clear(m_context.main, ReadOnlyMark::kButtonSet);
        return;
    }
    if (m_context.debug)
        m_context.debug->ADD_DEBUG(path + ": " + reason, "SAVE ERROR:");
    if (m_saveAsked) {
        m_context.dialogs.messageBox("The buttons are not saved (" + path + ": " + reason + ").", MsgBox::Critical,
                                     "Buttons not saved !");
        return;
    }
    ReadOnlyMark::set(m_context.main, ReadOnlyMark::kButtonSet,
                      setFile ? "Configuration not saved: DEFAULT_BUTTONS.CFG: " + reason
                              : "Configuration not saved: " + path + ": " + reason);
}

void ButtonSet::saveTo(const std::string& path, bool asked) {
    m_saveAsked = asked;
    Control& records = m_editor.get("LST_SAVE");
    records.clear();
    // The pending save carries its own target: records for any other path are not taken.
    records.setTag(std::to_string(list().listCount()));
    m_editor.get("TIM_SAVE").setTag(path);
    m_saveStarted = m_context.clock.secondsSinceMidnight();
    m_saveTimer.start();
    if (list().listCount() == 0) {
        TIM_SAVE_Timer(); // nothing to collect: the empty file is written at once
        return;
    }
    sendCommand("SAVE_ALL," + path);
}

void ButtonSet::SAVE_BUTTON_LINE(const std::string& path, const ButtonRecord& record) {
    if (!savePending() || path != m_editor.get("TIM_SAVE").tag())
        return;
    Control& records = m_editor.get("LST_SAVE");
    const std::string line = writeButtonRecord(record);
    // Sorted: the three-digit numbers in front give the order of the buttons.
    const auto& items = records.items();
    const auto at = std::upper_bound(items.begin(), items.end(), line);
    records.insertItem(static_cast<int>(at - items.begin()), line);
}

void ButtonSet::endSave() {
    m_editor.get("LST_SAVE").clear();
    m_editor.get("LST_SAVE").setTag("");
    m_saveTimer.stop();
}

void ButtonSet::TIM_SAVE_Timer() {
    if (!savePending()) {
        m_saveTimer.stop();
        return;
    }
    const double now = m_context.clock.secondsSinceMidnight();
    const double waited = now - m_saveStarted;
    if (m_context.main.get("B_SAVE").tag() == "LOAD" && waited >= 0 && waited < kSaveTimeoutSeconds)
        return; // a load is under way: the records are written after it
    Control& records = m_editor.get("LST_SAVE");
    if (readNumber(records.tag()) == records.listCount() && m_context.main.get("B_SAVE").tag() != "LOAD") {
        writeSave();
        return;
    }
    if (waited < 0 || waited >= kSaveTimeoutSeconds) {
        const std::string path = m_editor.get("TIM_SAVE").tag();
        const std::string reason = "Button save dropped: " + std::to_string(records.listCount()) + " of " +
                                   records.tag() + " buttons answered";
        endSave();
        tellSaved(path, false, reason);
    }
}

void ButtonSet::writeSave() {
    Control& records = m_editor.get("LST_SAVE");
    std::string bytes;
    for (const std::string& r : records.items())
        bytes += r + "\r\n";
    const std::string path = m_editor.get("TIM_SAVE").tag();
    if (path == setFilePath() && refuseKeptSetFile(m_saveAsked))
        return;
    QString error;
    bool ok = false;
    if (path == setFilePath()) {
        // The set file goes the way of the other configuration files (one commit, recovered at
        // the next load when cut short); an export is one file written atomically.
        const FileSetCommit::Result r =
            FileSetCommit::commit(m_context.drive.toLocal(instanceFolder()), {{"DEFAULT_BUTTONS.CFG", bytes}});
        ok = r.ok;
        error = r.error;
    } else {
        ok = writeFileAtomically(m_context.drive.toLocal(path), bytes, &error);
    }
    endSave();
    tellSaved(path, ok, qStringToAnsi(error));
    // The program's own write is no outside change for the configuration watcher.
    if (m_context.config)
        m_context.config->UPD_RELOAD();
}

void ButtonSet::LOAD_BUTTON_CFG(const std::string& path) {
    loadButtonFile(path, false);
}

void ButtonSet::reloadSetFile(const std::string& path) {
    loadButtonFile(path, true);
}

// The file is read as every configuration file is (a regular file only, never waited for,
// within the bounds); lines end at CR LF, or at a lone CR or LF. The set file is read whole or
// kept: one that cannot be read leaves the buttons as they are, one past a bound or with more
// lines than buttons can be loads what it can, and neither is saved over nor removed.
void ButtonSet::loadButtonFile(const std::string& path, bool replace) {
    const bool setFile = isSetFile(path);
    if (setFile)
        ReadOnlyMark::releaseFile(m_context.main, kSetFileName); // each load decides afresh
    CfgFileLines file(m_context.drive.toLocal(path));
    if (file.status() == CfgFileLines::Status::Refused) {
        if (setFile)
            keepSetFile(file.whyNotWhole());
        else if (m_context.debug)
            m_context.debug->ADD_DEBUG(path + " not loaded: " + file.whyNotWhole(), "LOAD ERROR:");
        return;
    }
    if (replace)
        unloadAllButtons();
    if (file.status() == CfgFileLines::Status::Missing)
        return;
    m_context.state.BUTTONS_LOADING = true;
    const bool editorVisible = editorWindow() && editorWindow()->isVisible();
    bool full = false;
    while (const std::optional<std::string> line = file.next())
        if (!addFromRecord(readButtonRecord(*line)) && list().listCount() >= kMaxButtons) {
            full = true; // the line refused is not loaded, nor any after it
            break;
        }
    if (setFile && file.cut())
        keepSetFile(file.whyNotWhole());
    else if (setFile && full)
        keepSetFile("more lines than " + std::to_string(kMaxButtons) + " buttons");
    if (editorWindow()) {
        if (editorVisible) {
            editorWindow()->show();
            editorWindow()->raise();
        } else {
            editorWindow()->hide();
        }
    }
    m_context.state.BUTTONS_LOADING = false;
    BUTTONS_REFRESH();
}

ButtonWindow* ButtonSet::addFromRecord(const ButtonRecord& record) {
    const int n = addEntry();
    if (n < 0)
        return nullptr;
    // No yield per button: a load is run by clicks and keys too (an import, a set switch, the
    // unlock's check of the files), and the windows show once the loop runs again anyway.
    ButtonWindow& w = createButton();
    w.hide();
    w.setNumber(n);
    w.applyRecordTexts(record);
    w.controls().setValue("SW_EDIT", 0);
    w.loadPictureByName();
    w.controls().setText("ACTION_CODE", channelCount());
    w.applyRecordPlace(record);
    w.setTitle("LOAD BUTTON");
    w.TIM_B_CHK_Timer();
    w.show();
    return &w;
}

} // namespace corvane
