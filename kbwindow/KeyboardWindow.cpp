/*
 * Holds the model behind the keyboard window: a control set with the layout name, selection,
 * fixed-place texts, mode checkbox, key template, configuration marks and two timers, plus a list
 * of keys, each a touch label with its number tag. The view learns of changes only through the
 * optional callbacks in m_hooks, and each one is checked before it is called. Key 0 comes from the
 * window's design and the list never shrinks below it. New keys are appended in index order as
 * copies of key 0. In use mode a key runs its command text; in configuration mode it is selected,
 * moved and sized, and the editor shows its fields.
 */
#include "kbwindow/KeyboardWindow.h"

#include "buttons/ButtonPress.h"
#include "buttons/ButtonSections.h"
#include "config/CfgText.h"
#include "config/ReadOnlyMark.h"
#include "kbwindow/KeyEditor.h"
#include "kbwindow/LayoutFileReads.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"
#include "platform/WindowSystem.h"
#include "platform/qt/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using K = Control::Kind;

// Every geometry value that comes from a record or a pointer position passes through here before
// it reaches a control.
int whole(double twips) {
    return toWhole(twips);
}

} // namespace

// Every key's two controls get the same names and differ only by index n, so key n's label and tag
// are told apart by n alone.
KeyboardWindow::Key::Key(int n) : touch("B_TOUCH", n, K::Label), number("AFF_B_NO", n, K::Label) {}

// m_hooks is still empty while the controls are built, which is why every handler and observer
// tests its hook before calling it.
KeyboardWindow::KeyboardWindow(const ButtonContext& context, KeyEditor& editor) : m_context(context), m_editor(editor) {
    createControls();
}

KeyboardWindow::~KeyboardWindow() = default;

void KeyboardWindow::createControls() {
    Control& name = m_controls.add("AFF_CFG_NAME", K::Label);
    name.setText("Default");
    name.setVisible(false);
    // Renaming the layout retitles the window through setCaption, once that hook is set.
    name.setHandler([this] {
        if (m_hooks.setCaption)
            m_hooks.setCaption(m_controls.text("AFF_CFG_NAME"));
    });
    for (const char* label : {"AFF_BIND", "AFF_WIN_POSX", "AFF_WIN_POSY"})
        m_controls.add(label, K::Label).setVisible(false);
    // AFF_BIND holds the selected key's index as text, and selectedKey() parses it back. The two
    // place labels hold the fixed position that Timer1_Timer reads.
    m_controls.setText("AFF_BIND", "0");
    m_controls.setText("AFF_WIN_POSX", "WIN_POSX");
    m_controls.setText("AFF_WIN_POSY", "WIN_POSY");
    Control& mode = m_controls.add("SW_CFG", K::CheckBox);
    mode.setText("Configuration");
    mode.setVisible(false);
    // The mode starts at 1 (configuration) and Form_Load then sets it from the program state.
    mode.setValue(1);
    mode.setHandler([this] { SW_CFG_Click(); });
    // The template of a new layout's first key.
    Control& origin = m_controls.add("B_TOUCH_ORI", K::Label);
    origin.setText("Button Text");
    origin.setBackColor(kYellow);
    origin.setGeometry(3690, 2640, 1755, 1560);
    origin.setVisible(false);
    Control& frame = m_controls.add("SHP_ACTIVE", K::Shape);
    frame.setForeColor(0x000000FF);
    frame.setVisible(false);
    for (const char* line : {"GRID_H", "GRID_V"}) {
        Control& l = m_controls.add(line, K::Shape);
        l.setForeColor(0x00FF0000);
        l.setVisible(false);
    }
    m_controls.add("Timer1", K::Timer).setInterval(100);
    // TIM_CFG_BUTTON is stopped (interval 0) by its own tick once use mode is on, and SW_CFG_Click
    // starts it again.
    m_controls.add("TIM_CFG_BUTTON", K::Timer).setInterval(1);
    // Key 0 and its number tag belong to the window's design.
    auto key0 = std::make_unique<Key>(0);
    key0->touch.setText("Button Text");
    key0->touch.setBackColor(kYellow);
    key0->touch.setGeometry(2265, 975, 1755, 1560);
    key0->number.setText("00");
    key0->number.setGeometry(2265, 975, 0, 0);
    // Only the keys and the three marks are watched, so changes to the other controls never reach
    // the changed hook.
    watch(key0->touch);
    watch(key0->number);
    m_keys.push_back(std::move(key0));
    for (const char* mark : {"SHP_ACTIVE", "GRID_H", "GRID_V"})
        watch(m_controls.get(mark));
}

void KeyboardWindow::watch(Control& control) {
    // Any property change counts. The property itself is ignored and the hook is called once per
    // change.
    control.addObserver([this](Control::Property) {
        if (m_hooks.changed)
            m_hooks.changed();
    });
}

KeyboardWindow::Key* KeyboardWindow::key(int n) const {
    // Out-of-range indexes give nullptr, and every caller either tests for it or passes an index
    // that was already clamped.
    if (n < 0 || n >= keyCount())
        return nullptr;
    return m_keys[static_cast<std::size_t>(n)].get();
}

KeyRecord KeyboardWindow::record(int n) const {
    KeyRecord r;
    const Key* k = key(n);
    // An index with no key yields a default-built record.
    if (!k)
        return r;
    r.fillStyle = k->look.fillStyle;
    r.border = k->look.border;
    r.backColor = k->touch.backColor();
    r.caption = k->touch.text();
    r.font = k->look.font;
    r.height = k->touch.height();
    r.left = k->touch.left();
    r.command = k->touch.tag();
    r.top = k->touch.top();
    r.width = k->touch.width();
    r.hidden = k->look.hidden;
    return r;
}

void KeyboardWindow::applyRecord(int n, const KeyRecord& r) {
    Key* k = key(n);
    if (!k)
        return;
    k->look.fillStyle = r.fillStyle;
    k->look.border = r.border;
    k->look.font = r.font;
    k->look.hidden = r.hidden;
    k->touch.setBackColor(r.backColor);
    k->touch.setText(r.caption);
    k->touch.setTag(r.command);
    // Record geometry is rounded to whole units. The number tag moves to the key's top-left corner
    // but keeps its own size. Visibility is left as it was.
    k->touch.setGeometry(whole(r.left), whole(r.top), whole(r.width), whole(r.height));
    k->number.setGeometry(whole(r.left), whole(r.top), k->number.width(), k->number.height());
    if (m_hooks.repaintKey)
        m_hooks.repaintKey(n);
}

int KeyboardWindow::selectedKey() const {
    const int n = toWhole(readNumber(m_controls.text("AFF_BIND")));
    // The stored index is clamped to an existing key, so "7" with 3 keys selects key 2. The range
    // is never empty, because at least key 0 always exists.
    return std::clamp(n, 0, keyCount() - 1);
}

// Used when the program places the window: it stores the place and asks the view to apply it.
void KeyboardWindow::setPlace(const Place& place) {
    m_place = place;
    m_placeSet = true;
    if (m_hooks.applyPlace)
        m_hooks.applyPlace();
}

// Used when the view reports the place back: it only stores it, so no applyPlace loop starts, and
// the grid is resized only when the size really changed.
void KeyboardWindow::placeChanged(const Place& place) {
    const bool resized = place.width != m_place.width || place.height != m_place.height;
    m_place = place;
    if (resized)
        Form_Resize();
}

void KeyboardWindow::setPicture(const QImage& picture) {
    m_picture = picture;
    // A picture set directly has no file bytes.
    m_pictureFile.clear();
    if (m_hooks.pictureChanged)
        m_hooks.pictureChanged();
}

bool KeyboardWindow::setPictureFromFile(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // The format is peeked before read() so that the raw bytes can be kept afterwards for icon and
    // cursor files only.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // setPicture clears m_pictureFile, so the bytes must be stored after this call, not before it.
    setPicture(image);
    if (format == "ico" || format == "cur")
        m_pictureFile = bytes;
    return true;
}

// ---- Key set ----

void KeyboardWindow::LOAD_KB_BUTTON(int n) {
    // Only the next index is accepted, and only below kMaxKeys. With 3 keys, LOAD_KB_BUTTON(3)
    // adds a key while 2 or 5 do nothing.
    if (n != keyCount() || n >= kMaxKeys)
        return;
    const Key& first = *m_keys.front();
    auto k = std::make_unique<Key>(n);
    k->number.setText(first.number.text());
    k->number.setGeometry(first.number.left(), first.number.top(), first.number.width(), first.number.height());
    // The copied tag text is replaced when INIT_AFF_B_NO renumbers. The tag shows only in
    // configuration mode.
    k->number.setVisible(configurationMode());
    k->touch.setText(first.touch.text());
    k->touch.setTag(first.touch.tag());
    k->touch.setBackColor(first.touch.backColor());
    k->touch.setGeometry(first.touch.left(), first.touch.top(), first.touch.width(), first.touch.height());
    k->look = first.look;
    watch(k->touch);
    watch(k->number);
    m_keys.push_back(std::move(k));
    if (m_hooks.keysChanged)
        m_hooks.keysChanged();
}

void KeyboardWindow::UNLOAD_KB_BUTTONS() {
    // A held key other than key 0 is about to go, so the press is dropped. A press on key 0 is
    // kept because key 0 stays.
    if (m_pressed > 0)
        m_pressed = -1;
    m_keys.resize(1);
    INIT_AFF_B_NO();
    if (m_hooks.keysChanged)
        m_hooks.keysChanged();
}

void KeyboardWindow::removeKey(int n) {
    if (n < 0 || n >= keyCount() || keyCount() <= 1)
        return;
    struct Kept {
        KeyRecord record;
        bool visible;
    };
    // Each other key's record and visibility are copied first and then reapplied, shifted down.
    // Removing key 1 of 4 turns the old keys 0, 2, 3 into keys 0, 1, 2. Key 0 is reused, not
    // loaded again.
    std::vector<Kept> kept;
    for (int i = 0; i < keyCount(); ++i)
        if (i != n)
            kept.push_back({record(i), key(i)->touch.visible()});
    // The selection leaves the keys that go first.
    if (configurationMode())
        B_TOUCH_GotFocus(0);
    else
        m_controls.setText("AFF_BIND", "0");
    // Selection was set to 0 just above, so AFF_BIND never names a removed index while keys are
    // rebuilt.
    UNLOAD_KB_BUTTONS();
    for (int k = 0; k < static_cast<int>(kept.size()); ++k) {
        if (k > 0)
            LOAD_KB_BUTTON(k);
        applyRecord(k, kept[static_cast<std::size_t>(k)].record);
        key(k)->touch.setVisible(kept[static_cast<std::size_t>(k)].visible);
    }
    INIT_AFF_B_NO();
    if (m_hooks.keysChanged)
        m_hooks.keysChanged();
    B_TOUCH_GotFocus(0);
    // The layout after a removal becomes the saved baseline and is not marked edited.
    m_savedState = layoutState();
    m_edited = false;
}

void KeyboardWindow::INIT_AFF_B_NO() {
    for (int i = 0; i < keyCount(); ++i)
        m_keys[static_cast<std::size_t>(i)]->number.setText(std::to_string(i));
}

// ---- Loading and use mode ----

void KeyboardWindow::Form_Load(bool cfgSwitch) {
    if (const LayoutText text = readLayoutText(layoutFile(kDefaultLayoutFile)); text.lines) {
        // An empty layout file gives an empty layout name and an empty tooltip on the editor's
        // default button.
        const std::string first = text.lines->empty() ? std::string() : text.lines->front();
        m_controls.setText("AFF_CFG_NAME", first);
        m_editor.controls().get("B_CONFIG_DEFAULT").setToolTip(first);
    }
    B_LOAD_CFG(m_controls.text("AFF_CFG_NAME"));
    Form_Resize();
    m_controls.setValue("SW_CFG", corvane::configurationMode(m_context.main) ? 1 : 0);
    SW_WIN_TOP_Click();
    // A requested switch forces configuration mode after the program's own mode has been applied.
    if (cfgSwitch)
        m_controls.setValue("SW_CFG", 1);
}

void KeyboardWindow::B_TOUCH_Click(int n) {
    // In configuration mode a click opens the editor on the key tab and selects the key, and
    // nothing runs.
    if (configurationMode()) {
        showEditor();
        m_editor.showKeyTab();
        B_TOUCH_GotFocus(n);
        return;
    }
    Key* k = key(n);
    if (!k)
        return;
    const std::string text = k->touch.tag();
    // A command with a press or release marker is run in sections by MouseDown and MouseUp
    // instead. Here it only reaches B_TOUCH_GotFocus, which does nothing unless SW_CFG is 1.
    if (text.find(kPressMarker) == std::string::npos && text.find(kReleaseMarker) == std::string::npos) {
        // The key's text is read again just before it runs; a key that the wait removed keeps
        // the text it had. The key is selected once it has run, while it is still there.
        std::weak_ptr<void> alive = k->touch.lifetime();
        Control* face = &k->touch;
        PressRun run;
        // The current tag is read if the key still exists. Otherwise the text captured at the
        // click is used.
        run.textAtRun = [face, alive, text] { return alive.expired() ? text : face->tag(); };
        run.done = [this, alive, n] {
            if (!alive.expired())
                B_TOUCH_GotFocus(n);
        };
        P_ACTION_BCLICK(m_context, text, face, std::move(run));
        return;
    }
    B_TOUCH_GotFocus(n);
}

void KeyboardWindow::B_TOUCH_MouseDown(int n, int button) {
    // Only the left button (1), and only in use mode, gives the pressed look and runs the press
    // section.
    if (button != 1 || configurationMode())
        return;
    Key* k = key(n);
    if (!k)
        return;
    m_pressed = n;
    // The key's own fill and colour are saved so that MouseUp can restore them. Only one key's
    // look is saved at a time.
    m_pressedFill = k->look.fillStyle;
    m_pressedBack = k->touch.backColor();
    k->look.fillStyle = 1;
    k->touch.setBackColor(m_editor.pressedColour());
    if (m_hooks.repaintKey)
        m_hooks.repaintKey(n);
    if (auto section = pairedSection(k->touch.tag(), kPressMarker); section && m_hooks.runSection)
        m_hooks.runSection(*section);
}

void KeyboardWindow::B_TOUCH_MouseUp(int n, int button) {
    if (button != 1)
        return;
    Key* k = key(n);
    // The look comes back even when the mode changed while the button was held.
    if (k && m_pressed == n) {
        k->look.fillStyle = m_pressedFill;
        k->touch.setBackColor(m_pressedBack);
        if (m_hooks.repaintKey)
            m_hooks.repaintKey(n);
    }
    // Any left-button release ends the press record, even on a key that was never pressed.
    m_pressed = -1;
    if (!k || configurationMode())
        return;
    if (auto section = pairedSection(k->touch.tag(), kReleaseMarker); section && m_hooks.runSection)
        m_hooks.runSection(*section);
}

void KeyboardWindow::Timer1_Timer() {
    if (configurationMode())
        return;
    const bool fixed = m_editor.option("SW_WIN_FIX");
    const bool full = m_editor.option("SW_FULL_SCREEN");
    if (fixed && !full) {
        Place p = m_place;
        // A fixed place beyond X's 16-bit coordinates is out of range: that side stays.
        const double x = readNumber(m_controls.text("AFF_WIN_POSX"));
        const double y = readNumber(m_controls.text("AFF_WIN_POSY"));
        // Both sides are compared as floats, so tiny double differences do not make setPlace and
        // applyPlace run on every 100-interval tick.
        if (std::fabs(x) <= kMaxWindowTwips && static_cast<float>(p.left) != static_cast<float>(x))
            p.left = static_cast<float>(x);
        if (std::fabs(y) <= kMaxWindowTwips && static_cast<float>(p.top) != static_cast<float>(y))
            p.top = static_cast<float>(y);
        if (!(p == m_place))
            setPlace(p);
    } else if (full && !m_maximized) {
        m_maximized = true;
        if (m_hooks.applyPlace)
            m_hooks.applyPlace();
    }
    if (m_context.windows) {
        const WindowId w = m_context.windows->foregroundWindow();
        const WindowId own = m_hooks.windowId ? m_hooks.windowId() : 0;
        // The last foreground window other than this keyboard, and other than none, is kept as
        // LAST_TARGET_HWND.
        if (w != 0 && w != own)
            m_context.state.LAST_TARGET_HWND = w;
    }
}

// ---- Configuration mode ----

void KeyboardWindow::showEditor() {
    m_editor.show();
}

void KeyboardWindow::B_TOUCH_GotFocus(int n) {
    if (m_controls.value("SW_CFG") != 1)
        return;
    Key* k = key(n);
    if (!k)
        return;
    m_controls.setText("AFF_BIND", std::to_string(n));
    ControlSet& e = m_editor.controls();
    const std::string command = k->touch.tag();
    const std::string width = singleDecimalText(k->touch.width());
    const std::string height = singleDecimalText(k->touch.height());
    const std::string caption = k->touch.text();
    // Fill style 1 (opaque) shows as not transparent (0). Any other fill style shows as
    // transparent (1).
    const int transparent = k->look.fillStyle == 1 ? 0 : 1;
    const int border = k->look.border;
    const int hidden = k->look.hidden == "HIDDEN" ? 1 : 0;
    e.setText("INP_KEYS", command);
    e.setText("INP_SIZE_X", width);
    e.setText("INP_SIZE_Y", height);
    e.setText("INP_KEYS", command);
    e.setText("INP_TXT", caption);
    e.setValue("SW_TRANSPARENT", transparent);
    e.setValue("SW_BORDER_3D", border);
    e.setValue("SW_BUTTON_HIDDEN", hidden);
}

void KeyboardWindow::AFF_B_NO_Click(int n) {
    if (m_controls.value("SW_CFG") == 1)
        m_editor.showKeyTab();
    B_TOUCH_GotFocus(n);
}

void KeyboardWindow::Form_MouseDown(int button, int shift, double x, double y) {
    // A press is treated as a move, so the first press already moves or sizes the key.
    Form_MouseMove(button, shift, x, y);
}

void KeyboardWindow::Form_MouseMove(int button, int shift, double x, double y) {
    if (!configurationMode())
        return;
    if (button == 2) {
        const int n = selectedKey();
        Key* k = key(n);
        if (!k)
            return;
        Control& t = k->touch;
        // With shift held, the right button sizes the selected key to the pointer. A negative
        // width or height keeps that side as it was.
        if (shift != 0) {
            const double w = x - t.left();
            const double h = y - t.top();
            t.setGeometry(t.left(), t.top(), w >= 0 ? whole(w) : t.width(), h >= 0 ? whole(h) : t.height());
            m_editor.controls().setText("INP_SIZE_X", singleDecimalText(t.width()));
            m_editor.controls().setText("INP_SIZE_Y", singleDecimalText(t.height()));
        } else {
            int left = t.left();
            int top = t.top();
            // Without shift, the key's corner follows the pointer, but only inside the window less
            // 200 across and 450 down. With a width of 9000, x stops below 8800.
            if (x >= 0 && x < m_place.width - 200 && whole(x) != left)
                left = whole(x);
            if (y >= 0 && y < m_place.height - 450 && whole(y) != top)
                top = whole(y);
            t.setGeometry(left, top, t.width(), t.height());
            k->number.setGeometry(left, top, k->number.width(), k->number.height());
        }
        if (m_hooks.repaintKey)
            m_hooks.repaintKey(n);
    } else if (button == 1) {
        showEditor();
    }
}

void KeyboardWindow::Form_MouseUp(int, int, double, double) {
    if (configurationMode())
        showEditor();
}

void KeyboardWindow::Form_Resize() {
    if (!configurationMode())
        return;
    Control& v = m_controls.get("GRID_V");
    // The grid lines span the whole window and keep their own offsets.
    v.setGeometry(v.left(), 0, 0, whole(m_place.height));
    Control& h = m_controls.get("GRID_H");
    h.setGeometry(0, h.top(), whole(m_place.width), 0);
}

void KeyboardWindow::TIM_CFG_BUTTON_Timer() {
    Control& frame = m_controls.get("SHP_ACTIVE");
    Control& h = m_controls.get("GRID_H");
    Control& v = m_controls.get("GRID_V");
    if (!configurationMode()) {
        frame.setVisible(false);
        v.setVisible(false);
        h.setVisible(false);
        m_controls.get("TIM_CFG_BUTTON").setInterval(0);
        return;
    }
    // selectedKey() is clamped, so this key always exists.
    const Control& k = key(selectedKey())->touch;
    if (!frame.visible())
        frame.setVisible(true);
    // The frame surrounds the key with a margin of 50 on each side. A key at (1000, 2000) sized
    // 1755×1560 gets a frame at (950, 1950) sized 1855×1660. Setting only on a difference avoids
    // firing the changed hook every tick.
    if (frame.left() != k.left() - 50 || frame.top() != k.top() - 50 || frame.width() != k.width() + 100 ||
        frame.height() != k.height() + 100)
        frame.setGeometry(k.left() - 50, k.top() - 50, k.width() + 100, k.height() + 100);
    if (!h.visible())
        h.setVisible(true);
    if (h.top() != k.top())
        h.setGeometry(h.left(), k.top(), h.width(), 0);
    if (!v.visible())
        v.setVisible(true);
    if (v.left() != k.left())
        v.setGeometry(k.left(), v.top(), 0, v.height());
}

void KeyboardWindow::SW_CFG_Click() {
    const bool config = configurationMode();
    if (config) {
        // Entering configuration re-applies topmost, starts the marks timer, selects the current
        // key and drops maximizing. Leaving it lets the full-screen option decide.
        SW_WIN_TOP_Click();
        m_controls.get("TIM_CFG_BUTTON").setInterval(1);
        B_TOUCH_GotFocus(selectedKey());
        m_maximized = false;
    } else {
        m_maximized = m_editor.option("SW_FULL_SCREEN");
    }
    for (const auto& k : m_keys) {
        k->number.setVisible(config);
        // Every key is shown and enabled first. Keys marked HIDDEN are then hidden, but only in
        // use mode.
        k->touch.setVisible(true);
        k->touch.setEnabled(true);
        if (!config && k->look.hidden == "HIDDEN")
            k->touch.setVisible(false);
    }
    if (m_hooks.applyMode)
        m_hooks.applyMode();
}

void KeyboardWindow::SW_WIN_TOP_Click() {
    // Whether the window stays on top follows the editor's SW_WIN_TOP option.
    if (m_hooks.setTopmost)
        m_hooks.setTopmost(m_editor.option("SW_WIN_TOP"));
}

} // namespace corvane
