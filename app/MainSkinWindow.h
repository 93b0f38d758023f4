#pragma once
// The main window's side of its skin: the hooks of MainSkin that reach the widgets (the window's
// caption, colours, place, size, visibility and icon, the link controls' targets and the walked
// controls' pictures). The program wires them at start-up; the skin fuzz target wires the same.
// The place is the window's outer corner (its frame, title bar included), where a window manager
// puts a window; the size is the inside, as the rest of the program sizes the window. Pictures
// are written as 32-bit bitmaps that keep their transparency (the icon as ICO data) and read
// in whatever format the file holds.
#include "config/MainSkin.h"
#include "platform/Colour.h"

#include <cstdint>
#include <functional>

namespace corvane {

class FMain;
class HelpLinks;

// The window's colours as the skin last set them (the window keeps only the resolved palette);
// until a skin sets them, the colours the window paints from the start.
struct MainSkinColours {
    uint32_t fore = 0x80000012;
    uint32_t back = Colours::MainWindowBack;
};

// help: the link controls' owner, reached only when a link is read or set.
void wireMainSkinWindow(MainSkin::Hooks& hooks, FMain& window, std::function<HelpLinks&()> help,
                        MainSkinColours& colours);

} // namespace corvane
