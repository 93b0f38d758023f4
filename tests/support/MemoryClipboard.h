#pragma once
// A clipboard of the test's own: what was set is read back; the desktop's clipboard is never
// touched.
#include "platform/Clipboard.h"

#include <string>

namespace corvane::test {

class MemoryClipboard : public Clipboard {
public:
    std::string held;
    std::string text() override { return held; }
    void setText(const std::string& text) override { held = text; }
};

} // namespace corvane::test
