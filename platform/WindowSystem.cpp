#include "platform/WindowSystem.h"

namespace corvane {

std::string GET_WINDOW_TEXT(WindowSystem& windows, WindowId window) {
    std::string title = windows.windowTitle(window);
    if (title.empty())
        return "<" + std::to_string(window) + ">";
    return title;
}

} // namespace corvane
