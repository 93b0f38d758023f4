/*
 * Parses a debug dump's text into "CONFIG FILE: " sections, checks the password and the bounds,
 * and writes the sections as one FileSetCommit into the default configuration folder. restore() is
 * the only path that writes: authorised() first, then parse(), then the line and section bounds,
 * and only then the commit. packageText() and the two message builders prepare a package's bytes
 * or report its failure before restore() is reached. After a successful commit, B_SAVE's tag is
 * changed so that B_SAVE_Click, which saves only while the tag is "OK", cannot write over the
 * restored files.
 */
#include "config/ConfigRestore.h"

#include "config/CfgText.h"
#include "config/DebugDump.h"
#include "config/FileSetCommit.h"
#include "pipeline/DebugLog.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <QDir>

#include <algorithm>
#include <unordered_map>

namespace corvane {

ConfigRestore::ConfigRestore(ControlSet& main, const Drive& drive, const Clock& clock, Dialogs* dialogs,
                             DebugLog* debug)
    : m_main(main), m_drive(drive), m_clock(clock), m_dialogs(dialogs), m_debug(debug) {}

ConfigRestore::Parsed ConfigRestore::parse(std::string_view text) {
    Parsed parsed;
    const std::string dashes(DebugDump::kDashes, '-');
    const size_t headerLength = std::string_view(kHeader).size();
    // Every section as it comes, and which of them a later one of the same name replaced.
    std::vector<Section> all;
    std::vector<bool> replaced;
    // Duplicates are matched case-insensitively: "a.cfg" and "A.CFG" are one file, and the later
    // section's own spelling is kept.
    std::unordered_map<std::string, size_t> byName; // the upper-case name -> its latest section
    // Set only right after push_back, so no later push_back can move the section it points to
    // before it is reset at the next header.
    Section* current = nullptr;
    bool skipping = false; // inside a section whose header was refused
    // Lines past kMaxLines are never split off; the cut only sets tooManyLines, which makes
    // restore() refuse the whole text.
    const std::vector<std::string> lines = splitCfgLines(text, kMaxLines, &parsed.tooManyLines);
    for (const std::string& line : lines) {
        // A header with nothing after "CONFIG FILE: " has the same length as the prefix, fails the
        // size test and is taken as a content line.
        if (line.size() > headerLength && line.compare(0, headerLength, kHeader) == 0) {
            const std::string name = cfgFileName(line.substr(headerLength));
            current = nullptr;
            skipping = name.empty();
            if (skipping) {
                parsed.refusedHeaders.push_back(line);
                continue;
            }
            // A later section of the same name replaces the earlier one.
            const auto [at, added] = byName.try_emplace(upperCaseAnsi(name), all.size());
            // The earlier section stays in `all` but is marked and emptied, so the output keeps
            // the order of the sections that survive, each at its latest position.
            if (!added) {
                replaced[at->second] = true;
                all[at->second].lines = {};
                at->second = all.size();
            }
            all.push_back({name, {}, false, 0});
            replaced.push_back(false);
            current = &all.back();
            continue;
        }
        // A dash line also ends skipping, so lines after a refused header or an oversized section
        // are ignored only up to the next dash line or header.
        if (line == dashes) {
            current = nullptr;
            skipping = false;
            continue;
        }
        if (!current || skipping || line == "NOT_LOG_ME_ZZZZ")
            continue;
        // The unreadable mark counts only as a section's first line; the same text later in a
        // section is kept as content.
        if (current->lines.empty() && !current->unreadable && line == DebugDump::kUnreadableLine) {
            current->unreadable = true;
            continue;
        }
        if (current->unreadable)
            continue;
        // The +2 counts the CR LF that joinCfgLines() adds, so the bound applies to the size of
        // the file as written.
        current->bytes += static_cast<long long>(line.size()) + 2;
        if (current->bytes > kMaxSectionBytes) {
            // Past the bound the section is dropped at once: nothing of the dump is restored.
            if (parsed.tooLarge.empty())
                parsed.tooLarge = current->name;
            current->lines = {};
            current = nullptr;
            skipping = true;
            continue;
        }
        current->lines.push_back(line);
    }
    for (size_t i = 0; i < all.size(); ++i)
        if (!replaced[i])
            parsed.sections.push_back(std::move(all[i]));
    return parsed;
}

std::optional<std::string> ConfigRestore::packageText(std::string_view bytes) {
    std::string text;
    // The extra eighth leaves room for the CR that is added to each LF-only line.
    text.reserve(bytes.size() + bytes.size() / 8);
    size_t lines = 0;
    for (size_t at = 0; at < bytes.size();) {
        if (++lines > kMaxLines)
            return std::nullopt;
        const size_t lf = bytes.find('\n', at);
        const size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        std::string_view line = bytes.substr(at, next - at);
        // Every trailing CR and LF is stripped, so "A\r\r\nB" gives "A\r\nB\r\n"; a CR in the
        // middle of a line is kept.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        text += line;
        text += "\r\n";
        at = next;
    }
    // Empty bytes give an empty text, not nothing.
    return text;
}

std::string ConfigRestore::tooManyLinesMessage(const std::string& packageName) {
    return (packageName.empty() ? std::string("This text") : "The configuration package " + packageName) +
           " holds more than " + std::to_string(kMaxLines) +
           " lines, far more than any configuration holds: nothing is restored.";
}

std::string ConfigRestore::packageNotReadMessage(const std::string& packageName, const FileRead& read) {
    if (packageName.empty() || read.missing)
        return "Error: File not found: " + packageName;
    // With the bound at 16 MiB, the message reads "larger than 16 MiB".
    if (read.status == FileRead::Status::TooLarge)
        return "The configuration package " + packageName + " is larger than " +
               std::to_string(kMaxPackageBytes / (1024 * 1024)) +
               " MiB, far more than any configuration holds: nothing is restored.";
    return "Error: " + packageName + " not read: " + qStringToAnsi(read.why) + "; nothing is restored.";
}

bool ConfigRestore::authorised() {
    if (m_hooks.unlocked && m_hooks.unlocked())
        return true;
    // Without a dialog or a password check there is no way to ask, so a locked configuration is
    // never restored.
    if (!m_dialogs || !m_hooks.checkPassword)
        return false;
    const std::string typed = m_dialogs->inputBox(
        "Enter the configuration password to restore the configuration:", "Password", "", 0, 0, true);
    // An empty entry, including a cancelled box, is refused without calling checkPassword.
    return !typed.empty() && m_hooks.checkPassword(typed);
}

ConfigRestore::Result ConfigRestore::restore(std::string_view text, bool passwordAsked) {
    Result result;
    // Records the status and message, shows the box when there are dialogs, and returns a copy of
    // result.
    auto say = [&](Status status, const std::string& message, const std::string& title, int style) {
        result.status = status;
        result.message = message;
        if (m_dialogs)
            m_dialogs->messageBox(message, style, title);
        return result;
    };
    // The password is checked before the text is parsed, so a refused user learns nothing about
    // the dump.
    if (!passwordAsked && !authorised())
        return say(Status::NotAuthorised, "Wrong password: nothing is restored.", "Error !", MsgBox::Critical);

    const Parsed parsed = parse(text);
    if (parsed.tooManyLines)
        return say(Status::Failed, tooManyLinesMessage(), "Error !", MsgBox::Critical);
    if (!parsed.tooLarge.empty())
        return say(Status::Failed,
                   "The configuration file " + parsed.tooLarge + " in this text is larger than " +
                       std::to_string(kMaxSectionBytes / (1024 * 1024)) +
                       " MiB, far more than any configuration holds: nothing is restored.",
                   "Error !", MsgBox::Critical);
    // Refused headers are only logged: the rest of the dump is still restored.
    for (const std::string& h : parsed.refusedHeaders)
        if (m_debug)
            m_debug->ADD_DEBUG(h + " skipped: not a plain file name", "RESTORE:");
    std::vector<FileSetCommit::File> files;
    for (const Section& s : parsed.sections) {
        if (s.unreadable) {
            if (m_debug)
                m_debug->ADD_DEBUG(s.name + " left as it is: the dump could not read it", "RESTORE:");
            continue;
        }
        // A section without lines leaves no file, as its header removed the old one.
        if (s.lines.empty())
            files.push_back({s.name, std::nullopt});
        else
            files.push_back({s.name, joinCfgLines(s.lines)});
    }
    // A dump whose sections are all unreadable counts as nothing found, even if it has headers.
    if (files.empty())
        return say(Status::NothingFound, "No configuration file was found in this text: nothing is restored.",
                   "Configuration not loaded", MsgBox::Exclamation);

    const QString folder = m_drive.toLocal(kTargetRoot);
    // The target folder is created so the commit has somewhere to write; the redirect and the
    // instance are not used here.
    QDir().mkpath(folder);
    const FileSetCommit::Result r = FileSetCommit::commit(folder, files);
    if (!r.ok)
        return say(Status::Failed,
                   "The configuration could not be restored (" + r.failedName + ": " + r.error.toStdString() +
                       "): nothing is changed.",
                   "Error !", MsgBox::Critical);

    // The count includes removals (sections without lines), not only files written.
    result.files = static_cast<int>(files.size());
    result.boxText = "OK " + qStringToAnsi(m_clock.now().toString(QStringLiteral("HH:mm:ss")));
    // The box reads the time of the restore while the message is up and after it.
    if (m_hooks.setBoxText)
        m_hooks.setBoxText(result.boxText);
    // Nothing may write the running settings over the restored files before the program ends.
    m_main.get("B_SAVE").setTag("RESTORED");
    // The return value is not needed: the lambda has already filled result by reference.
    say(Status::Restored, "The new configuration is loaded... Please restart Corvane Dozedezo software",
        "Configuration is loaded", MsgBox::OkOnly);
    if (m_hooks.endProgram)
        m_hooks.endProgram();
    return result;
}

} // namespace corvane
