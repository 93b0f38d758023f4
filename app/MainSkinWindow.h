#pragma once
// The main window as its skin sees it: the window's caption, place, size and visibility, the
// pictures of its controls and its icon, read from and written to the widgets.
// The place is the window's outer corner (its frame, title bar included), where a window manager
// puts a window; the size is the inside, as the rest of the program sizes the window. Pictures
// are written as 32-bit bitmaps that keep their transparency (the icon as ICO data) and read
// in whatever format the file holds.
#include "config/MainSkin.h"

namespace corvane {

class FMain;

void wireMainWindowSkin(MainSkin::Hooks& hooks, FMain& window);

} // namespace corvane
