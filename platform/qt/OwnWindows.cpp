#include "platform/qt/OwnWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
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

// Takes the first window shown while more prompts are open than it has seen, and lets it go
// when it is hidden. A prompt is shown as soon as it opens (before its event loop runs), so a
// window that a line handled meanwhile opens (a message box) comes after it.
class OwnWindows::PromptWatch : public QObject {
public:
    explicit PromptWatch(std::function<int()> promptsOpen) : m_promptsOpen(std::move(promptsOpen)) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* e) override {
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isWindow())
            return false;
        std::erase_if(m_prompts, [widget](const QPointer<QWidget>& p) { return !p || p == widget; });
        if (e->type() == QEvent::Show && m_promptsOpen() > static_cast<int>(m_prompts.size()))
            m_prompts.emplace_back(widget);
        return false;
    }
    bool contains(WindowId id) const {
        return std::any_of(m_prompts.begin(), m_prompts.end(), [id](const QPointer<QWidget>& p) {
            return p && p->isVisible() && static_cast<WindowId>(p->internalWinId()) == id;
        });
    }

private:
    std::function<int()> m_promptsOpen;
    std::vector<QPointer<QWidget>> m_prompts;
};

OwnWindows::OwnWindows() = default;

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

bool OwnWindows::ofThisProcess(WindowId id) {
    if (id == 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [id](const QWindow* w) { return w->handle() && static_cast<WindowId>(w->winId()) == id; });
}

void OwnWindows::watchPrompts(std::function<int()> promptsOpen) {
    m_prompts.reset();
    if (promptsOpen)
        m_prompts = std::make_unique<PromptWatch>(std::move(promptsOpen));
}

bool OwnWindows::typablePrompt(WindowId id) const {
    return id != 0 && m_prompts && m_prompts->contains(id);
}

} // namespace corvane
