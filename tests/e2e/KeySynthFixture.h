#pragma once
// What the key synthesis' tests against a real X server share: a connection of their own, the
// layout set with setxkbmap, CapsLock, and the fixture that leaves both as a test found them.
// No X11 header here: its macros clash with Qt's names in the files that include this.
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"
#include "tests/support/KeystrokeControls.h"

#include <QString>
#include <gtest/gtest.h>

typedef struct _XDisplay Display;

namespace corvane::test {

inline const QString kTarget = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");

// A connection of the test's own, closed with the guard.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return m_display; }

private:
    Display* m_display;
};

// setxkbmap with the layout (or layouts, "us,de"); a failure fails the test.
void setLayout(const char* layout);
void lockCaps(bool on);

class KeySynthX : public testing::Test {
protected:
    KeySynthX() {
        addKeystrokeControls(main);
        setLayout("us");
    }
    ~KeySynthX() override {
        lockCaps(false);
        setLayout("us");
    }
    ControlSet main;
    SystemClock clock;
};

} // namespace corvane::test
