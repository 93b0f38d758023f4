#pragma once
// The pictures of the main window, drawn by the program in one place: the sections diagram and
// its covers, the switch faces and input arrows, the configuration buttons, the gear, logos and
// banner, the fault and read-only marks, the password hint, the save button's sign and the
// manual's entry on the diagram.
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <string>

namespace corvane {

// A picture by its id ("switch_on", "gear1", "cfg_serial" ...) at the given size in pixels; an
// unknown id draws a plain frame.
QPixmap drawMainPicture(const std::string& id, QSize size);

// The password hint: its lines, the last one written large (the password, when shown).
QPixmap drawPasswordHint(const QStringList& lines, bool lastLarge, QSize size);

// The face of a configuration button: the section's sign, its name and "CONFIGURATION".
struct ConfigButtonFace {
    const char* id;      // the picture id, "cfg_<section>"
    const char* title;   // the section's name as the face shows it
    const char* toolTip; // the button's tooltip and accessible name
};
const ConfigButtonFace* configButtonFace(const std::string& buttonName);

} // namespace corvane
