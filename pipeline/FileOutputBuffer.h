#pragma once
// The file output buffer (the Tag of TIM_FILE_OUT): the routed output that File Write has not
// written yet, the lines one after the other with nothing between them. While the file cannot
// be written it is kept up to a bound; past it, whole lines go, never a part of one: the oldest
// kept lines (a quarter of the bound and more at once, so the drop is rare), cut after a line
// end, or the new line itself when it alone is longer than the bound. The count of lines
// dropped is kept in the Tag of the file section's status (AFF_FILE_STATUS) and told in its
// tooltip, until the file channel writes again; the debugger list says so at each drop.
#include <cstddef>
#include <string_view>

namespace corvane {

class Control;
class DebugLog;

constexpr size_t kFileOutputBound = 16 * 1024 * 1024;

// Adds a routed line to the buffer, within `bound` bytes. `status` (may be null) is
// AFF_FILE_STATUS.
void keepFileOutput(Control& buffer, std::string_view line, Control* status, DebugLog* debug,
                    size_t bound = kFileOutputBound);

} // namespace corvane
