#pragma once
// The host a window's client says it runs on (WM_CLIENT_MACHINE): a process id (_NET_WM_PID)
// names a process of that host only.
#include <string>

typedef struct _XDisplay Display;

namespace corvane {

// The window's WM_CLIENT_MACHINE; empty when it has none (or is gone).
std::string x11ClientMachine(Display* d, unsigned long window);

} // namespace corvane
