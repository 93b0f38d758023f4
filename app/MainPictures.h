#pragma once
// The pictures of the main window, drawn by the program in one place: the sections diagram and
// its covers, the switch faces and input arrows, the configuration buttons, the gear, logos and
// banner, the fault and read-only marks, the password hint, the save button's sign and the
// manual's entry on the diagram.
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <span>
#include <string>
#include <string_view>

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

// The product banner PIC_BAR_PROD (11490 twips wide): eleven tiles side by side, each opening a
// guide. X range in twips of the banner's design width, both ends included.
struct BannerTile {
    int from, to;
    const char* name;    // written on the tile
    const char* toolTip; // what a click opens
    const char* file;    // the document in the maker's documentation; "" for the documentation page
};
std::span<const BannerTile> bannerTiles();

// A section of the diagram as the diagram picture draws it, in twips inside FR_MAIN, found by
// its title ("SERIAL PORT", "TCP/IP" ...); a zero rectangle for an unknown title. The covers of
// a disabled section lie over it.
struct DiagramArea {
    int left, top, width, height;
};
DiagramArea diagramSection(std::string_view title);

} // namespace corvane
