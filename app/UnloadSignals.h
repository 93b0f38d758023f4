#pragma once
// SIGTERM, SIGINT and SIGHUP (the end of the user's session) run the program's shut-down on the
// GUI thread: the handler only sets the unload flag (platform/UnloadRequest), which the typing
// reads at every key, and writes a byte to a pipe that the event loop watches.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace corvane {

class UnloadSignals : public QObject {
    Q_OBJECT
public:
    explicit UnloadSignals(std::function<void()> unload, QObject* parent = nullptr);
    ~UnloadSignals() override;

private:
    std::function<void()> m_unload;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace corvane
