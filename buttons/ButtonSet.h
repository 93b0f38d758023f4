#pragma once
// The set of on-screen buttons and its editor's state (F_BUTTONS_CTRL: LST_BUTTONS, one
// entry per button, "n,caption", checked = shown in configuration mode; SCRL_POS_SPEED's Tag,
// the nudge step; SW_BUTTONS_MOVE, "User movable"; LST_SAVE and TIM_SAVE of the deferred save).
//
// It keeps the registry of button windows (a button's number is the index of its entry), the
// hidden template window (number 9999), the command channel on the main window's hidden labels
// AFF_ACTION_CODE(1) (the last command) and AFF_ACTION_CODE(0) (its count; Enabled is the idle
// mark), BUTTONS_REFRESH, the set drag, and the button-set file: its deferred collective save
// and its loader. It is what the command language sees of the buttons (ButtonServices).
#include "buttons/ButtonContext.h"
#include "buttons/ButtonRecord.h"
#include "buttons/ButtonServices.h"
#include "platform/controls/ControlSet.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ButtonSetEditor;
class ButtonWindow;

class ButtonSet : public QObject, public ButtonServices {
    Q_OBJECT
public:
    static constexpr int kMaxButtons = 999;
    static constexpr const char* kMaxButtonsMessage = "Maximum 999 buttons";
    // A save whose records do not all arrive is dropped after this many seconds.
    static constexpr double kSaveTimeoutSeconds = 5;

    explicit ButtonSet(const ButtonContext& context, QObject* parent = nullptr);
    ~ButtonSet() override;

    const ButtonContext& context() const { return m_context; }
    ControlSet& editor() { return m_editor; }

    // The registry, in load order (the template is not part of the set).
    std::vector<ButtonWindow*> buttons() const;
    ButtonWindow* button(int number) const;
    bool contains(const ButtonWindow* window) const;
    // The template window, created hidden at its first use.
    ButtonWindow& templateWindow();
    // A new button window appended to the registry (numbered 9999 until its creator numbers it).
    ButtonWindow& createButton();
    // The registry forgets the window at once (nothing reaches it again); it is destroyed later.
    void unloadButton(ButtonWindow* window);
    // Every button unloaded and the list emptied (the configuration reload).
    void unloadAllButtons();

    // The command channel.
    void sendCommand(const std::string& command);
    bool channelIdle() const;
    const std::string& channelCount() const;
    const std::string& channelCommand() const;
    void AFF_ACTION_CODE_Change(int index);

    // The refresh of every button window, from the last to the first.
    void BUTTONS_REFRESH();
    // Hides every button whose title condition is exactly "START_HIDE".
    void HIDE_START_HIDE_BUTTONS();

    // LST_BUTTONS.
    Control& list() { return m_editor.get("LST_BUTTONS"); }
    bool entryChecked(int number);
    // Appends the entry of a new button ("n,CAPTION", checked) and returns n; -1 (after the
    // message) when the set is full.
    int addEntry();
    // The editor's Delete (the checked entries) and View all / Hide all.
    void B_DELETE_Click();
    void B_VIEW_ALL_Click(int index);
    // The nudge step in twips (SCRL_POS_SPEED.Tag).
    double nudgeStep();

    // The set drag (right or middle button, "User movable"), shared by every window.
    struct Drag {
        bool on = false;
        int button = 0; // the mouse button that started it; its release ends it
        double startX = 0, startY = 0, endX = 0, endY = 0;
    };
    const Drag& drag() const { return m_drag; }
    void dragDown(int button);
    void dragUp(int button);
    void dragTick();

    // The set file. Its Windows path: the instance folder and "\DEFAULT_BUTTONS.CFG".
    std::string setFilePath() const;
    std::string instanceFolder() const;
    // The instance folder on this machine's disk, where the file dialogs start.
    std::string localInstanceFolder() const;
    // Starts the save of the whole set (an empty set deletes the file). A save the person asked
    // for (the set editor's button) tells a failure in a message; one made by the lock or a
    // rule shows the main window's read-only mark, naming the file and why.
    void B_SAVE_CFG_Click(bool asked = false);
    // Starts a save of the whole set to a path of its own (the set file, an export): the
    // records collected for it are written there, and nowhere else. An empty set writes an
    // empty file. A failure is told as above.
    void saveTo(const std::string& path, bool asked = false);
    // A button's answer to "SAVE_ALL": its record for the save to that path.
    void SAVE_BUTTON_LINE(const std::string& path, const ButtonRecord& record);
    void TIM_SAVE_Timer();
    bool savePending() const { return !m_editor.get("LST_SAVE").tag().empty(); }
    // Appends one button per line of the file, then refreshes every button. The set file
    // (DEFAULT_BUTTONS.CFG) not read whole is kept: the read-only mark names it, and no save
    // writes or removes it until a load reads it whole.
    void LOAD_BUTTON_CFG(const std::string& path);
    // The configuration reload: the buttons replaced by the set file's, once it is known to be
    // readable; a set file that cannot be read leaves the buttons as they are (and is kept).
    void reloadSetFile(const std::string& path);
    // The reason the set file is kept, while it is.
    std::optional<std::string> setFileKept() const;
    static constexpr const char* kSetFileName = "DEFAULT_BUTTONS.CFG";
    // One button of a record appended to the set, as the loader makes it (numbered after the
    // others, its entry checked, the channel's count taken); null when the set is full.
    ButtonWindow* addFromRecord(const ButtonRecord& record);

    // Picture files: a name the buttons may read or delete (a bare PICB_*.BMP name), and whether
    // a live button other than `except` uses it.
    static bool isPictureName(const std::string& name);
    bool pictureInUse(const std::string& name, const ButtonWindow* except) const;
    // The local path of a file of the instance folder.
    QString instanceFile(const std::string& name) const;

    // ButtonServices: the buttons in load order.
    int loadedWindowCount() override;
    ControlSet* loadedWindow(int i) override;
    void setWindowVisible(int i, bool visible) override;

    // Whether a window is one of the program's button windows titled "RUN" (the keystroke
    // engine types nothing into it).
    bool isRunButtonWindow(uint64_t windowId) const;

    // The set editor window "All Buttons control", created hidden at its first use.
    ButtonSetEditor& editorView();
    QWidget* editorWindow() const;
    void showEditor();
    void hideEditor();
    // The main window's "Add" (also the editor's): a new button with its panel open.
    void B_ADD_BUTTON_Click();
    // The main window's "Edit": the set editor in front.
    void B_EDIT_BUTTON_Click() { showEditor(); }
    // Run: the configuration is locked (which saves and lays every button out for run mode)
    // and the main window is hidden.
    void runMode();

private:
    void loadButtonFile(const std::string& path, bool replace);
    bool isSetFile(const std::string& path) const;
    void keepSetFile(const std::string& why);
    // A save of the set file while it is kept does nothing (a person who asked is told); true
    // then. A kept file that has gone since (nothing at its name) is kept no more.
    bool refuseKeptSetFile(bool asked);
    void tellSaved(const std::string& path, bool ok, const std::string& reason);
    void createEditorControls();
    void writeSave();
    void endSave();

    ButtonContext m_context;
    ControlSet m_editor;
    std::vector<QPointer<ButtonWindow>> m_buttons;
    std::unique_ptr<ButtonWindow> m_template;
    Drag m_drag;
    QTimer m_dragTimer;
    QTimer m_saveTimer;
    double m_saveStarted = 0;
    bool m_saveAsked = false; // the pending save was asked for by a person
    std::unique_ptr<ButtonSetEditor> m_editorView;
};

} // namespace corvane
