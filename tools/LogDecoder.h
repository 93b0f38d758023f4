#pragma once
// The log decoder F_LOG_DECODER: the scrambled lines of the USB log, pasted into its large box,
// read back as text ("Decrp"). Its "Restore Debug CFG" rebuilds the configuration files from a
// debug dump pasted into the same box; the restore itself belongs to the configuration store
// and reaches this window through ConfigMaintenance.
#include "tools/ConfigMaintenance.h"
#include "tools/ToolWindow.h"

#include <functional>
#include <string>

namespace corvane {

class Dialogs;

class F_LOG_DECODER : public ToolWindow {
    Q_OBJECT
public:
    static constexpr const char* kNoRestore =
        "Restoring a configuration from a debug dump is not available in this version.";
    static constexpr const char* kPasswordPrompt = "Enter the configuration password to restore the configuration:";
    static constexpr const char* kWrongPassword = "Wrong password: the configuration is not restored.";

    // What the restore button needs of the configuration lock: whether the configuration is
    // unlocked, and whether a text is the configuration password.
    struct Lock {
        std::function<bool()> unlocked;
        std::function<bool(const std::string&)> isPassword;
    };

    F_LOG_DECODER(Dialogs& dialogs, ConfigMaintenance* restore, Lock lock, QWidget* parent = nullptr);

    // The decoded text: each line without a blank is unscrambled, a line with one stays as it
    // is; CR LF, CR and LF each end a line, every line of the result ends with CR LF.
    static std::string decode(const std::string& text);

    void B_DECODE_Click();
    // The button: asks the configuration password (masked) unless the configuration is
    // unlocked, then restores from the large box.
    void B_RESTORE_CFG_Click();
    // The restore from the large box as the configuration package uses it (the password box has
    // asked the password already).
    void restoreFromText();

private:
    Dialogs& m_dialogs;
    ConfigMaintenance* m_restore;
    Lock m_lock;
};

} // namespace corvane
