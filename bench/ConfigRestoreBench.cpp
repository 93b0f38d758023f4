// Configuration packages and files far larger than any configuration: the peak memory of a
// restore of a package (as the password box's package word reads it: the package text, then
// the restore) and of the start's read of the configuration files. Each case runs in a process
// of its own, so the figure is its own peak. Run by hand:
//   build/bench/bench_config_restore
// It prints one line a case:
//   NAME: peak rss R MB, T s, OUTCOME
// The goal is R under 300 MB for every case.
#include "app/MainControls.h"
#include "config/CfgText.h"
#include "config/ConfigRestore.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PeakMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

constexpr long long kMiB = 1024 * 1024;

// A package: one section of the given lines.
std::string package(const std::string& line, const std::string& end, long long bytes) {
    std::string p = "CONFIG FILE: C:\\CorvaneProduction.CFG\\TOUCHE_INP.CFG\r\n";
    p.reserve(static_cast<size_t>(bytes));
    while (static_cast<long long>(p.size() + line.size() + end.size()) <= bytes)
        p += line + end;
    return p;
}

// The restore of a package's bytes, as the package word runs it.
std::string restorePackage(const std::string& bytes) {
    const auto text = ConfigRestore::packageText(bytes);
    if (!text)
        return "refused: " + ConfigRestore::tooManyLinesMessage("x");
    MainControls main;
    test::FakeClock clock;
    Drive drive;
    ConfigRestore restore(main, drive, clock, nullptr, nullptr);
    const ConfigRestore::Result r = restore.restore(*text, true);
    return r.status == ConfigRestore::Status::Restored ? "restored " + std::to_string(r.files) + " files"
                                                       : "refused: " + r.message;
}

// The start's read of an instance folder whose TOUCHE_INP.CFG holds the bytes (and
// TOUCHE_OUT.CFG the replacements, empty unless given).
std::string startWith(const std::string& rules, const std::string& replacements = {}) {
    QFile f(Drive().toLocal("C:\\CorvaneProduction.CFG\\TOUCHE_INP.CFG"));
    if (!f.open(QIODevice::WriteOnly))
        return "cannot write the file";
    f.write(rules.data(), static_cast<qint64>(rules.size()));
    f.close();
    QFile out(Drive().toLocal("C:\\CorvaneProduction.CFG\\TOUCHE_OUT.CFG"));
    out.open(QIODevice::WriteOnly);
    out.write(replacements.data(), static_cast<qint64>(replacements.size()));
    out.close();
    MainControls main;
    main.setText("AFF_INSTANCE", "");
    ProgramState state;
    test::FakeClock clock;
    DebugLog debug(main, state, clock);
    Drive drive;
    ConfigStore store(main, state, drive, &debug, nullptr);
    store.LOAD_MAIN_CFG();
    return std::to_string(main.get("LST_TOUCHES", 0).listCount()) + " rules loaded";
}

// Runs one case in a child process and prints its line.
void measure(const char* name, const std::function<std::string()>& build,
             const std::function<std::string(const std::string&)>& run) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        QTemporaryDir temp;
        qputenv("CORVANE_DRIVE_C", (temp.path() + "/C").toLocal8Bit());
        QDir().mkpath(temp.path() + "/C/CorvaneProduction.CFG");
        const std::string input = build();
        QElapsedTimer clock;
        clock.start();
        const std::string outcome = run(input);
        std::printf("%s: peak rss %lld MB, %.1f s, %s\n", name, test::peakRssMb(getpid()), clock.elapsed() / 1000.0,
                    outcome.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace

int main() {
    measure(
        "restore of an 8.4 MB package of empty lines", [] { return package("", "\n", 8400000); }, restorePackage);
    measure(
        "restore of 16 MiB of 1,000-byte lines", [] { return package(std::string(1000, 'x'), "\r\n", 16 * kMiB); },
        restorePackage);
    measure(
        "restore of 99,000 lines of 100 bytes", [] { return package(std::string(100, 'x'), "\r\n", 99000 * 102); },
        restorePackage);
    measure(
        "start with a 16 MB TOUCHE_INP.CFG of empty lines", [] { return std::string(16000000, '\n'); },
        [](const std::string& rules) { return startWith(rules); });
    measure(
        "start with a 64 MiB TOUCHE_INP.CFG of empty lines",
        [] { return std::string(static_cast<size_t>(kMaxCfgFileBytes), '\n'); },
        [](const std::string& rules) { return startWith(rules); });
    // Short rules as a shop's generated table has them ("IN000000" with "OUT000000"): the input
    // holds both files, split at the byte 0.
    auto shortRules = [](int count) {
        std::string inp;
        std::string out;
        char line[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "IN%06d\r\n", i);
            inp += line;
            std::snprintf(line, sizeof line, "OUT%06d\r\n", i);
            out += line;
        }
        return inp + '\0' + out;
    };
    auto startWithTable = [](const std::string& both) {
        const size_t split = both.find('\0');
        return startWith(both.substr(0, split), both.substr(split + 1));
    };
    measure(
        "start with 150,000 short rules", [&] { return shortRules(150000); }, startWithTable);
    measure(
        "start with a million short rules", [&] { return shortRules(1000000); }, startWithTable);
    measure(
        "start with a 64 MiB TOUCHE_INP.CFG of 1,000-byte lines",
        [] {
            std::string rules;
            while (static_cast<long long>(rules.size()) < kMaxCfgFileBytes)
                rules += std::string(998, 'r') + "\r\n";
            return rules;
        },
        [](const std::string& rules) { return startWith(rules); });
    measure(
        "start with a 16 MB TOUCHE_INP.CFG of 1,000-byte lines",
        [] {
            std::string rules;
            while (rules.size() < 16000000)
                rules += std::string(1000, 'r') + "\r\n";
            return rules;
        },
        [](const std::string& rules) { return startWith(rules); });
    return 0;
}
