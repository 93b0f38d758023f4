/*
 * Writes and reads the keyboard window's layout: a keys file with one record per key, a window
 * file with the place, fixed position, tag and the editor's window options, and an optional
 * picture file. SAVE_KB_CFG builds each file's text in memory and hands them to FileSetCommit as
 * one set, then records layoutState() so that layoutChanged() starts again from false. B_LOAD_CFG
 * unloads the keys and releases the marks of files the previous load kept. It then reads each file
 * through LayoutFileReads and marks any file not read whole as kept. The kept marks in
 * ReadOnlyMark are what stop a later save from writing over a layout that was only partly read.
 */
#include "kbwindow/KeyboardWindow.h"

#include "buttons/ButtonPress.h"
#include "buttons/ButtonSections.h"
#include "config/CfgText.h"
#include "config/ReadOnlyMark.h"
#include "kbwindow/KeyEditor.h"
#include "kbwindow/LayoutFileReads.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"
#include "platform/WindowSystem.h"
#include "platform/qt/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

// The keyboard window's layout files: the records it writes and reads, the save and the load.

namespace corvane {

QString KeyboardWindow::layoutFile(const std::string& fileName) const {
    return m_editor.instanceFile(fileName);
}

// Gathers the window record from three places: the place in twips from m_place, the fixed-position
// texts from the hidden AFF_WIN_POSX/Y controls, and the three window options from the editor's
// switches, not from this window's controls.
WindowRecord KeyboardWindow::windowRecord() const {
    WindowRecord w;
    w.left = m_place.left;
    w.top = m_place.top;
    w.posX = m_controls.text("AFF_WIN_POSX");
    w.posY = m_controls.text("AFF_WIN_POSY");
    w.width = m_place.width;
    w.height = m_place.height;
    w.tag = m_tag;
    const ControlSet& e = m_editor.controls();
    w.fixedPosition = e.value("SW_WIN_FIX");
    w.fullScreen = e.value("SW_FULL_SCREEN");
    w.onTop = e.value("SW_WIN_TOP");
    return w;
}

// Mirror of windowRecord. setPlace moves the window, and the option switches land in the editor's
// controls, where windowRecord reads them back.
void KeyboardWindow::applyWindowRecord(const WindowRecord& w) {
    setPlace(Place{w.left, w.top, w.width, w.height});
    m_controls.setText("AFF_WIN_POSX", w.posX);
    m_controls.setText("AFF_WIN_POSY", w.posY);
    m_tag = w.tag;
    ControlSet& e = m_editor.controls();
    e.setValue("SW_WIN_FIX", w.fixedPosition);
    e.setValue("SW_FULL_SCREEN", w.fullScreen);
    e.setValue("SW_WIN_TOP", w.onTop);
}

FileSetCommit::Result KeyboardWindow::SAVE_KB_CFG(const std::string& name) {
    if (name.empty())
        return {false, {}, QStringLiteral("no configuration name")};
    // The name is stored before it is checked, so a name refused as not plain still becomes the
    // window's layout name and caption.
    m_controls.setText("AFF_CFG_NAME", name);
    if (!isPlainLayoutName(name))
        return {false, name, QStringLiteral("not a plain file name")};
    // A layout whose files were not read whole is not written over: what the window holds of
    // them is not all they hold.
    for (const std::string& file : {keysFileName(name), windowFileName(name), pictureFileName(name)})
        if (ReadOnlyMark::fileKept(m_context.main, file))
            return {false, file, QStringLiteral("it was not read whole, and is kept as it is")};
    // The folder comes from asking the editor for an empty file name; an empty result means there
    // is no instance folder, and nothing is written.
    const QString folder = m_editor.instanceFile("");
    if (folder.isEmpty())
        return {false, keysFileName(name), QStringLiteral("no configuration folder")};
    std::string keys;
    // The editor's pressed-key colour is passed with every key record; the load reads it back
    // through the same records.
    const uint32_t pressed = m_editor.pressedColour();
    for (int i = 0; i < keyCount(); ++i)
        keys += keyRecordText(record(i), pressed);
    std::vector<FileSetCommit::File> files{{keysFileName(name), keys},
                                           {windowFileName(name), windowRecordText(windowRecord())}};
    // An icon's or cursor's own bytes are stored exactly as they were read. Otherwise the picture
    // is encoded, and an empty encoding puts no picture file into the set.
    if (!m_pictureFile.empty()) {
        files.push_back({pictureFileName(name), m_pictureFile});
    } else if (const QByteArray bytes = bmpWithAlpha(m_picture); !bytes.isEmpty()) {
        // A 32-bit bitmap with its alpha: a transparent background stays transparent.
        files.push_back({pictureFileName(name), bytes.toStdString()});
    }
    // The whole set goes through one commit: ok only when every file was written, with failedName
    // naming the file that was not.
    const FileSetCommit::Result result = FileSetCommit::commit(folder, files);
    if (result.ok) {
        // With the state taken and m_edited cleared, layoutChanged() stays false until the name,
        // options, pressed colour or picture differ or a key is edited.
        m_savedState = layoutState();
        m_edited = false;
        // The layout's edits are kept now: the mark of an earlier failed save of it goes.
        ReadOnlyMark::clear(m_context.main, ReadOnlyMark::kKeyboardLayout);
    }
    return result;
}

// Covers what layoutChanged() counts except the place: left, top, width and height are zeroed
// before the record becomes text. The name is trimmed of blanks, and the picture counts only by
// its QImage cacheKey, not by its pixels.
std::string KeyboardWindow::layoutState() const {
    WindowRecord w = windowRecord();
    w.left = w.top = w.width = w.height = 0;
    return trimBlanks(m_controls.text("AFF_CFG_NAME")) + "\n" + windowRecordText(w) +
           std::to_string(m_editor.pressedColour()) + "\n" + std::to_string(m_picture.cacheKey());
}

void KeyboardWindow::B_LOAD_CFG(const std::string& name) {
    // In configuration mode key 0 is selected through B_TOUCH_GotFocus; in use mode only AFF_BIND
    // is set. Either way the selection names key 0 before UNLOAD_KB_BUTTONS removes the other
    // keys.
    if (configurationMode())
        B_TOUCH_GotFocus(0);
    else
        m_controls.setText("AFF_BIND", "0");
    UNLOAD_KB_BUTTONS();
    m_controls.setText("AFF_CFG_NAME", name);
    m_editor.controls().setText("LST_IMPORT_CFG", name);
    // A name that is not plain reads no file and keeps no mark: neither text has lines, so the key
    // loop and the window block are both skipped.
    const bool plain = isPlainLayoutName(name);
    // Each load decides afresh which layout files it could not read whole.
    for (const std::string& file : m_keptFiles)
        ReadOnlyMark::releaseFile(m_context.main, file);
    m_keptFiles.clear();
    // An empty why adds no mark. Otherwise the file is listed in m_keptFiles for the next load to
    // release and marked kept so that SAVE_KB_CFG refuses it, and the text ReadOnlyMark returns
    // goes to the debugger list.
    auto keep = [this](const std::string& file, const std::string& why) {
        if (why.empty())
            return;
        m_keptFiles.push_back(file);
        const std::string told = ReadOnlyMark::keepFile(m_context.main, file, why, "keyboard layout edits");
        if (m_context.debug)
            m_context.debug->ADD_DEBUG(told, "LOAD ERROR:");
    };
    const LayoutText keys = plain ? readLayoutText(layoutFile(keysFileName(name))) : LayoutText{};
    keep(keysFileName(name), keys.why);
    if (keys.lines) {
        LineSource source(*keys.lines);
        uint32_t pressed = m_editor.pressedColour();
        // One record per key until the lines run out or kMaxKeys keys exist. Key 0 already exists
        // and is only shown; each later key is created first.
        for (int k = 0; !source.atEnd() && k < kMaxKeys; ++k) {
            if (k > 0)
                LOAD_KB_BUTTON(k);
            else
                m_keys.front()->touch.setVisible(true);
            // readKeyRecord fills a record taken from the key as it stands. pressed starts as the
            // editor's colour and keeps what each record leaves in it.
            KeyRecord r = record(k);
            readKeyRecord(source, r, pressed);
            applyRecord(k, r);
            // HIDDEN keys are hidden only in use mode; in configuration mode they stay shown.
            if (r.hidden == "HIDDEN" && m_controls.value("SW_CFG") == 0)
                key(k)->touch.setVisible(false);
            // The editor's swatch follows the colour after each record, so it ends on the last
            // record's colour.
            m_editor.controls().get("B_BACK_COLOR").setBackColor(pressed);
        }
        INIT_AFF_B_NO();
    }
    // The picture is read only inside the window block, so a layout without a readable window file
    // keeps the current picture.
    const LayoutText window = plain ? readLayoutText(layoutFile(windowFileName(name))) : LayoutText{};
    keep(windowFileName(name), window.why);
    if (window.lines) {
        LineSource source(*window.lines);
        WindowRecord w = windowRecord();
        readWindowRecord(source, w);
        applyWindowRecord(w);
        const LayoutPicture picture = readLayoutPicture(layoutFile(pictureFileName(name)));
        keep(pictureFileName(name), picture.why);
        // A missing picture file, or bytes that hold no picture, clears the picture to an empty
        // image.
        if (!picture.bytes || !setPictureFromFile(*picture.bytes))
            setPicture(QImage());
    }
    if (m_hooks.keysChanged)
        m_hooks.keysChanged();
    // The saved state is taken last, after the keys, window and picture are in place, so the
    // freshly loaded layout counts as unchanged.
    B_TOUCH_GotFocus(0);
    m_savedState = layoutState();
    m_edited = false;
}

} // namespace corvane
