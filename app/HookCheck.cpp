/*
 * Sorts each hook that a check looked at into two groups: left empty without being listed, or
 * listed as empty but filled. findings() adds each listed entry that no check looked at. tell()
 * prints each finding only once per object, and enforce() aborts only when CORVANE_CHECK_HOOKS is
 * set to exactly "1".
 */
#include "app/HookCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane {

HookCheck::HookCheck(std::vector<KnownEmpty> knownEmpty) : m_knownEmpty(std::move(knownEmpty)) {}

void HookCheck::seen(const std::string& hook, bool empty) {
    // Every hook is remembered, empty or not, so that findings() can tell a listed entry that no
    // struct holds. An empty hook that is listed lands in neither list.
    m_seen.push_back(hook);
    const bool known =
        std::any_of(m_knownEmpty.begin(), m_knownEmpty.end(), [&](const KnownEmpty& e) { return hook == e.hook; });
    if (empty && !known)
        m_empty.push_back(hook);
    else if (!empty && known)
        m_listedButFilled.push_back(hook);
}

std::vector<std::string> HookCheck::findings() const {
    std::vector<std::string> found;
    for (const std::string& hook : m_empty)
        found.push_back(hook + ": left empty");
    for (const std::string& hook : m_listedButFilled)
        found.push_back(hook + ": listed as empty, but filled");
    for (const KnownEmpty& e : m_knownEmpty)
        if (std::find(m_seen.begin(), m_seen.end(), e.hook) == m_seen.end())
            found.push_back(std::string(e.hook) + ": listed as empty, but no struct checked holds it");
    return found;
}

std::string HookCheck::report() const {
    std::string text;
    for (const std::string& finding : findings())
        text += "selvarin: hook " + finding + "\n";
    return text;
}

// Only the exact value "1" counts; for example, "true" or "yes" do not.
bool HookCheck::enforced() {
    const char* value = std::getenv("CORVANE_CHECK_HOOKS");
    return value && std::strcmp(value, "1") == 0;
}

void HookCheck::tell() {
    for (const std::string& finding : findings()) {
        // Repeats are matched by the finding's whole text.
        if (std::find(m_told.begin(), m_told.end(), finding) != m_told.end())
            continue;
        m_told.push_back(finding);
        const std::string line = "selvarin: hook " + finding + "\n";
        std::fputs(line.c_str(), stderr);
        if (m_debugger)
            m_debugger("hook " + finding);
    }
    std::fflush(stderr);
}

void HookCheck::enforce() {
    tell();
    // The findings are computed again, so a finding told earlier still causes the abort.
    if (enforced() && !findings().empty())
        std::abort();
}

} // namespace corvane
