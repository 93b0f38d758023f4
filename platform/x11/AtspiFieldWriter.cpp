#include "platform/x11/AtspiFieldWriter.h"

#include "platform/Ansi.h"

#include <atspi/atspi.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace corvane {

namespace {

struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectUnref>;

// The error slot of one request; a set error means the target did not answer (in time).
class Error {
public:
    ~Error() { reset(); }
    GError** slot() {
        reset();
        return &m_error;
    }
    bool set() const { return m_error != nullptr; }

private:
    void reset() {
        if (m_error)
            g_error_free(m_error);
        m_error = nullptr;
    }
    GError* m_error = nullptr;
};

std::string ansiName(AtspiAccessible* node, Error& error) {
    gchar* name = atspi_accessible_get_name(node, error.slot());
    if (!name)
        return {};
    std::string out = utf8ToAnsi(name);
    g_free(name);
    return out;
}

// AT-SPI once per process, with short time-outs also for programs that have just started (the
// library waits up to 15 s for those by default). Nothing without a session bus: the library
// would start a bus of its own. A failed start is undone, so that a later use tries again.
bool ready() {
    static bool started = false;
    if (started)
        return true;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    atspi_set_timeout(AtspiFieldWriter::CALL_TIMEOUT_MS, 0);
    if (atspi_init() > 1) {
        atspi_exit();
        return false;
    }
    started = true;
    return true;
}

class Search {
public:
    using Clock = std::chrono::steady_clock;

    Search() : m_end(Clock::now() + std::chrono::milliseconds(AtspiFieldWriter::SEARCH_BUDGET_MS)) {}

    bool late() const { return Clock::now() >= m_end; }

    // The frame of the window, or nothing.
    Accessible frame(int64_t pid, const std::string& title) {
        if (!ready())
            return nullptr;
        Accessible desktop(atspi_get_desktop(0));
        if (!desktop)
            return nullptr;
        // Applications come and go and windows change their titles: ask afresh each time.
        atspi_accessible_clear_cache(desktop.get());
        Error error;
        const gint apps = atspi_accessible_get_child_count(desktop.get(), error.slot());
        const pid_t self = getpid();
        for (gint i = 0; i < apps && !late(); ++i) {
            Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, error.slot()));
            if (!app)
                continue;
            const guint appPid = atspi_accessible_get_process_id(app.get(), error.slot());
            if (error.set() || static_cast<pid_t>(appPid) == self)
                continue;
            if (pid != 0 && static_cast<int64_t>(appPid) != pid)
                continue;
            if (Accessible f = frameOf(app.get(), title, pid != 0))
                return f;
        }
        return nullptr;
    }

    // The window's controls of one kind in document order, up to `upTo` of them (0: all).
    // False when a request failed (the program does not answer).
    bool collect(AtspiAccessible* frame, ControlKind kind, size_t upTo, std::vector<Accessible>& found,
                 std::vector<std::string>* captions) {
        Error error;
        std::vector<Accessible> stack;
        stack.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(frame)));
        int visited = 0;
        while (!stack.empty() && !late() && visited < AtspiFieldWriter::MAX_NODES) {
            Accessible node = std::move(stack.back());
            stack.pop_back();
            ++visited;
            const AtspiRole role = atspi_accessible_get_role(node.get(), error.slot());
            if (error.set())
                return false;
            if (matches(node.get(), role, kind)) {
                if (captions) {
                    captions->push_back(ansiName(node.get(), error));
                    if (error.set())
                        return false;
                }
                found.push_back(std::move(node));
                if (upTo && found.size() >= upTo)
                    return true;
                continue; // a field's or a button's own parts are not controls of their own
            }
            const gint n = atspi_accessible_get_child_count(node.get(), error.slot());
            if (error.set())
                return false;
            // Pushed last first, so the first child is visited next.
            for (gint i = n - 1; i >= 0; --i) {
                if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node.get(), i, error.slot()))
                    stack.emplace_back(child);
                if (error.set())
                    return false;
            }
        }
        return true;
    }

private:
    static bool matches(AtspiAccessible* node, AtspiRole role, ControlKind kind) {
        if (kind == ControlKind::Button)
            return role == ATSPI_ROLE_PUSH_BUTTON;
        if (role != ATSPI_ROLE_ENTRY && role != ATSPI_ROLE_TEXT && role != ATSPI_ROLE_PASSWORD_TEXT)
            return false;
        std::unique_ptr<AtspiEditableText, GObjectUnref> editable(atspi_accessible_get_editable_text_iface(node));
        return editable != nullptr;
    }

    // The application's top-level window with that title; an application of the known process
    // with a single window gives that one whatever its name.
    Accessible frameOf(AtspiAccessible* app, const std::string& title, bool knownProcess) {
        Error error;
        const gint n = atspi_accessible_get_child_count(app, error.slot());
        if (error.set())
            return nullptr;
        Accessible only;
        for (gint i = 0; i < n && !late(); ++i) {
            Accessible window(atspi_accessible_get_child_at_index(app, i, error.slot()));
            if (error.set())
                return nullptr;
            if (!window)
                continue;
            if (ansiName(window.get(), error) == title && !error.set())
                return window;
            if (error.set())
                return nullptr;
            if (n == 1)
                only = std::move(window);
        }
        return knownProcess ? std::move(only) : nullptr;
    }

    Clock::time_point m_end;
};

// The control with that number, or nothing.
Accessible numbered(int64_t pid, const std::string& title, ControlKind kind, int number) {
    if (number < 1)
        return nullptr;
    Search search;
    Accessible frame = search.frame(pid, title);
    if (!frame)
        return nullptr;
    std::vector<Accessible> found;
    if (!search.collect(frame.get(), kind, static_cast<size_t>(number), found, nullptr) ||
        found.size() < static_cast<size_t>(number))
        return nullptr;
    return std::move(found[static_cast<size_t>(number) - 1]);
}

} // namespace

ForeignControls AtspiFieldWriter::controls(int64_t pid, const std::string& title, ControlKind kind) {
    ForeignControls out;
    Search search;
    Accessible frame = search.frame(pid, title);
    if (!frame)
        return out;
    std::vector<Accessible> found;
    std::vector<std::string> captions;
    if (!search.collect(frame.get(), kind, 0, found, &captions))
        return out;
    out.accessible = true;
    for (size_t i = 0; i < captions.size(); ++i)
        out.controls.push_back({static_cast<int>(i) + 1, captions[i]});
    return out;
}

bool AtspiFieldWriter::setText(int64_t pid, const std::string& title, int number, const std::string& text) {
    Accessible field = numbered(pid, title, ControlKind::Field, number);
    if (!field)
        return false;
    std::unique_ptr<AtspiEditableText, GObjectUnref> editable(atspi_accessible_get_editable_text_iface(field.get()));
    if (!editable)
        return false;
    Error error;
    const std::string utf8 = ansiToUtf8(text);
    return atspi_editable_text_set_text_contents(editable.get(), utf8.c_str(), error.slot()) && !error.set();
}

bool AtspiFieldWriter::press(int64_t pid, const std::string& title, int number) {
    Accessible button = numbered(pid, title, ControlKind::Button, number);
    if (!button)
        return false;
    std::unique_ptr<AtspiAction, GObjectUnref> action(atspi_accessible_get_action_iface(button.get()));
    if (!action)
        return false;
    Error error;
    // Action 0 is the press ("Press" in Qt, "click" in GTK).
    return atspi_action_do_action(action.get(), 0, error.slot()) && !error.set();
}

} // namespace corvane
