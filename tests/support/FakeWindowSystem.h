#pragma once
#include "platform/WindowSystem.h"

#include <algorithm>
#include <map>
#include <vector>

namespace corvane::test {

// A desktop the test lays out: windows with titles, rectangles and owners, one of them active.
// Activation by title matches as the real one does and makes the window active.
class FakeWindowSystem : public WindowSystem {
public:
    struct Window {
        std::string title;
        WindowRect rect;
        int64_t pid = 1000;
        std::string className;
    };
    std::map<WindowId, Window> windows;
    std::vector<WindowId> stacking; // front to back
    WindowId active = 0;
    std::vector<std::string> activations; // titles asked for, in order
    std::map<WindowId, bool> onTop, skipTaskbar;

    void addWindow(WindowId id, std::string title, WindowRect rect = {}, int64_t pid = 1000) {
        windows[id] = Window{std::move(title), rect, pid, {}};
        stacking.insert(stacking.begin(), id);
    }

    WindowId foregroundWindow() override { return active; }
    bool activateByTitle(const std::string& title) override {
        activations.push_back(title);
        const WindowId w = findByTitle(title);
        return w && activate(w);
    }
    std::string windowTitle(WindowId w) override {
        auto it = windows.find(w);
        return it == windows.end() ? std::string() : it->second.title;
    }
    bool activate(WindowId w) override {
        if (!windows.count(w))
            return false;
        active = w;
        std::erase(stacking, w);
        stacking.insert(stacking.begin(), w);
        return true;
    }
    std::vector<TopLevelWindow> topLevelWindows() override {
        std::vector<TopLevelWindow> out;
        for (WindowId w : stacking)
            out.push_back({w, windows[w].title, windows[w].className});
        return out;
    }
    std::optional<WindowRect> windowRect(WindowId w) override {
        auto it = windows.find(w);
        if (it == windows.end())
            return std::nullopt;
        return it->second.rect;
    }
    void setAlwaysOnTop(WindowId w, bool on) override { onTop[w] = on; }
    void setSkipTaskbar(WindowId w, bool on) override { skipTaskbar[w] = on; }
    int64_t windowProcessId(WindowId w) override {
        auto it = windows.find(w);
        return it == windows.end() ? 0 : it->second.pid;
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    WindowId findByTitle(const std::string& title) {
        const std::string t = lower(title);
        for (WindowId w : stacking)
            if (lower(windows[w].title) == t)
                return w;
        for (WindowId w : stacking)
            if (!t.empty() && lower(windows[w].title).starts_with(t))
                return w;
        return 0;
    }
};

} // namespace corvane::test
