#pragma once
// The running copy's instance: its configuration folder and the rule that a start without an
// instance name ends while any other copy of the program runs.
#include <QString>
#include <string>

namespace corvane {

class ControlSet;

// A file of the instance folder (ConfigStore::instanceFolderOf) as a Windows path
// ("GENERAL.CFG" -> "C:\CorvaneProduction.CFG_Line2\GENERAL.CFG").
std::string instanceFile(const ControlSet& main, const std::string& name);

// Every running copy holds a shared lock on one lock file for its whole life: the file lies in
// the drive folder of the configuration ("C:\"), which every copy of a user that works on the
// same configuration shares whatever its environment. A start without a name asks for the lock
// alone: it gets it only while no other copy runs, and then keeps it shared like the others.
// Named starts take the shared lock without asking. The lock goes with the process, whatever
// way it ends; programs it starts do not inherit it.
class InstanceLock {
public:
    enum class Result { Running, OtherCopyRuns, NoLock };

    // The drive folder "C:\" (Drive::defaultDriveCRoot).
    static QString defaultFolder();

    explicit InstanceLock(QString folder = defaultFolder());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Registers this copy. OtherCopyRuns only for a start without a name while another copy
    // holds the lock; NoLock when the lock file cannot be used (the copy runs without it;
    // error() says why).
    Result acquire(bool named);
    // The lock file every copy holds (in the drive folder of the configuration).
    QString lockFilePath() const;
    const QString& folder() const { return m_folder; }
    const QString& error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    int m_fd = -1;
};

} // namespace corvane
