#pragma once
// F_KEYBOARD, the keyboard window, as a model without widgets (KeyboardWidget is its view).
//
// Its keys B_TOUCH(0..count-1) and their number tags AFF_B_NO(0..count-1) are numbered without
// gaps; key 0 always exists. A key's Control holds the key text (Text), the command text
// (Tag), Visible, Enabled, the back colour and the place in twips; its look (fill style,
// border, font, hidden flag) sits beside it. The window's hidden controls: AFF_CFG_NAME (the
// layout's name, the caption follows it), AFF_BIND (the selected key's number), AFF_WIN_POSX /
// AFF_WIN_POSY (the fixed place, twips as text), SW_CFG (1 configuration mode, 0 use mode),
// the marks SHP_ACTIVE, GRID_H, GRID_V, and the timers Timer1 (100 ms, use mode) and
// TIM_CFG_BUTTON (the marks). AFF_BIND always names an existing key: whatever removes keys
// first moves the selection to key 0.
//
// Use mode: a left click on a key runs its command through the press contract (source "BUT");
// a command with "{*P}" / "{*R}" sections runs them at button-down and button-up instead, and
// the key shows the pressed-key colour while the button is held. A key's command may reload
// the layout: the press finds its key again by number and never touches a removed one.
// Configuration mode: clicks select keys, a right drag on the surface moves the selected key,
// with Shift, Ctrl or Alt it resizes it; the editor comes up.
//
// The layout files (KeyboardLayout.h): SAVE_KB_CFG writes the keys and window files as one
// commit (and the picture when there is one); B_LOAD_CFG reads them as every configuration
// file is read (a regular file only, within the bounds). A file of the layout not read whole
// (it cannot be read, or is past a bound) is kept: the read-only mark names it and no save
// writes that layout until a load reads it whole. A name that is not a plain name matches no
// file.
#include "buttons/ButtonContext.h"
#include "config/FileSetCommit.h"
#include "kbwindow/KeyboardLayout.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlSet.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class KeyEditor;

class KeyboardWindow {
public:
    // Looks of a key besides its Control.
    struct KeyLook {
        int fillStyle = 0; // 0 transparent, 1 opaque
        int border = 1;
        KeyFont font;
        std::string hidden;
    };
    struct Key {
        explicit Key(int n);
        Control touch;  // B_TOUCH(n)
        Control number; // AFF_B_NO(n)
        KeyLook look;
    };
    // The view's side: each is optional.
    struct Hooks {
        std::function<void()> keysChanged;       // keys created or removed
        std::function<void()> changed;           // a key, tag or mark changed: repaint later
        std::function<void(int key)> repaintKey; // repaint at once
        std::function<void()> applyMode;         // frame, window state, hide/caption/show
        std::function<void()> applyPlace;        // left, top, width, height, maximized
        std::function<void()> pictureChanged;
        std::function<void(bool on)> setTopmost; // and show
        std::function<void(const std::string&)> setCaption;
        std::function<WindowId()> windowId; // the window's own id (0 without one)
        // P_ACTION_BCLICK of the button template: runs a press or release section.
        std::function<void(const std::string&)> runSection;
    };

    static constexpr uint32_t kYellow = 0x0000FFFF;
    // The most keys a layout holds: key numbers are 16-bit, 0 to 32767.
    static constexpr int kMaxKeys = 32768;

    KeyboardWindow(const ButtonContext& context, KeyEditor& editor);
    ~KeyboardWindow();
    KeyboardWindow(const KeyboardWindow&) = delete;
    KeyboardWindow& operator=(const KeyboardWindow&) = delete;

    ControlSet& controls() { return m_controls; }
    KeyEditor& editor() { return m_editor; }
    Hooks& hooks() { return m_hooks; }
    const ButtonContext& context() const { return m_context; }

    int keyCount() const { return static_cast<int>(m_keys.size()); }
    Key* key(int n) const;
    KeyRecord record(int n) const;
    void applyRecord(int n, const KeyRecord& record);
    // The selected key: AFF_BIND's number rounded.
    int selectedKey() const;
    bool configurationMode() const { return m_controls.value("SW_CFG") != 0; }
    // The pressed key in use mode (-1 when none) and whether it shows the pressed colour.
    int pressedKey() const { return m_pressed; }

    // The window's place in twips and state, as the view last reported or the program set.
    struct Place {
        double left = 0, top = 0, width = 10035, height = 5205;
        bool operator==(const Place&) const = default;
    };
    const Place& place() const { return m_place; }
    void setPlace(const Place& place); // moves the window
    // Whether the program gave the window a place (a layout, the fixed position, "New"); until
    // then the window stays where the window system first put it.
    bool placeSet() const { return m_placeSet; }
    void placeChanged(const Place& place); // the view reports a move or size by the user
    bool maximized() const { return m_maximized; }
    // The view reports that the window system took the window out of the maximized state (the
    // user restored or minimized it): under "Full Screen" the use-mode timer maximizes it again.
    void maximizeEnded() { m_maximized = false; }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    const QImage& picture() const { return m_picture; }
    // The layout stores this picture as a bitmap.
    void setPicture(const QImage& picture);
    // The picture a file's bytes hold; false, the picture unchanged, when they hold none. An
    // icon or a cursor keeps its own file: the layout stores those bytes as they are.
    bool setPictureFromFile(const std::string& bytes);

    // Key set.
    void LOAD_KB_BUTTON(int n);
    void UNLOAD_KB_BUTTONS();
    // Takes key n out of the layout (the editor's delete): the keys after it move down one
    // number, each keeping its record and visibility, and key 0 is selected. The last key
    // stays.
    void removeKey(int n);
    void INIT_AFF_B_NO();

    // Loading and use mode.
    void Form_Load(bool cfgSwitch);
    void B_TOUCH_Click(int n);
    void B_TOUCH_MouseDown(int n, int button);
    void B_TOUCH_MouseUp(int n, int button);
    void Timer1_Timer();

    // Configuration mode.
    void B_TOUCH_GotFocus(int n);
    void AFF_B_NO_Click(int n);
    void Form_MouseDown(int button, int shift, double x, double y);
    void Form_MouseMove(int button, int shift, double x, double y);
    void Form_MouseUp(int button, int shift, double x, double y);
    void Form_Resize();
    void TIM_CFG_BUTTON_Timer();
    void SW_CFG_Click();
    // SW_WIN_TOP_Click of the editor: topmost as "Always on the top" says, and shown.
    void SW_WIN_TOP_Click();

    // Layout files.
    // The result names the file that could not be written (a name that is not plain, or no
    // instance folder, writes nothing and fails too).
    FileSetCommit::Result SAVE_KB_CFG(const std::string& name);
    void B_LOAD_CFG(const std::string& name);
    // Whether the layout was changed since it was last read or written: a key edited in the key
    // editor (markEdited), or the name, the window's options, the pressed-key colour or the
    // picture. The window's place alone does not count (the window system moves the window
    // too), nor a key text a rule shows without its save mark. False before the first load or
    // save.
    bool layoutChanged() const { return m_savedState && (m_edited || *m_savedState != layoutState()); }
    void markEdited() { m_edited = true; }
    // The path on this machine of a layout file of the instance folder; empty for a name that
    // is not plain.
    QString layoutFile(const std::string& fileName) const;

private:
    void createControls();
    void watch(Control& control);
    void showEditor();
    WindowRecord windowRecord() const;
    void applyWindowRecord(const WindowRecord& w);
    std::string layoutState() const;

    const ButtonContext& m_context;
    KeyEditor& m_editor;
    ControlSet m_controls;
    Hooks m_hooks;
    std::vector<std::unique_ptr<Key>> m_keys;
    Place m_place;
    bool m_maximized = false;
    bool m_placeSet = false;
    std::string m_tag;
    QImage m_picture;
    std::string m_pictureFile;               // an icon's or cursor's own file, stored in place of a bitmap
    std::optional<std::string> m_savedState; // layoutState() at the last load or save
    std::vector<std::string> m_keptFiles;    // files of the loaded layout not read whole
    bool m_edited = false;                   // a key edited in the key editor since then
    int m_pressed = -1;
    int m_pressedFill = 0;
    uint32_t m_pressedBack = 0;
};

} // namespace corvane
