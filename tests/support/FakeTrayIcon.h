#pragma once
// A tray icon that records adds, removes and the tip; the test says whether a tray exists and
// sends mouse messages with click().
#include "platform/TrayIcon.h"

namespace corvane::test {

class FakeTrayIcon : public TrayIcon {
public:
    bool available = true;
    bool isShown = false;
    int adds = 0; // every call of add()
    int removes = 0;
    std::string tip;

    bool trayAvailable() const override { return available; }
    bool add() override {
        ++adds;
        if (available)
            isShown = true;
        return isShown;
    }
    void remove() override {
        ++removes;
        isShown = false;
    }
    bool shown() const override { return isShown; }
    void setTip(const std::string& t) override { tip = t; }
    void setIcon(const QIcon&) override {}

    void click(int message) { deliver(message); }
};

} // namespace corvane::test
