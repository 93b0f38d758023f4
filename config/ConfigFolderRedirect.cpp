#include "config/ConfigFolderRedirect.h"

#include "config/CfgText.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <QFile>
#include <QFileInfo>

namespace corvane {

bool ConfigFolderRedirect::read(const Drive& drive, ControlSet& main, DebugLog* debug) {
    bool found = false;
    for (const char* name : {kDriveFile, kCurrentFolderFile}) {
        const QString path = drive.toLocal(name);
        // What a write of this file killed before its rename left beside it.
        removeTemporaryCopies(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
        // Read as every file of the drive is: a FIFO or a device there is never waited for, a file
        // past the bound is not read; either is told and taken as no file.
        FileRead read = readRegularFile(path, kMaxCfgFileBytes);
        if (read.missing)
            continue;
        if (read.status != FileRead::Status::Read) {
            tellFileNotRead(debug, qStringToAnsi(QFileInfo(path).absoluteFilePath()), qStringToAnsi(read.why));
            continue;
        }
        found = true;
        const std::vector<std::string> lines = splitCfgLines(read.bytes);
        if (lines.empty())
            continue;
        const std::string& first = lines.front();
        if (upperCaseAnsi(first) == upperCaseAnsi(kDefaultRoot))
            continue;
        // An empty line would make the instance suffix alone the folder: it changes nothing.
        const std::string root = trimBlanks(first);
        if (!root.empty())
            main.setText("AFF_CFG_DIR", root);
    }
    return found;
}

void ConfigFolderRedirect::write(const Drive& drive, const std::string& root) {
    for (const char* name : {kDriveFile, kCurrentFolderFile}) {
        const QString path = drive.toLocal(name);
        if (!QFile::exists(path))
            writeFileAtomically(path, root + "\r\n");
    }
}

} // namespace corvane
