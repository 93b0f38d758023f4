#pragma once
// Where the parts of F_MAIN's sections diagram lie (twips) and which parts they are: the window's
// bands and the diagram's buttons, switches and pictures at their design places, the six
// configuration panels, the covers of disabled sections, and the lists of the diagram's widgets,
// its Enable switches and the controls a person clicks.
#include <span>

namespace corvane {

// A part's design place. Parent "FR_MAIN": inside the diagram; "": the window.
struct DiagramPlace {
    const char* name;
    int index;
    const char* parent;
    int left, top, width, height;
};
std::span<const DiagramPlace> designPlaces();

// The six configuration panels and their size.
std::span<const char* const> configPanels();
constexpr int kPanelWidth = 5760;
constexpr int kPanelHeight = 4200;

// Each cover's size (twips); its place is set by the refresh. Cover 13 is the plugin link's
// picture for an enabled section, where cover 10 lies when it is disabled.
struct CoverSize {
    int index, width, height;
};
std::span<const CoverSize> coverSizes();

// Where the covers of a disabled section lie: over the section as the diagram draws it. A
// section with two covers gets both over the whole section (either alone hides what it holds).
struct CoverPlace {
    int index;
    const char* section;
};
std::span<const CoverPlace> coverPlaces();

// The sections' Enable switches (they stay above the covers).
std::span<const char* const> enableSwitches();
// The widgets that lie inside the diagram picture.
std::span<const char* const> diagramWidgets();
// The controls a person clicks in the diagram's sections (each shown whenever the diagram is):
// the CONFIGURATION buttons, the Enable boxes, the ON/OFF switches, the plugin link's button and
// the on-screen buttons' entries. A window that has to lie over the main window (a small screen)
// leaves as many of them free as it can.
std::span<const char* const> sectionButtons();

} // namespace corvane
