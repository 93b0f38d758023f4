#pragma once
// The line forms of the configuration files: plain ANSI text, one value a line, every line
// ended by CR LF; check box values as " 1 ", option states as "True" / "False".
#include "pipeline/TextHelpers.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class DebugLog;

// The lines of a file's bytes: CR LF, CR and LF each end a line (a file saved by an editor
// that writes LF alone keeps its lines); a final line end adds no empty line.
std::vector<std::string> splitCfgLines(std::string_view bytes);
// What the program reads of one configuration file: bounds far above any table a shop uses
// (generated tables of 150,000 rules are in use), set by the memory the loaded lines cost
// (bench/ConfigRestoreBench.cpp, peak of the whole start: a million short rule pairs 121 MB,
// 64 MiB of 1,000-byte rules 141 MB, 150,000 short rules 28 MB). A file larger than the byte
// bound is refused before a byte of it is read; one past the line bound (or one that grows past
// the byte bound while it is read) is read up to the bound. Neither is ever saved over
// (ConfigStore).
constexpr long long kMaxCfgFileBytes = 64LL * 1024 * 1024;
constexpr size_t kMaxCfgFileLines = 1000000;
// The first `most` lines of the bytes, as splitCfgLines() cuts them; *cut says whether any
// text follows them.
std::vector<std::string> splitCfgLines(std::string_view bytes, size_t most, bool* cut);
// The number of lines splitCfgLines() cuts the bytes into, counting no further than `most` + 1.
size_t countCfgLines(std::string_view bytes, size_t most);
// A configuration file's lines one at a time, in bounded memory: the file is read in parts of
// its own, and no more than maxBytes of it in maxLines lines are given; a file whose size is
// past maxBytes when it is opened is refused (Refused, "larger than 64 MiB") with nothing read,
// so no file, however large, holds the start. A line is given only
// whole (one that runs past the byte bound is not given at all, never a part of it). A reader
// that stops at a bound while the file holds more says so (cut()): its lines are then not the
// whole file, and the file must never be saved over from them. Only a regular file is read (a
// FIFO or a device is never opened, so nothing waits), through a link only when it is the
// user's own.
class CfgFileLines {
public:
    enum class Status { Read, Missing, Refused };
    explicit CfgFileLines(const QString& path, long long maxBytes = kMaxCfgFileBytes,
                          size_t maxLines = kMaxCfgFileLines);
    ~CfgFileLines();
    CfgFileLines(const CfgFileLines&) = delete;
    CfgFileLines& operator=(const CfgFileLines&) = delete;

    // Read: the file is open; Missing: there is no file; Refused: there is one, but it cannot be
    // read (refusal() says why).
    Status status() const { return m_status; }
    const QString& refusal() const { return m_refusal; }
    // The next line; nothing at the end of the file, at a bound or at a read error.
    std::optional<std::string> next();
    // The bytes read from the file so far.
    long long bytesRead() const { return m_read; }
    // The reading stopped at a bound (or a read error) with more of the file unread.
    bool cut() const { return m_cut; }
    bool cutByLines() const { return m_cut && m_count == m_maxLines; }
    // Why the lines given are not the whole file, short enough for one line of the read-only
    // mark's tooltip; empty when they are (or the file is missing).
    std::string whyNotWhole() const;
    // Reads on to the end of the file (within the bounds): whether any line left is not empty,
    // the text a reader that stopped early (at ten empty lines) has not taken.
    bool textLeft();

private:
    // Reads the next part of the file behind what is held; false at its end or at an error.
    bool readMore();

    int m_fd = -1;
    Status m_status = Status::Missing;
    QString m_refusal;
    std::string m_shortRefusal;
    long long m_maxBytes;
    size_t m_maxLines;
    std::string m_held; // read; from m_pos on not given yet
    size_t m_pos = 0;
    long long m_read = 0;  // bytes read from the file
    long long m_given = 0; // bytes of the lines given, their ends included
    size_t m_count = 0;
    bool m_end = false;
    bool m_cut = false;
};

// Tells that a file the program reads was refused (a FIFO, a device or a folder at its name, a
// file past its bound): one line in the debugger list (when there is one) and on the error
// output, "<file> not read: <why>". The program then goes on as without the file.
void tellFileNotRead(DebugLog* debug, std::string_view file, std::string_view why);

// The lines joined, each ended by CR LF.
std::string joinCfgLines(const std::vector<std::string>& lines);

// " 0 ", " 1 " or " 2 ".
std::string checkBoxText(int value);
// The line's leading number rounded to a whole number, when it is 0, 1 or 2.
std::optional<int> readCheckBox(std::string_view line);
std::string flagText(bool on);

// A name taken from a set listing, a dump or a package as a plain file name of its folder: the
// part after the last "\" or "/"; empty (refused) when that is empty, "." or "..", or holds ":"
// or a control character.
std::string cfgFileName(std::string_view pathOrName);

} // namespace corvane
