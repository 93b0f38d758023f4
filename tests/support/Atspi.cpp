/*
 * Finds nodes in a program's accessibility tree and reads them. forEachWindow picks the top-level
 * windows of the application with the given process id, walkWindow narrows these to the window
 * with the given title, and walk visits nodes depth first up to a fixed depth, stopping as soon as
 * the visitor returns true. The public readers gather names, text lengths or a screen point
 * through such visitors. Those that collect everything return false to keep walking, while
 * centreOf stops at its first match. Each child reference taken is released after its visit, so
 * visitors must not keep the nodes they are given.
 */
#include "tests/support/Atspi.h"

#include <functional>

namespace corvane::test {

namespace {

// How deep below a window the walks look (the editors' controls sit about ten levels down).
constexpr int kMaxDepth = 14;

// Takes ownership of a string returned by an AT-SPI call and frees it, turning null into "".
std::string taken(gchar* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Visits the node and the nodes below it, depth first, until visit returns true; whether it did.
bool walk(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& visit, int depth = 0) {
    // Nodes deeper than kMaxDepth below the window are not visited, and neither is anything under
    // them, so a control placed deeper is never found.
    if (depth > kMaxDepth)
        return false;
    if (visit(node))
        return true;
    const gint n = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < n; ++i)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            const bool done = walk(child, visit, depth + 1);
            // The child is released once its subtree is done, including when the walk stops inside
            // it.
            g_object_unref(child);
            if (done)
                return true;
        }
    return false;
}

// Visits the top-level windows of the program with that process id until visit returns true.
void forEachWindow(qint64 pid, const std::function<bool(AtspiAccessible*)>& visit) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    // Clearing the desktop's cache makes the child counts and names read below come from the bus
    // rather than from a stale copy.
    atspi_accessible_clear_cache(desktop);
    bool done = false;
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps && !done; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app)
            continue;
        // Applications of other processes are skipped without visiting their windows; the process
        // id is compared as an unsigned guint.
        if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
            const gint windows = atspi_accessible_get_child_count(app, nullptr);
            for (gint w = 0; w < windows && !done; ++w)
                if (AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr)) {
                    done = visit(window);
                    g_object_unref(window);
                }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
}

// Visits the nodes of the program's window with that title until visit returns true.
void walkWindow(qint64 pid, const std::string& title, const std::function<bool(AtspiAccessible*)>& visit) {
    // A window with another title is passed over. When several windows share the title, the first
    // whose walk returns true ends the search.
    forEachWindow(pid, [&](AtspiAccessible* window) { return nameOf(window) == title && walk(window, visit); });
}

} // namespace

std::string nameOf(AtspiAccessible* node) {
    return taken(atspi_accessible_get_name(node, nullptr));
}

std::vector<std::string> labelsOf(qint64 pid) {
    std::vector<std::string> out;
    forEachWindow(pid, [&](AtspiAccessible* window) {
        walk(window, [&](AtspiAccessible* node) {
            // The visitor always returns false, so every node of every window of the program is
            // visited.
            if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_LABEL)
                out.push_back(nameOf(node));
            return false;
        });
        return false;
    });
    return out;
}

std::vector<std::string> listItemsOf(qint64 pid, const std::string& title) {
    std::vector<std::string> out;
    walkWindow(pid, title, [&](AtspiAccessible* node) {
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        if (role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TABLE_CELL)
            out.push_back(nameOf(node));
        return false;
    });
    return out;
}

std::vector<int> fieldLengthsOf(qint64 pid, const std::string& title) {
    std::vector<int> out;
    walkWindow(pid, title, [&](AtspiAccessible* node) {
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        // Only entry, password and plain text roles are counted; any other node returns false so
        // the walk goes on.
        if (role != ATSPI_ROLE_ENTRY && role != ATSPI_ROLE_PASSWORD_TEXT && role != ATSPI_ROLE_TEXT)
            return false;
        if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
            out.push_back(atspi_text_get_character_count(text, nullptr));
            g_object_unref(text);
        }
        return false;
    });
    return out;
}

QPoint centreOf(qint64 pid, const std::string& title, AtspiRole role, const std::string& label) {
    QPoint centre(-1, -1);
    walkWindow(pid, title, [&](AtspiAccessible* node) {
        if (atspi_accessible_get_role(node, nullptr) != role ||
            (nameOf(node) != label && taken(atspi_accessible_get_description(node, nullptr)) != label))
            return false;
        if (AtspiComponent* c = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                // A node with no width or height leaves centre at (-1, -1), and the walk goes on
                // to the next match. For example, extents at x 100, y 40 with width 80 and height
                // 20 give (140, 50).
                if (r->width > 0 && r->height > 0)
                    centre = QPoint(r->x + r->width / 2, r->y + r->height / 2);
                g_free(r);
            }
            g_object_unref(c);
        }
        // The walk stops at the first matching node that has extents on the screen.
        return centre.x() >= 0;
    });
    return centre;
}

} // namespace corvane::test
