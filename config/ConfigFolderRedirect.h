#pragma once
// CVCFGDIR.TXT: a file in "C:\" or in the current folder whose first line moves the
// configuration root (the caption of AFF_CFG_DIR) elsewhere; the current folder's file is read
// last, so it wins.
#include <string>

namespace corvane {

class ControlSet;
class DebugLog;
class Drive;

class ConfigFolderRedirect {
public:
    static constexpr const char* kDefaultRoot = "C:\\CorvaneProduction.CFG";
    static constexpr const char* kDriveFile = "C:\\CVCFGDIR.TXT";
    static constexpr const char* kCurrentFolderFile = "CVCFGDIR.TXT";

    // Reads both redirect files in order and sets AFF_CFG_DIR from their first lines; a line
    // that names the default root, or an empty one, changes nothing. True when either file
    // exists (which starts the configuration watcher). A file that cannot be read whole (a FIFO,
    // a device or a folder at its name, past the byte bound) is told and counts as none.
    static bool read(const Drive& drive, ControlSet& main, DebugLog* debug = nullptr);

    // Creates each redirect file that does not exist, holding the root in use and CR LF.
    static void write(const Drive& drive, const std::string& root);
};

} // namespace corvane
