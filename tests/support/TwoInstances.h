#pragma once
// Two instances of the program on one desk, as a shop serves two devices: each with its own
// instance folder, its own device on a pseudo-terminal and its own till, named as its target window
// (INP_TARGET_WIN), with "Sent data only in this window" as asked. Both start in the tray (not a
// first start). Lines written to both devices at the same moment must each arrive whole in their
// own till and never in the other; tillLines() splits a till's text into its lines for that check.
#include "tests/support/SerialRoad.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class TwoInstances {
public:
    // buildDir: where the program and the till are built (CORVANE_BUILD_DIR, or another build to
    // compare with); targetOnly: "Sent data only in this window".
    TwoInstances(const QString& buildDir, bool targetOnly);
    // Starts both (the tray first); false, told on stderr, when either does not come up.
    bool start();
    SerialRoad& road(int k) { return k == 0 ? *m_first : *m_second; }
    // The title of instance k's till.
    static std::string tillTitle(int k) { return k == 0 ? "Till One" : "Till Two"; }

private:
    QString m_buildDir;
    bool m_targetOnly;
    // Each road's instance folder is the drive its program is started on: the first is started
    // before the second is made (a road names its drive in the environment while it lives).
    std::unique_ptr<SerialRoad> m_first;
    std::unique_ptr<SerialRoad> m_second;
};

// The lines of a till's text (each ended by its Enter); a last line without one is kept too.
std::vector<std::string> tillLines(const QString& text);

// What became of the lines sent to one instance, read from both tills: how many arrived whole in
// their own till, how many (of its own or the other's) are in the wrong till, and how many of the
// own till's lines are neither (cut or mixed).
struct TillCount {
    int whole = 0;
    int wrongWindow = 0;
    int broken = 0;
};
TillCount countTill(const std::vector<std::string>& own, const std::vector<std::string>& other,
                    const std::vector<std::string>& tillText);

} // namespace corvane::test
