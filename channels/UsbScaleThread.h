#pragma once
// The one thread of the USB scale reads. A read of a silent scale waits seconds (the scale
// library's weight read 5 s, the USB reader's own read 1 s), so the scale library host's calls
// into the library and the reader's reads run here, one at a time in the order given, never on
// the window thread. What a job gives back runs on the window thread (the thread that made this
// object) as a queued event, in the same order.
//
// A job works only on what it captured (a device handle, the library's object), never on window
// state; the part it returns does the rest. A job whose owner is gone before it starts is
// skipped, and its owner's results are dropped: an owner drops its pending work by replacing its
// owner token. Going away never waits for a job in progress: the thread finishes it on its own,
// or ends with the process.
#include <functional>
#include <memory>

class QObject;

namespace corvane {

class UsbScaleThread {
public:
    using Done = std::function<void()>;
    using Job = std::function<Done()>;

    UsbScaleThread();
    ~UsbScaleThread();
    UsbScaleThread(const UsbScaleThread&) = delete;
    UsbScaleThread& operator=(const UsbScaleThread&) = delete;

    // Runs job on the device thread, then what it returned on the window thread, while owner lives.
    void run(Job job, std::weak_ptr<const void> owner);
    // Jobs given whose results have not run yet (dropped ones included); for tests that wait for
    // the thread to settle.
    int pending() const { return m_pending; }

private:
    struct Shared;
    static void serve(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_receiver;
    int m_pending = 0;
};

} // namespace corvane
