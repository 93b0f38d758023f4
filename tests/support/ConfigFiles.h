#pragma once
// Writes an instance's configuration files as a user's would hold them, for tests that start
// the program (or a ConfigStore) on a prepared configuration: GENERAL.CFG from a set of main
// window controls (design values unless a test changes them), the rule table and TOUCHE_REM.CFG.
// Link corvane_config to use it.
#include "app/MainControls.h"
#include "config/CfgText.h"
#include "config/GeneralCfg.h"

#include "tests/support/TempDrive.h"

#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class ConfigFiles {
public:
    // F_MAIN's controls with their design values: set what GENERAL.CFG should hold, e.g.
    // files.controls.setText("INP_PREFIX", "<"), files.controls.setValue("SW_OUTPUT", 1, 0).
    MainControls controls;
    // Search and replace pairs (TOUCHE_INP.CFG, TOUCHE_OUT.CFG).
    std::vector<std::pair<std::string, std::string>> rules;
    // TOUCHE_REM.CFG: the serial port text and the character codes to remove.
    std::string port = "0";
    std::vector<std::string> removed;
    // Any other file of the instance folder (name, bytes), written as it is.
    std::vector<std::pair<std::string, std::string>> otherFiles;

    std::string generalCfg() const { return joinCfgLines(GeneralCfg::lines(controls, GeneralCfg::Extra{})); }

    // Writes the four files into the instance folder ("C:\CorvaneProduction.CFG" followed by
    // the instance suffix, e.g. "_Line2") of the temporary drive.
    void writeTo(const TempDrive& drive, const std::string& instanceSuffix = "") const {
        const QString folder = QStringLiteral("CorvaneProduction.CFG") + QString::fromStdString(instanceSuffix) + "/";
        std::vector<std::string> search;
        std::vector<std::string> replace;
        for (const auto& [s, r] : rules) {
            search.push_back(s);
            replace.push_back(r);
        }
        std::vector<std::string> rem{port};
        rem.insert(rem.end(), removed.begin(), removed.end());
        drive.write(folder + "GENERAL.CFG", generalCfg());
        drive.write(folder + "TOUCHE_INP.CFG", joinCfgLines(search));
        drive.write(folder + "TOUCHE_OUT.CFG", joinCfgLines(replace));
        drive.write(folder + "TOUCHE_REM.CFG", joinCfgLines(rem));
        for (const auto& [name, bytes] : otherFiles)
            drive.write(folder + QString::fromStdString(name), bytes);
    }
};

} // namespace corvane::test
