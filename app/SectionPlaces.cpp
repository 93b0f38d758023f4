/*
 * Holds the fixed layout tables of the main window's diagram and hands each out as a read-only
 * span. The tables cover the configuration panels, the cover sizes and section names, the design
 * places of the window's controls, and three name lists: the enable switches, the widgets inside
 * the diagram and the section buttons. The arrays have static storage, so each span stays valid
 * for the whole run and every call returns the same data.
 */
#include "app/SectionPlaces.h"

#include "app/TopBand.h"

namespace corvane {

namespace {

// Six panel names; FR_CFG_FILTERING is the one that SearchReplacePanel sizes to 5760 x 4275.
const char* const kPanels[] = {"FR_CFG_SERIAL", "FR_CFG_TCPIP", "FR_CFG_DEBUGGER",
                               "FR_CFG_FILE",   "FR_CFG_KB",    "FR_CFG_FILTERING"};

// The leading indices skip 3, 7 and 9, so an entry's place in the array is not its index: {10,
// 1400, 500} is the eighth entry.
const CoverSize kCoverSizes[] = {{0, 2790, 900},   {1, 2790, 1155}, {2, 4830, 1740}, {4, 2045, 600},
                                 {5, 3405, 2625},  {6, 2760, 1695}, {8, 2950, 1540}, {10, 1400, 500},
                                 {11, 2840, 1700}, {12, 1400, 500}, {13, 1400, 500}};

// Several indices share a name: 0 and 1 are SERIAL PORT, 4 and 5 KEYBOARD, 8 and 10 PLUGIN LINK,
// and 11 and 12 ON-SCREEN BUTTONS.
const CoverPlace kCoverPlaces[] = {
    {0, "SERIAL PORT"}, {1, "SERIAL PORT"}, {2, "TCP/IP"},       {4, "KEYBOARD"},           {5, "KEYBOARD"},
    {6, "FILE"},        {8, "PLUGIN LINK"}, {10, "PLUGIN LINK"}, {11, "ON-SCREEN BUTTONS"}, {12, "ON-SCREEN BUTTONS"},
};

// Entries give a name, an index (-1 for none), a parent (empty for the window, FR_MAIN for the
// diagram), and then left, top, width and height in twips. For example, B_CFG_SERIAL spans 120 to
// 1620, left of the panels' 2790, and B_SAVE starts at 8700, right of their 8550. LST_MULTI_CFG at
// top 7680 sits below PIC_BAR_PROD, which ends at 6735 + 885 = 7620.
const DiagramPlace kDesignPlaces[] = {
    // Top band.
    {"Picture1", 6, "", 15, -30, 975, 300},
    {"INP_PASS", -1, "", 975, 0, 1110, 285},
    {"PIC_PASSWORD", -1, "", TopBand::kHintLeft, TopBand::kHintTop, TopBand::kHintWidth, TopBand::kHintHeight},
    {"PIC_GEAR_ani", -1, "", 2895, -45, 780, 675},
    {"Picture1", 5, "", 3600, 180, 375, 450},
    {"Picture1", 0, "", 7290, 30, 2400, 600},
    {"FR_MAIN", -1, "", 30, 660, 11490, 6090},
    {"PIC_BAR_PROD", -1, "", 30, 6735, 11490, 885},
    // Inside the diagram: the program in the middle, the sections around it (the regions the
    // diagram picture draws, app/MainPictures.cpp). The configuration panels open over the
    // middle (Left 2820, Top 2415 of the window: 2790..8550 x 1755..5955 here), so every section
    // keeps its buttons in the left and right columns or the top band, clear of any panel.
    {"B_PASSWORD_EDIT", -1, "FR_MAIN", 0, 0, 2160, 405},
    {"B_CFG_DATA_FILTERING", -1, "FR_MAIN", 120, 780, 1260, 1140},
    {"B_CFG_DEBUGGER", -1, "FR_MAIN", 1440, 780, 1260, 1140},
    {"SW_ENABLE_SERIAL", -1, "FR_MAIN", 120, 2400, 1100, 285},
    {"B_CFG_SERIAL", -1, "FR_MAIN", 120, 2760, 1500, 1000},
    {"SW_OUTPUT_PIC", 0, "FR_MAIN", 1800, 2800, 780, 330},
    {"PIC_FLECHES", 0, "FR_MAIN", 1800, 3200, 780, 240},
    {"SW_ENABLE_FILE", -1, "FR_MAIN", 150, 4455, 1100, 285},
    {"FR_FILE", -1, "FR_MAIN", 1300, 4455, 1400, 285},
    {"B_CFG_FILE", -1, "FR_MAIN", 150, 4800, 1500, 1000},
    {"SW_OUTPUT_PIC", 1, "FR_MAIN", 1800, 4850, 780, 330},
    {"PIC_FLECHES", 1, "FR_MAIN", 1800, 5250, 780, 240},
    {"PIC_FILE_IN", -1, "FR_MAIN", 2450, 5250, 240, 300},
    {"SW_FILE_READ_ERASE", -1, "FR_MAIN", 150, 5800, 2600, 255},
    {"SW_ENABLE_PLUGIN", -1, "FR_MAIN", 2880, 120, 1100, 285},
    {"VSP_IN_STATUS", -1, "FR_MAIN", 2880, 600, 780, 330},
    {"AFF_VSP_IP", -1, "FR_MAIN", 3800, 600, 1500, 285},
    {"AFF_VSP_PORT", -1, "FR_MAIN", 3800, 900, 1500, 285},
    {"VSP_CFG", -1, "FR_MAIN", 2880, 1140, 1500, 420},
    {"VSP_OUT_STATUS", -1, "FR_MAIN", 4500, 1140, 450, 375},
    {"SW_ENABLE_VKB", -1, "FR_MAIN", 5790, 120, 1100, 285},
    {"PIC_KB_PAGE", -1, "FR_MAIN", 5830, 450, 1200, 900},
    {"B_KB_PAGE", -1, "FR_MAIN", 7200, 450, 1200, 400},
    // The on-screen buttons' entries: a new button, the set editor (their hidden buttons lie
    // under their pictures).
    {"IMG_ADD_BUTTON", -1, "FR_MAIN", 7140, 900, 1320, 330},
    {"IMG_EDIT_BUTTON", -1, "FR_MAIN", 7140, 1290, 1320, 330},
    {"B_ADD_BUTTON", -1, "FR_MAIN", 7140, 900, 1320, 330},
    {"B_EDIT_BUTTON", -1, "FR_MAIN", 7140, 1290, 1320, 330},
    {"SW_KB_PAGE", -1, "FR_MAIN", 5790, 1450, 1350, 285},
    {"B_SAVE", -1, "FR_MAIN", 8700, 150, 2100, 480},
    {"SW_ENABLE_TCP", -1, "FR_MAIN", 8700, 1755, 1100, 285},
    {"B_CFG_TCPIP", -1, "FR_MAIN", 8700, 2100, 1500, 1000},
    {"SW_OUTPUT_PIC", 2, "FR_MAIN", 10350, 2150, 780, 330},
    {"PIC_FLECHES", 2, "FR_MAIN", 10350, 2550, 780, 240},
    {"SW_ENABLE_KB", -1, "FR_MAIN", 8700, 3525, 1100, 285},
    {"B_CFG_KB", -1, "FR_MAIN", 8700, 3880, 1500, 1000},
    {"SW_OUTPUT_PIC", 3, "FR_MAIN", 10350, 3900, 780, 330},
    {"PIC_FLECHES", 3, "FR_MAIN", 10350, 4300, 780, 240},
    {"SW_OUTPUT_PICKB", -1, "FR_MAIN", 10350, 5040, 780, 330},
    {"PIC_FLECHESKB", -1, "FR_MAIN", 10350, 5440, 780, 240},
    // The configuration-set combo, under the banner at the window's bottom left, clear of the
    // panels and the sections: there it has its design width, which shows its design text whole.
    {"LST_MULTI_CFG", -1, "", 30, 7680, 3780, 315},
};

// The six section on/off switches; each also appears in kDiagramWidgets and kSectionButtons.
const char* const kEnableSwitches[] = {"SW_ENABLE_SERIAL", "SW_ENABLE_FILE", "SW_ENABLE_PLUGIN",
                                       "SW_ENABLE_VKB",    "SW_ENABLE_TCP",  "SW_ENABLE_KB"};

// Names carry no index: SW_OUTPUT_PIC and PIC_FLECHES appear once here, though kDesignPlaces
// places four of each (indices 0 to 3).
const char* const kDiagramWidgets[] = {"B_PASSWORD_EDIT",  "B_SAVE",           "SW_OUTPUT_PICKB",
                                       "PIC_FLECHESKB",    "SW_ENABLE_SERIAL", "SW_ENABLE_FILE",
                                       "SW_ENABLE_PLUGIN", "SW_ENABLE_VKB",    "SW_ENABLE_TCP",
                                       "SW_ENABLE_KB",     "SW_OUTPUT_PIC",    "PIC_FLECHES",
                                       "B_CFG_SERIAL",     "B_CFG_FILE",       "B_CFG_TCPIP",
                                       "B_CFG_KB",         "B_CFG_DEBUGGER",   "B_CFG_DATA_FILTERING",
                                       "FR_FILE",          "PIC_FILE_IN",      "SW_FILE_READ_ERASE",
                                       "VSP_IN_STATUS",    "AFF_VSP_IP",       "AFF_VSP_PORT",
                                       "VSP_CFG",          "VSP_OUT_STATUS",   "PIC_KB_PAGE",
                                       "B_KB_PAGE",        "IMG_ADD_BUTTON",   "IMG_EDIT_BUTTON",
                                       "B_ADD_BUTTON",     "B_EDIT_BUTTON",    "SW_KB_PAGE",
                                       "BOX_CACHE"};

// Every name here also appears in kDiagramWidgets. Among others, B_SAVE, B_KB_PAGE, AFF_VSP_IP and
// PIC_FLECHES are not included.
const char* const kSectionButtons[] = {"B_CFG_SERIAL",     "B_CFG_FILE",           "B_CFG_TCPIP",      "B_CFG_KB",
                                       "B_CFG_DEBUGGER",   "B_CFG_DATA_FILTERING", "SW_ENABLE_SERIAL", "SW_ENABLE_FILE",
                                       "SW_ENABLE_PLUGIN", "SW_ENABLE_VKB",        "SW_ENABLE_TCP",    "SW_ENABLE_KB",
                                       "SW_OUTPUT_PIC",    "SW_OUTPUT_PICKB",      "VSP_IN_STATUS",    "VSP_CFG",
                                       "IMG_ADD_BUTTON",   "IMG_EDIT_BUTTON",      "SW_KB_PAGE"};

} // namespace

// The span's size is the array's entry count, fixed at compile time, and its elements are const,
// so callers cannot change the entries.
std::span<const DiagramPlace> designPlaces() {
    return kDesignPlaces;
}

std::span<const char* const> configPanels() {
    return kPanels;
}

std::span<const CoverSize> coverSizes() {
    return kCoverSizes;
}

std::span<const CoverPlace> coverPlaces() {
    return kCoverPlaces;
}

std::span<const char* const> enableSwitches() {
    return kEnableSwitches;
}

std::span<const char* const> diagramWidgets() {
    return kDiagramWidgets;
}

// Like the other getters, this returns a view over the same static array on every call, without
// copying.
std::span<const char* const> sectionButtons() {
    return kSectionButtons;
}

} // namespace corvane
