#pragma once
// The main window's side of its skin: the hooks of MainSkin that reach the widgets (the window's
// caption, colours, place, size, visibility and icon, the link controls' targets and the walked
// controls' pictures). The program wires them at start-up; the skin fuzz target wires the same.
#include "config/MainSkin.h"

#include <cstdint>
#include <functional>

namespace corvane {

class FMain;
class HelpLinks;

// The window's colours as the skin last set them (the window keeps only the resolved palette).
struct MainSkinColours {
    uint32_t fore = 0x80000012;
    uint32_t back = 0x8000000F;
};

// help: the link controls' owner, reached only when a link is read or set.
void wireMainSkinWindow(MainSkin::Hooks& hooks, FMain& window, std::function<HelpLinks&()> help,
                        MainSkinColours& colours);

} // namespace corvane
