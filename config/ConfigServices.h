#pragma once
// What the main window, the password box, the button editor and the command language use of
// the configuration store. Implemented by ConfigStore in this folder; tests use
// tests/support/FakeConfigServices.h.
#include <string>

namespace corvane {

class ConfigServices {
public:
    virtual ~ConfigServices() = default;
    // Saves every configuration file of the instance folder from F_MAIN's controls (nothing
    // unless B_SAVE.Tag is "OK").
    virtual void B_SAVE_Click() = 0;
    // Sets F_MAIN's controls from the instance folder's configuration files (LOADING_CFG -1
    // meanwhile), then refreshes the sections.
    virtual void LOAD_MAIN_CFG() = 0;
    // Applies the configuration-folder redirect and the "Main" skin; creates the root and the
    // instance folder.
    virtual void APPLY_SKIN() = 0;
    // Starts the configuration watcher with its first check after the given interval (ms); the
    // command that starts a program passes 500.
    virtual void startConfigWatcher(int intervalMs) = 0;
    // One pass of the watcher, TIM_CHK_LOADCFG_Timer (the password box runs one at every
    // unlock, the configuration-set switch after copying a set); it leaves the watcher running.
    virtual void CONFIG_WATCHER() = 0;
    // Remembers the date-times of the watched files, so the program's own writes (the button
    // editor's delayed writer calls it) are not taken for outside changes.
    virtual void UPD_RELOAD() = 0;
    // Writes the redirect files CVCFGDIR.TXT in "C:\" and in the current folder where they are
    // missing, each naming the configuration root in use (the skin save runs it).
    virtual void writeConfigFolderRedirect() = 0;
    // The instance folder as a Windows path: the caption of AFF_CFG_DIR followed directly by
    // the caption of AFF_INSTANCE (file names follow with a leading "\").
    virtual std::string instanceFolder() const = 0;
};

} // namespace corvane
