#pragma once
// What the debug log needs of the debugger window F_DEBUG while it is open: its list of
// entries and its "Auto Scroll" box. The window registers itself with the debug log at its
// load and unregisters at its unload.
#include <string>

namespace corvane {

class DebuggerWindowList {
public:
    virtual ~DebuggerWindowList() = default;
    virtual int debugCount() const = 0;
    virtual void debugRemoveFirst() = 0;
    virtual void debugAdd(const std::string& entry) = 0;
    virtual bool autoScroll() const = 0;
    virtual void debugSelectLast() = 0;
};

} // namespace corvane
