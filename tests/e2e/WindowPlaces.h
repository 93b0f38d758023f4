#pragma once
// What the window-place tests share: the real program without a tray (openbox, no notification
// area), the places of the main window's controls a person clicks, the diagram's buttons that
// windows placed over the main window leave free where they can, and the frame places compared.
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

namespace corvane::test {

inline const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
inline const std::string kHelpCaption = "Help " + kCaption;
inline const std::string kPassword = "e2e";

// Places (twips) in the main window: "Add button" and "Edit buttons" on the diagram, the help
// button "?" of the top band, and the serial fault mark in the serial panel (4000, 360 of the
// panel; 1650 x 390).
inline constexpr int kAddX = 30 + 7140 + 660, kAddY = 660 + 900 + 165;
inline constexpr int kEditButtonsX = 30 + 7140 + 660, kEditButtonsY = 660 + 1290 + 165;
inline constexpr int kHelpX = 9840 + 187, kHelpY = 150 + 187;
// "in a window" (5790, 1450 of the diagram; 1350 x 285) and the keyboard window of a layout
// never saved ("Default").
inline constexpr int kInAWindowX = 30 + 5790 + 200, kInAWindowY = 660 + 1450 + 140;
inline const std::string kKeyboardCaption = "Default";
inline const std::string kKeyEditorCaption = "Virtual Keyboard in a window Configuration";
// A bare place of the band, between the gear and the links.
inline constexpr int kBandX = 6900, kBandY = 700;
inline constexpr int kMarkX = XPerson::kPanelX + 4000 + 825, kMarkY = XPerson::kPanelY + 360 + 195;
// "Run" in the set editor (106, 130; 125 x 20 pixels) and in a button's edit panel (136, 194;
// 98 x 20 pixels of the panel, which lies at the bottom of the button's window, 231 pixels high).
inline constexpr int kSetRunX = (106 + 62) * 15, kSetRunY = (130 + 10) * 15;
inline constexpr int kPanelRunX = (136 + 49) * 15, kPanelRunFromBottom = (231 - 194 - 10) * 15;

inline bool overlap(const FramePlace& a, const FramePlace& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
inline bool wholeOnScreen(const FramePlace& f) {
    return f.left >= 0 && f.top >= 0 && f.right <= f.screenWidth && f.bottom <= f.screenHeight;
}
inline std::string describe(const std::optional<FramePlace>& f) {
    return f ? std::to_string(f->left) + "," + std::to_string(f->top) + " - " + std::to_string(f->right) + "," +
                   std::to_string(f->bottom)
             : std::string("none");
}

// The diagram's controls a person clicks (the CONFIGURATION buttons, the Enable boxes, the ON/OFF
// switches, the plugin link's button, the on-screen buttons' entries): twips inside the diagram,
// which lies at 30, 660 of the main window's inside.
struct TwipsPlace {
    int left, top, width, height;
};
inline constexpr TwipsPlace kSectionButtons[] = {
    {120, 780, 1260, 1140},   {1440, 780, 1260, 1140}, {120, 2400, 1100, 285},  {120, 2760, 1500, 1000},
    {1800, 2800, 780, 330},   {150, 4455, 1100, 285},  {150, 4800, 1500, 1000}, {1800, 4850, 780, 330},
    {2880, 120, 1100, 285},   {2880, 600, 780, 330},   {2880, 1140, 1500, 420}, {5790, 120, 1100, 285},
    {7140, 900, 1320, 330},   {7140, 1290, 1320, 330}, {5790, 1450, 1350, 285}, {8700, 1755, 1100, 285},
    {8700, 2100, 1500, 1000}, {10350, 2150, 780, 330}, {8700, 3525, 1100, 285}, {8700, 3880, 1500, 1000},
    {10350, 3900, 780, 330},  {10350, 5040, 780, 330},
};
// The part of the main window that windows placed over it keep clear of: its frame from the top
// down to Save (1290 twips below the inside's top).
inline constexpr int kKeepClearPixels = 1290 / 15;

struct Box {
    int left, top, right, bottom; // right and bottom excluded
    bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};
inline Box box(const FramePlace& f) {
    return {f.left, f.top, f.right, f.bottom};
}

// The main window's band and its section buttons on the screen.
struct MainParts {
    Box band;
    std::vector<Box> buttons;
};
inline MainParts mainParts(const FramePlace& main) {
    MainParts parts{{main.left, main.top, main.right, std::min(main.bottom, main.insideTop + kKeepClearPixels)}, {}};
    for (const TwipsPlace& p : kSectionButtons) {
        const int left = main.insideLeft + 30 / 15 + p.left / 15, top = main.insideTop + 660 / 15 + p.top / 15;
        Box b{left, top, left + p.width / 15, top + p.height / 15};
        b.right = std::min(b.right, main.right);
        b.bottom = std::min(b.bottom, main.bottom);
        if (b.left < b.right && b.top < b.bottom)
            parts.buttons.push_back(b);
    }
    return parts;
}
inline int buttonsCovered(const Box& place, const MainParts& parts) {
    return static_cast<int>(
        std::count_if(parts.buttons.begin(), parts.buttons.end(), [&](const Box& b) { return place.meets(b); }));
}
// The fewest section buttons a window of that size can cover, whole on the screen and clear of the
// band: every place tried, pixel by pixel.
inline int fewestCovered(int width, int height, const MainParts& parts, int screenWidth, int screenHeight) {
    int fewest = std::numeric_limits<int>::max();
    for (int x = 0; x + width <= screenWidth; ++x)
        for (int y = 0; y + height <= screenHeight; ++y) {
            const Box place{x, y, x + width, y + height};
            if (!place.meets(parts.band))
                fewest = std::min(fewest, buttonsCovered(place, parts));
        }
    return fewest;
}

class WindowPlaces : public testing::Test {
protected:
    // The configuration password set; unlocked once before unless firstUse.
    // With keyboardWindow, "in a window" is on.
    void prepare(bool firstUse, bool keyboardWindow = false) {
        ConfigFiles files;
        files.controls.setText("INP_PASS_CH", kPassword);
        if (keyboardWindow)
            files.controls.setValue("SW_KB_PAGE", 1);
        files.writeTo(drive);
        if (!firstUse)
            drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    }
    Window start(const std::optional<QProcessEnvironment>& environment = {}) {
        if (!person.ok() || !program.launch({}, environment))
            return 0;
        return person.waitShown(kCaption);
    }
    // Moves a window's frame corner to a place of the screen (as a drag by its title bar would),
    // and waits until it is there.
    static bool moveTo(Window w, int x, int y) {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        auto cornerAt = [&](int waitMs) {
            return waitUntil([&] { return frameCorner(w) == std::make_pair(x, y); }, waitMs);
        };
        XMoveWindow(display, w, x, y);
        XSync(display, False);
        // The window manager puts the inside or the frame there, as the window's gravity says.
        bool there = cornerAt(2000);
        if (!there)
            if (const std::optional<FramePlace> f = framePlace(w)) {
                XMoveWindow(display, w, x + (f->insideLeft - f->left), y + (f->insideTop - f->top));
                XSync(display, False);
                there = cornerAt(5000);
            }
        XCloseDisplay(display);
        return there;
    }

    TempDrive drive;
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    XPerson person;
};

} // namespace corvane::test
