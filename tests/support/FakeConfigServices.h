#pragma once
#include "config/ConfigServices.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane::test {

// Records the calls made to the configuration store.
class FakeConfigServices : public ConfigServices {
public:
    std::vector<std::string> calls;
    int watcherInterval = 0;
    std::string folder = "C:\\CorvaneProduction.CFG";
    // What a save does besides being recorded (a test's failing save shows the read-only mark).
    std::function<void()> onSave;
    void B_SAVE_Click() override {
        calls.push_back("B_SAVE_Click");
        if (onSave)
            onSave();
    }
    void LOAD_MAIN_CFG() override { calls.push_back("LOAD_MAIN_CFG"); }
    void APPLY_SKIN() override { calls.push_back("APPLY_SKIN"); }
    void startConfigWatcher(int ms) override {
        calls.push_back("startConfigWatcher");
        watcherInterval = ms;
    }
    void CONFIG_WATCHER() override { calls.push_back("CONFIG_WATCHER"); }
    void UPD_RELOAD() override { calls.push_back("UPD_RELOAD"); }
    void writeConfigFolderRedirect() override { calls.push_back("writeConfigFolderRedirect"); }
    std::string instanceFolder() const override { return folder; }
};

} // namespace corvane::test
