#include "platform/OwnWindows.h"

#include <algorithm>

namespace corvane {

void OwnWindows::add(WindowId id, std::string name) {
    if (id == 0 || contains(id))
        return;
    m_entries.push_back({id, std::move(name)});
}

void OwnWindows::remove(WindowId id) {
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

bool OwnWindows::contains(WindowId id) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

} // namespace corvane
