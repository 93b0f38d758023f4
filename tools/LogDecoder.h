#pragma once
// The log decoder F_LOG_DECODER: the scrambled lines of the USB log, pasted into its large box,
// read back as text ("Decrp"). Its "Restore Debug CFG" rebuilds the configuration files from a
// debug dump pasted into the same box; the restore itself belongs to the configuration store
// and reaches this window through ConfigMaintenance.
#include "tools/ConfigMaintenance.h"
#include "tools/ToolWindow.h"

#include <functional>
#include <memory>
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
    // unlocked, and whether a text is the configuration password (checked off the window thread,
    // a derivation: done(answer) comes later, on the window thread).
    struct Lock {
        std::function<bool()> unlocked;
        std::function<void(const std::string&, std::function<void(bool)> done)> checkPassword;
    };

    F_LOG_DECODER(Dialogs& dialogs, ConfigMaintenance* restore, Lock lock, QWidget* parent = nullptr);
    ~F_LOG_DECODER() override;

    // The decoded text: each line without a blank is unscrambled, a line with one stays as it
    // is; CR LF, CR and LF each end a line, every line of the result ends with CR LF.
    static std::string decode(const std::string& text);

    void B_DECODE_Click();
    // The button: asks the configuration password (masked) unless the configuration is
    // unlocked, then restores from the large box once the password is found right (the window
    // drawn and answering meanwhile; keyboard text waits from the question to the restore's end).
    void B_RESTORE_CFG_Click();
    // The restore from the large box as the configuration package uses it (the password box has
    // asked the password already).
    void restoreFromText();

    // Whether a password check is awaited.
    bool checking() const { return m_checking; }

private:
    Dialogs& m_dialogs;
    ConfigMaintenance* m_restore;
    Lock m_lock;
    bool m_checking = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
