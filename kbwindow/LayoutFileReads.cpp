/*
 * Reads a layout's text and picture files within the configuration files' bounds, turning each
 * failure into a reason text that the window uses to keep the file.
 */
#include "kbwindow/LayoutFileReads.h"

#include "config/CfgText.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"

namespace corvane {

// An empty path gives no lines and no reason. A file whose status is not Read gives only its
// reason. A read file gives all its lines, and can still carry a reason when a bound cut it short.
LayoutText readLayoutText(const QString& path) {
    LayoutText text;
    if (path.isEmpty())
        return text;
    CfgFileLines file(path);
    if (file.status() != CfgFileLines::Status::Read) {
        text.why = file.whyNotWhole();
        return text;
    }
    std::vector<std::string> lines;
    while (std::optional<std::string> line = file.next())
        lines.push_back(std::move(*line));
    text.why = file.whyNotWhole();
    text.lines = std::move(lines);
    return text;
}

// A missing picture file gives neither bytes nor a reason. For any other file, the status of
// readRegularFile picks the reason, and the size bound is shown as kMaxCfgFileBytes divided by
// 1024*1024, rounded down to whole MiB.
LayoutPicture readLayoutPicture(const QString& path) {
    LayoutPicture picture;
    if (path.isEmpty() || regularFileRefusal(path) == OpenedFile::Refusal::Missing)
        return picture;
    FileRead read = readRegularFile(path, kMaxCfgFileBytes);
    if (read.status == FileRead::Status::Read)
        picture.bytes = std::move(read.bytes);
    else if (read.status == FileRead::Status::TooLarge)
        picture.why = "larger than " + std::to_string(kMaxCfgFileBytes / (1024 * 1024)) + " MiB";
    else if (read.status == FileRead::Status::NotAFile)
        picture.why = "it is not a regular file";
    else
        picture.why = "it cannot be read (" + qStringToAnsi(read.error) + ")";
    return picture;
}

} // namespace corvane
