#include "platform/qt/DialogMark.h"

#include "platform/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <algorithm>

namespace corvane {

namespace {

struct Mark {
    bool on = false;
    int open = 0;  // dialogs open or being built now
    int level = 0; // the event loop's level when the first of them opened
    std::uint64_t clearings = 0;
    QPointer<QAbstractEventDispatcher> watched;
};

Mark& mark() {
    static Mark m;
    return m;
}

// The mark goes when the loop is about to wait at the level of the first dialog (or the main
// loop's, for a dialog shown before the main loop ran): only a loop that waits is back from the
// handler; a yield inside the handler (processEvents) does not wait.
void watchTheLoop() {
    Mark& m = mark();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || m.watched == dispatcher)
        return;
    m.watched = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
        Mark& now = mark();
        if (now.on && now.open == 0 && loopLevel() <= std::max(now.level, 1)) {
            now.on = false;
            ++now.clearings;
        }
    });
}

} // namespace

DialogMark::Open::Open() {
    Mark& m = mark();
    if (!m.on) {
        m.on = true;
        m.level = loopLevel();
    }
    ++m.open;
    watchTheLoop();
}

DialogMark::Open::~Open() {
    --mark().open;
}

bool DialogMark::on() {
    return mark().on;
}

std::uint64_t DialogMark::clearings() {
    return mark().clearings;
}

} // namespace corvane
