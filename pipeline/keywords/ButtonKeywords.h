#pragma once
// "{BUTTON_SHOW[", "{BUTTON_HIDE[", "{BUTTON_COLOR[", "{BUTTON_TXT[", "{TX_BUTTON_TXT[" (the
// on-screen button windows) and "{WBUTTON_SHOW[", "{WBUTTON_HIDE[", "{WBUTTON_COLOR[",
// "{WBUTTON_TXT[", "{PTX_BUTTON_TXT[", "{WBUTTON_LOAD[" (the keys of the keyboard window):
// show, hide, colour, read and relabel them, and load a keyboard layout.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerButtonKeywords(KeywordRegistry& registry);

} // namespace corvane
