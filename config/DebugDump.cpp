/*
 * Builds and writes the support dump. B_SAVE_DEBUG_Click first saves the configuration through
 * ConfigServices, then lists the instance folder's .CFG files and reads each within the byte
 * bound. It passes them, with the caption hook and LST_DEBUG's items, to text(), which lays out
 * the fixed header, one section per file and the debugger rows. The result is written atomically
 * under the name from fileName(), and a beep hook and a message box report the outcome.
 */
#include "config/DebugDump.h"

#include "config/CfgText.h"
#include "config/ConfigServices.h"
#include "config/GeneralCfg.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace corvane {

namespace {

// GENERAL.CFG itself, or a set's copy of it ("CFGB_<KEY>_GENERAL.CFG").
bool isGeneralCfg(const std::string& name) {
    // Upper-casing makes the match case-insensitive, so "General.cfg" and "cfgb_line2_general.cfg"
    // both count.
    const std::string up = upperCaseAnsi(name);
    return up == "GENERAL.CFG" || (up.rfind("CFGB_", 0) == 0 && up.size() > 12 && up.ends_with("_GENERAL.CFG"));
}

// Bytes below 32 are spelled out so the dump stays plain text: a tab becomes "{ASCII:9}". Casting
// to unsigned char keeps bytes of 128 and above as they are instead of treating them as negative.
std::string debuggerRow(const std::string& row) {
    std::string out;
    for (const char c : row) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32)
            out += "{ASCII:" + std::to_string(code) + "}";
        else
            out += c;
    }
    return out;
}

std::string toAnsi(const QString& s) {
    return qStringToAnsi(s);
}

} // namespace

DebugDump::DebugDump(ControlSet& main, const Drive& drive, const Clock& clock, ConfigServices& config, Dialogs* dialogs)
    : m_main(main), m_drive(drive), m_clock(clock), m_config(config), m_dialogs(dialogs) {}

std::string DebugDump::text(const std::string& caption, const QDateTime& when, const std::vector<Section>& sections,
                            const std::vector<std::string>& debuggerRows) {
    const std::string dashes(kDashes, '-');
    // The date line is as wide as the kDashes rules: 19 dashes + "[dd/MM/yyyy]" (12) + "---" (3) +
    // "[HH:mm:ss]" (10) + 19 dashes = 63.
    std::vector<std::string> lines{caption,
                                   std::string(19, '-') + "[" + toAnsi(when.toString(QStringLiteral("dd/MM/yyyy"))) +
                                       "]---[" + toAnsi(when.toString(QStringLiteral("HH:mm:ss"))) + "]" +
                                       std::string(19, '-'),
                                   "", ""};
    for (const Section& s : sections) {
        lines.push_back(dashes);
        lines.push_back("CONFIG FILE: " + s.path);
        // A file without bytes gets the single unreadable line and no content, which is what tells
        // the restore to leave that file alone.
        if (!s.bytes) {
            lines.push_back(kUnreadableLine);
            continue;
        }
        std::vector<std::string> content = splitCfgLines(*s.bytes);
        // A path without a backslash gives npos, and npos + 1 wraps to 0, so the whole path is
        // taken as the name.
        const std::string name = s.path.substr(s.path.find_last_of('\\') + 1);
        // Password lines are replaced by their hashed form before the content is copied, so a
        // plain password in GENERAL.CFG or a set's copy never reaches the dump.
        if (isGeneralCfg(name))
            GeneralCfg::hashPasswordLines(content);
        lines.insert(lines.end(), content.begin(), content.end());
    }
    lines.push_back(dashes);
    lines.push_back("");
    lines.push_back("");
    // 26 dashes + "[DEBUGGER]" (10) + 27 dashes = 63, again the width of the rules.
    lines.push_back(std::string(26, '-') + "[DEBUGGER]" + std::string(27, '-'));
    for (const std::string& row : debuggerRows)
        lines.push_back(debuggerRow(row));
    return joinCfgLines(lines);
}

std::string DebugDump::fileName(const QDateTime& when) const {
    return m_config.instanceFolder() + m_main.get("B_SAVE_DEBUG").tag() +
           toAnsi(when.toString(QStringLiteral("dd-MM-yyyy_HHmmss"))) + ".txt";
}

DebugDump::Result DebugDump::B_SAVE_DEBUG_Click() {
    Result result;
    // The name is taken from the clock before the save runs, and text() reads the clock again
    // later, so the date line can be later than the file name by as long as the save takes.
    result.path = fileName(m_clock.now());
    // The configuration files hold the current settings first.
    m_config.B_SAVE_Click();

    const std::string folder = m_config.instanceFolder();
    const QString local = m_drive.toLocal(folder);
    // FIFOs and devices are listed too, so that they are told (never opened).
    QStringList names = QDir(local).entryList({QStringLiteral("*.CFG")}, QDir::Files | QDir::Hidden | QDir::System);
    // Case-insensitive order with a case-sensitive tie-break, so "a.CFG" and "A.CFG" always come
    // in the same order and the same folder always gives the same dump.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<Section> sections;
    for (const QString& n : names) {
        Section s{folder + "\\" + toAnsi(n), std::nullopt};
        // Read as every file of the drive is: a FIFO or a device is never waited for, a file past
        // the bound is not read; the dump says so in its section, and the debugger list why.
        FileRead read = readRegularFile(QDir(local).filePath(n), kMaxCfgFileBytes);
        if (read.status == FileRead::Status::Read)
            s.bytes = std::move(read.bytes);
        else
            tellFileNotRead(m_debug, s.path, toAnsi(read.why));
        sections.push_back(std::move(s));
    }
    // Without the hook the caption line is empty.
    const std::string caption = m_hooks.windowCaption ? m_hooks.windowCaption() : std::string();
    const std::string bytes = text(caption, m_clock.now(), sections, m_main.get("LST_DEBUG").items());

    QString error;
    result.ok = writeFileAtomically(m_drive.toLocal(result.path), bytes, &error);
    result.error = error.toStdString();
    // The beep runs whether the write succeeded or not.
    if (m_hooks.beep)
        m_hooks.beep();
    // Without Dialogs nothing is shown; the caller still gets the path and error in the result.
    if (m_dialogs) {
        // The path on a line of its own: run on after the words, a message box breaks it after "C:".
        if (result.ok)
            m_dialogs->messageBox("Debugger data saved to:\r\n" + result.path, MsgBox::OkOnly, "Debugger saved");
        else
            m_dialogs->messageBox("Debugger data could not be saved to:\r\n" + result.path + "\r\n(" + result.error +
                                      ")",
                                  MsgBox::OkOnly | MsgBox::Critical, "Debugger not saved");
    }
    return result;
}

} // namespace corvane
