#pragma once
// What the main window, the password box and the command language use of the configuration
// store. Implemented in this folder; tests use tests/support/FakeConfigServices.h.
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
    // Starts the configuration watcher with its first check after the given interval (ms).
    virtual void startConfigWatcher(int intervalMs) = 0;
    // One pass of the watcher (the password box runs one at every unlock).
    virtual void CONFIG_WATCHER() = 0;
};

} // namespace corvane
