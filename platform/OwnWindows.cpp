#include "platform/OwnWindows.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace corvane {

// Follows one form's window id: it appears when Qt creates the window and changes if Qt
// recreates it; the entry goes away with the widget.
class OwnWindows::Tracker : public QObject {
public:
    Tracker(OwnWindows& own, QWidget* form, size_t entry) : QObject(form), m_own(&own), m_form(form), m_entry(entry) {
        form->installEventFilter(this);
        update();
    }
    ~Tracker() override {
        if (!m_own)
            return;
        m_own->m_entries[m_entry].id = 0;
        std::erase(m_own->m_trackers, this);
    }
    void detach() { m_own = nullptr; }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WinIdChange)
            update();
        return false;
    }

private:
    void update() {
        if (m_own)
            m_own->m_entries[m_entry].id = static_cast<WindowId>(m_form->internalWinId());
    }
    OwnWindows* m_own;
    QWidget* m_form;
    size_t m_entry;
};

OwnWindows::~OwnWindows() {
    for (Tracker* t : m_trackers)
        t->detach();
}

void OwnWindows::add(WindowId id, std::string name) {
    if (id == 0 || contains(id))
        return;
    m_entries.push_back({id, std::move(name)});
}

void OwnWindows::remove(WindowId id) {
    if (id == 0)
        return;
    // Entries of tracked forms stay in place (their trackers hold their positions).
    for (Entry& e : m_entries)
        if (e.id == id)
            e.id = 0;
}

void OwnWindows::track(QWidget* form, std::string name) {
    if (!form)
        return;
    m_entries.push_back({0, std::move(name)});
    m_trackers.push_back(new Tracker(*this, form, m_entries.size() - 1)); // owned by the form
}

bool OwnWindows::contains(WindowId id) const {
    return id != 0 && std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

} // namespace corvane
