#pragma once
// What the debugger and log decoder windows use of the configuration store: the debug dump
// ("Save Debugger Data") and the restore of a dump ("Restore Debug CFG"). Program wires the
// store's routines; without them the windows say that the step is not available.
#include <string>

namespace corvane {

class ConfigMaintenance {
public:
    virtual ~ConfigMaintenance() = default;
    // B_SAVE_DEBUG_Click: writes the debug dump of the instance folder and reports its file.
    virtual void B_SAVE_DEBUG_Click() = 0;
    // Writes the configuration files of a debug dump back into the instance folder and ends the
    // program; it returns only when it failed.
    virtual void restoreDebugDump(const std::string& dump) = 0;
};

} // namespace corvane
