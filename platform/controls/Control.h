#pragma once
// One control of a window as the rest of the program sees it: the properties the windowing
// runtime gives a control (text or caption, value, tag, visibility, colours, list items...),
// held here as plain values. A widget, when there is one, is a view bound to this model
// (ControlBinder); tests and engine code use the model without widgets.
//
// Writing Text or Value from code runs the control's handler exactly as a user's change does
// (the start-up relies on it): text boxes, combo boxes and labels run Change when the text
// differs; check boxes and option buttons run Click when the value differs; list boxes run
// Click when ListIndex changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class Control {
public:
    enum class Kind { TextBox, Label, CheckBox, OptionButton, ComboBox, ListBox, Button, Frame, Picture, Shape, Timer };
    enum class Property {
        Text,
        Value,
        Tag,
        Visible,
        Enabled,
        BackColor,
        ForeColor,
        List,
        ListIndex,
        Interval,
        ToolTip,
        Geometry
    };

    // Option-button and Boolean property values as the runtime writes them.
    static constexpr int True = -1;
    static constexpr int False = 0;

    Control(std::string name, int index, Kind kind);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return m_name; }
    int index() const { return m_index; }
    Kind kind() const { return m_kind; }

    // Text of a text or combo box; caption of a label, button, check box, option button or frame.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // Check box 0/1/2 (unchecked, checked, grayed); option button True (-1) or False (0).
    int value() const { return m_value; }
    void setValue(int value);
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag);
    // Adds to the end of the tag in place (a long tag used as a buffer is not copied), after
    // dropping its first `dropFront` characters.
    void appendTag(std::string_view more, size_t dropFront = 0);
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(std::string tip);
    // A passing state the widget's tooltip tells after the control's own tooltip (why a port
    // failed): shown, but not part of the tooltip a skin or the design gives the control, so a
    // skin saved meanwhile keeps its own text and the design or skin text stays when it clears.
    const std::string& toolTipNote() const { return m_toolTipNote; }
    void setToolTipNote(std::string note);
    // What the widget shows: the tooltip, then " - " and the note when there is one.
    std::string shownToolTip() const;
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool e);
    uint32_t backColor() const { return m_backColor; }
    void setBackColor(uint32_t c);
    uint32_t foreColor() const { return m_foreColor; }
    void setForeColor(uint32_t c);

    // Position and size in twips.
    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setGeometry(int left, int top, int width, int height);

    // List and combo boxes.
    const std::vector<std::string>& items() const { return m_items; }
    int listCount() const { return static_cast<int>(m_items.size()); }
    const std::string& item(int i) const;
    void addItem(std::string text);
    void insertItem(int i, std::string text);
    void setItem(int i, std::string text);
    void removeItem(int i);
    void clear();
    int listIndex() const { return m_listIndex; }
    void setListIndex(int i);
    bool selected(int i) const;
    void setSelected(int i, bool on);

    // Timers: the interval in milliseconds, 0 = stopped (Enabled also stops it).
    int interval() const { return m_interval; }
    void setInterval(int ms);

    // The control's event handler: Change for texts, Click for values and list selection.
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    // Events of the widget besides changes and clicks: focus lost or gained, a double click, a
    // combo box's list about to open, a click on a control without a value (a label). The
    // binder or the window fires them; a handler may be set by any part of the program that owns
    // the behaviour.
    enum class Event { LostFocus, GotFocus, DblClick, DropDown, Click };
    void setEventHandler(Event event, std::function<void()> handler);
    void fire(Event event);
    // KeyPress: gets the ANSI code of a typed character (13 Enter, 8 Backspace, 27 Escape) and
    // returns the code to type instead; 0 swallows the key.
    void setKeyPressHandler(std::function<int(int)> handler) { m_keyPress = std::move(handler); }
    bool hasKeyPressHandler() const { return static_cast<bool>(m_keyPress); }
    // Drops every handler: the window that set them is going away, and its widgets' last events
    // (the focus leaving a box as it is destroyed) must not reach it.
    void clearHandlers();
    int keyPress(int keyAscii);

    // Option buttons of one group (one control array): selecting one clears the others.
    void setOptionGroup(std::vector<Control*>* group) { m_group = group; }
    // Observers (widget binders) learn of every property change.
    int addObserver(std::function<void(Property)> observer);
    void removeObserver(int id);
    // Expires when the control is destroyed, so a binder that outlives it can tell.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }

    // Called by a widget binder (observer `from`) when the user changed its widget: stores the
    // value and runs the handler, without echoing the change back to that binder.
    void userSetText(std::string text, int from);
    void userSetValue(int value, int from);
    void userSetListIndex(int i, int from);

private:
    void notify(Property p);
    void runHandler();

    std::string m_name;
    int m_index;
    Kind m_kind;
    std::string m_text;
    int m_value = 0;
    std::string m_tag;
    std::string m_toolTip;
    std::string m_toolTipNote;
    bool m_visible = true;
    bool m_enabled = true;
    uint32_t m_backColor = 0x8000000F;
    uint32_t m_foreColor = 0x80000012;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    std::vector<std::string> m_items;
    std::vector<bool> m_selected;
    int m_listIndex = -1;
    int m_interval = 0;
    std::function<void()> m_handler;
    std::vector<Control*>* m_group = nullptr;
    std::function<void()> m_events[5];
    std::function<int(int)> m_keyPress;
    std::vector<std::pair<int, std::function<void(Property)>>> m_observers;
    int m_nextObserver = 1;
    int m_quietObserver = -1;
    std::shared_ptr<void> m_lifetime = std::make_shared<char>(0);
};

} // namespace corvane
