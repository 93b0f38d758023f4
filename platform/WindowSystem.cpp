#include "platform/WindowSystem.h"

#include <unistd.h>

namespace corvane {

std::string GET_WINDOW_TEXT(WindowSystem& windows, WindowId window) {
    std::string title = windows.windowTitle(window);
    if (title.empty())
        return "<" + std::to_string(window) + ">";
    return title;
}

bool namesThisHost(const std::string& machine) {
    char host[256] = {};
    if (machine.empty() || gethostname(host, sizeof host - 1) != 0)
        return false;
    return machine == host;
}

} // namespace corvane
