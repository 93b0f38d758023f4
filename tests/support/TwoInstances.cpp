/*
 * Starts two SerialRoads at 115200 baud, each configured as a later start whose main window stays
 * in the tray, with its target window titled and named as its till. start() checks for a tray,
 * then starts the first road completely before the second is built. tillLines() and countTill()
 * then sort each sent line by the till it reached.
 */
#include "tests/support/TwoInstances.h"

#include "tests/support/ConfigFiles.h"
#include "tests/support/XWindows.h"

#include <algorithm>
#include <cstdio>

namespace corvane::test {

namespace {

std::unique_ptr<SerialRoad> startedRoad(const QString& buildDir, int k, bool targetOnly) {
    auto road = std::make_unique<SerialRoad>(buildDir, "115200", [&](ConfigFiles& files) {
        // Not a first start: the program goes to the tray, its main window hidden.
        files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
        // The program's target name and the target window's title (set below) are the same text,
        // so each instance sends to its own till.
        files.controls.setText("INP_TARGET_WIN", TwoInstances::tillTitle(k));
        files.controls.setValue("SW_TARGET_ONLY", targetOnly ? 1 : 0);
    });
    road->setMainWindowHidden();
    road->setTargetTitle(QString::fromStdString(TwoInstances::tillTitle(k)));
    // A road that fails is dropped here; its destructor stops whatever it had started.
    if (!road->start()) {
        std::fprintf(stderr, "TwoInstances: instance %d did not start\n", k + 1);
        return nullptr;
    }
    return road;
}

} // namespace

TwoInstances::TwoInstances(const QString& buildDir, bool targetOnly) : m_buildDir(buildDir), m_targetOnly(targetOnly) {}

bool TwoInstances::start() {
    if (!waitForTray()) {
        std::fprintf(stderr, "TwoInstances: no tray\n");
        return false;
    }
    m_first = startedRoad(m_buildDir, 0, m_targetOnly);
    if (!m_first)
        return false;
    // When the second fails, the first stays running in m_first.
    m_second = startedRoad(m_buildDir, 1, m_targetOnly);
    return m_second != nullptr;
}

std::vector<std::string> tillLines(const QString& text) {
    std::vector<std::string> lines;
    const std::string all = text.toStdString();
    std::size_t from = 0;
    // "a\n\nb" gives {"a", "", "b"}, "a\n" gives {"a"}, and an empty text gives no lines.
    while (from < all.size()) {
        const std::size_t end = all.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(all.substr(from));
            break;
        }
        lines.push_back(all.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

TillCount countTill(const std::vector<std::string>& own, const std::vector<std::string>& other,
                    const std::vector<std::string>& tillText) {
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    TillCount count;
    // Each line is counted once: a line found in both tills counts as whole, since the own till is
    // checked first.
    for (const std::string& line : tillText) {
        if (has(own, line))
            ++count.whole;
        else if (has(other, line))
            ++count.wrongWindow;
        else
            ++count.broken;
    }
    return count;
}

} // namespace corvane::test
