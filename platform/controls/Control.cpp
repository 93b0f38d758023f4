/*
 * Holds a window control's properties as plain values and tells observers about each change. Each
 * setter stores the new value and calls notify, which runs every registered observer with the
 * changed property; all but setGeometry, appendTag, clear and the list and selection edits first
 * return early when the value is unchanged. setText, setValue and setListIndex also run the
 * control's handler, depending on its kind. The userSet* entry points set m_quietObserver before
 * calling those setters, so the next notify skips the binder the change came from. Handlers and
 * observers are called through copies, so a callback may replace itself while it runs.
 */
#include "platform/controls/Control.h"

#include <algorithm>
#include <utility>

namespace corvane {

namespace {
const std::string kEmpty;
}

// Text, list and combo boxes start with a different background value from the member default; the
// binder's resolveColour maps its low byte 0x05 to the palette's Base colour.
Control::Control(std::string name, int index, Kind kind) : m_name(std::move(name)), m_index(index), m_kind(kind) {
    if (kind == Kind::TextBox || kind == Kind::ListBox || kind == Kind::ComboBox)
        m_backColor = 0x80000005;
}

void Control::notify(Property p) {
    // A user's change skips its own widget for this one notification only.
    const int quiet = std::exchange(m_quietObserver, -1);
    if (m_observers.empty())
        return;
    // Observers may be added or removed while running: iterate over a copy of the ids.
    auto copy = m_observers;
    for (auto& [id, fn] : copy)
        if (id != quiet)
            fn(p);
}

void Control::runHandler() {
    // Without the copy, a handler that calls setHandler would destroy the std::function that is
    // still executing.
    if (m_handler) {
        auto h = m_handler; // the handler may replace itself
        h();
    }
}

void Control::setText(std::string text) {
    // Equal text returns before notify and the handler, which also ends a widget echo that writes
    // back the text it was just shown.
    if (text == m_text)
        return;
    m_text = std::move(text);
    notify(Property::Text);
    if (m_kind == Kind::TextBox || m_kind == Kind::ComboBox || m_kind == Kind::Label)
        runHandler();
}

void Control::setValue(int value) {
    // Option buttons store only True or False: setValue(1) becomes -1, so on a button that is
    // already set it does nothing.
    if (m_kind == Kind::OptionButton)
        value = value ? True : False;
    if (value == m_value)
        return;
    m_value = value;
    notify(Property::Value);
    // Other buttons in the group are cleared directly rather than through setValue, so they notify
    // their observers but never run their own handlers.
    if (m_group && value == True)
        for (Control* other : *m_group)
            if (other != this && other->m_value != False) {
                other->m_value = False;
                other->notify(Property::Value);
            }
    // Check boxes run Click on any change; option buttons run it only when turned on.
    if (m_kind == Kind::CheckBox || (m_kind == Kind::OptionButton && value == True))
        runHandler();
}

void Control::setTag(std::string tag) {
    if (tag == m_tag)
        return;
    m_tag = std::move(tag);
    notify(Property::Tag);
}

void Control::appendTag(std::string_view more, size_t dropFront) {
    if (more.empty() && dropFront == 0)
        return;
    // dropFront is clamped to the length: tag "abcdef", more "gh" and dropFront 2 give "cdefgh";
    // dropFront 10 gives "gh".
    m_tag.erase(0, std::min(dropFront, m_tag.size()));
    m_tag.append(more);
    notify(Property::Tag);
}

void Control::setToolTip(std::string tip) {
    if (tip == m_toolTip)
        return;
    m_toolTip = std::move(tip);
    notify(Property::ToolTip);
}

void Control::setToolTipNote(std::string note) {
    if (note == m_toolTipNote)
        return;
    m_toolTipNote = std::move(note);
    notify(Property::ToolTip);
}

std::string Control::shownToolTip() const {
    if (m_toolTipNote.empty())
        return m_toolTip;
    // Tooltip "Port" and note "busy" give "Port - busy"; with an empty tooltip, only the note is
    // shown.
    return m_toolTip.empty() ? m_toolTipNote : m_toolTip + " - " + m_toolTipNote;
}

void Control::setVisible(bool v) {
    if (v == m_visible)
        return;
    m_visible = v;
    notify(Property::Visible);
}

void Control::setEnabled(bool e) {
    if (e == m_enabled)
        return;
    m_enabled = e;
    notify(Property::Enabled);
}

void Control::setBackColor(uint32_t c) {
    if (c == m_backColor)
        return;
    m_backColor = c;
    notify(Property::BackColor);
}

void Control::setForeColor(uint32_t c) {
    if (c == m_foreColor)
        return;
    m_foreColor = c;
    notify(Property::ForeColor);
}

void Control::setGeometry(int left, int top, int width, int height) {
    // Geometry has no equality check, so every call notifies.
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    notify(Property::Geometry);
}

const std::string& Control::item(int i) const {
    if (i < 0 || i >= listCount())
        return kEmpty;
    return m_items[static_cast<size_t>(i)];
}

void Control::addItem(std::string text) {
    m_items.push_back(std::move(text));
    m_selected.push_back(false);
    notify(Property::List);
}

void Control::insertItem(int i, std::string text) {
    // Any index outside 0..listCount, including -1, appends at the end.
    if (i < 0 || i > listCount())
        i = listCount();
    m_items.insert(m_items.begin() + i, std::move(text));
    m_selected.insert(m_selected.begin() + i, false);
    // The current item keeps its place: with ListIndex 2, inserting at 1 moves it to 3. A
    // ListIndex of -1 never shifts, because i is at least 0 here.
    if (m_listIndex >= i)
        ++m_listIndex;
    notify(Property::List);
}

void Control::setItem(int i, std::string text) {
    if (i < 0 || i >= listCount())
        return;
    m_items[static_cast<size_t>(i)] = std::move(text);
    notify(Property::List);
}

void Control::removeItem(int i) {
    if (i < 0 || i >= listCount())
        return;
    m_items.erase(m_items.begin() + i);
    m_selected.erase(m_selected.begin() + i);
    // With ListIndex 3, removing item 1 gives 2, and removing item 3 clears it to -1.
    if (m_listIndex == i)
        m_listIndex = -1;
    else if (m_listIndex > i)
        --m_listIndex;
    notify(Property::List);
}

void Control::clear() {
    m_items.clear();
    m_selected.clear();
    m_listIndex = -1;
    // The combo text is cleared without a Text notification; the binder's List handling rewrites
    // the edit text from the model.
    if (m_kind == Kind::ComboBox)
        m_text.clear();
    notify(Property::List);
}

void Control::setListIndex(int i) {
    if (i < -1 || i >= listCount())
        return;
    if (i == m_listIndex)
        return;
    m_listIndex = i;
    // The item is copied into the text directly rather than through setText, so Change does not
    // run and the handler below runs once.
    if (m_kind == Kind::ComboBox && i >= 0) {
        m_text = m_items[static_cast<size_t>(i)];
        notify(Property::Text);
    }
    notify(Property::ListIndex);
    runHandler();
}

bool Control::selected(int i) const {
    if (i < 0 || i >= listCount())
        return false;
    // The current index counts as selected even when its own flag is false.
    return m_selected[static_cast<size_t>(i)] || i == m_listIndex;
}

void Control::setSelected(int i, bool on) {
    if (i < 0 || i >= listCount())
        return;
    m_selected[static_cast<size_t>(i)] = on;
    // Selection flags have no property of their own, so observers are told ListIndex.
    notify(Property::ListIndex);
}

void Control::setInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    notify(Property::Interval);
}

void Control::setEventHandler(Event event, std::function<void()> handler) {
    m_events[static_cast<int>(event)] = std::move(handler);
}

void Control::clearHandlers() {
    m_handler = nullptr;
    for (auto& h : m_events)
        h = nullptr;
    m_keyPress = nullptr;
}

void Control::fire(Event event) {
    if (auto& h = m_events[static_cast<int>(event)]) {
        auto copy = h; // the handler may replace itself
        copy();
    }
}

int Control::keyPress(int keyAscii) {
    if (!m_keyPress)
        return keyAscii;
    auto copy = m_keyPress;
    // When a handler is set, its return value replaces the code; returning the same code tells the
    // binder to let the widget handle the key.
    return copy(keyAscii);
}

int Control::addObserver(std::function<void(Property)> observer) {
    const int id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void Control::removeObserver(int id) {
    std::erase_if(m_observers, [id](const auto& o) { return o.first == id; });
}

// Only the notification of the user's own change skips the widget it came from; whatever the
// handler then changes (the same control included) reaches every widget.
void Control::userSetText(std::string text, int from) {
    // If setText notifies nothing, the quiet id would remain set and mute this binder on a later,
    // unrelated change.
    m_quietObserver = from;
    setText(std::move(text));
    m_quietObserver = -1; // unchanged: nothing was notified
}

void Control::userSetValue(int value, int from) {
    m_quietObserver = from;
    setValue(value);
    m_quietObserver = -1; // unchanged: nothing was notified
}

void Control::userSetListIndex(int i, int from) {
    // For a combo box, the quiet id is spent on the Text notification, so the following ListIndex
    // notification still reaches this binder.
    m_quietObserver = from;
    setListIndex(i);
    m_quietObserver = -1; // unchanged: nothing was notified
}

} // namespace corvane
