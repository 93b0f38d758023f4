#pragma once
// F_BUTTON: one on-screen button. A frameless window that floats above the other windows and
// holds one large face; in run mode a press runs the button's action text into the target
// window (ButtonPress.h) and never takes the focus from it; in configuration mode a click opens
// or closes the button's edit panel and the digit keys nudge the button.
//
// The whole state of a button lives in its controls (controls()), by the program's names:
// AFF_B_NO (number; 9999 = the template), B_ACTION (the face: Caption, BackColor, Enabled,
// geometry in twips), INP_STR2SEND (action text), INP_B_TXT, INP_B_POS_X/Y, INP_B_SIZE_X/Y,
// INP_WIN_PRE with AFF_NB_TITLE, SW_GAP, B_TRANSPARENT.Tag, AFF_PIC_NAME, AFF_EVENT_NUMBER,
// ACTION_CODE, SW_EDIT, FR_B_NO, PIC_BOTTOM, FR_STR2SEND, TIM_POS. The window title is the
// layout marker: "RUN" or "EDIT THIS BUTTON" once that mode's layout is applied; any other
// title makes the next refresh lay the window out again.
#include "buttons/ButtonContext.h"
#include "buttons/ButtonRecord.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/TextFont.h"

#include <QPixmap>
#include <QWidget>
#include <string>

namespace corvane {

class ButtonEditPanel;
class ButtonFace;
class ButtonSet;

// The face's font as the button file stores it.
using FaceFont = TextFont;

class ButtonWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateNumber = 9999;
    // Window positions are kept within what X can place: +-32767 pixels.
    static constexpr int kMaxPositionTwips = 32767 * 15;

    ButtonWindow(ButtonSet& set, const ButtonContext& context);
    ~ButtonWindow() override;

    ControlSet& controls() { return m_controls; }
    const ControlSet& controls() const { return m_controls; }
    // The value of AFF_B_NO.
    double number() const;
    bool isTemplate() const { return number() == kTemplateNumber; }

    // The layout marker (the window's caption).
    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    // BorderStyle: 0 no frame, 4 tool window with a title bar.
    int borderStyle() const { return m_borderStyle; }
    // The window's alpha of the last transparency applied (255 opaque).
    int alpha() const { return m_alpha; }
    // Left and top in twips; moving clamps to the range X can place.
    int leftTwips() const;
    int topTwips() const;
    void moveTwips(double left, double top);

    FaceFont& faceFont() { return m_font; }
    void setFaceFont(const FaceFont& font);
    const QPixmap& picture() const { return m_picture; }
    const QPixmap& pressedPicture() const { return m_pressedPicture; }
    void setPicture(const QPixmap& picture) {
        m_picture = picture;
        updateFace();
    }
    void setPressedPicture(const QPixmap& picture) {
        m_pressedPicture = picture;
        updateFace();
    }

    // The press contract of this window (ButtonPress.h) with its face: started now, run from the
    // event loop unless the window was unloaded before its turn came; `done` after it.
    void P_ACTION_BCLICK(std::string text, std::function<void()> done = {});
    // The refresh: lays the window out for the mode, applies the channel's last command once,
    // decides whether the window is shown.
    void TIM_B_CHK_Timer();

    // Face events (the face widget and tests call them). Buttons: 1 left, 2 right, 4 middle.
    void B_ACTION_Click();
    void B_ACTION_MouseDown(int button);
    void B_ACTION_MouseUp(int button);
    // Returns the key to let through (0 swallows it).
    int B_ACTION_KeyPress(int keyAscii);
    void AFF_B_NO_Click();
    // One tick of the set drag's follower.
    void TIM_MOVE_B_Timer();
    // Position keeper: in configuration mode the stored position follows the window.
    void TIM_POS_Timer();
    // One nudge step left, right, up or down.
    void B_POS_X_M_Click() { nudge("INP_B_POS_X", false); }
    void B_POS_X_P_Click() { nudge("INP_B_POS_X", true); }
    void B_POS_Y_M_Click() { nudge("INP_B_POS_Y", false); }
    void B_POS_Y_P_Click() { nudge("INP_B_POS_Y", true); }

    // The button's record for the set file, and the loader's steps with a read record.
    ButtonRecord record() const;
    void applyRecordTexts(const ButtonRecord& record);
    // B_TRANSPARENT.Tag from a number's text; a text that is not a finite number leaves it.
    void setTransparencyTag(const std::string& text);
    void applyRecordPlace(const ButtonRecord& record);
    // Loads the face picture named by AFF_PIC_NAME from the instance folder (only a bare
    // PICB_*.BMP name); no such file leaves the face without picture.
    void loadPictureByName();
    // A new window goes to the window manager's place for it (never moved by the program
    // before); once framed there, that place is written into its position boxes, which then
    // hold it as for any other button. Tries again every 250 ms while the window is not framed.
    void adoptPlace(int attempts = 8);
    bool placedByWindowManager() const { return m_autoPlace; }
    // The number's entry of the set editor's list is written by the text box's change.
    void setNumber(int n);

    // The edit panel's handlers (colour, font, picture, duplicate, delete...).
    ButtonEditPanel& editPanel() { return *m_editPanel; }

    // "Refresh when free": this window's refresh, unless the channel is applying a command.
    void refreshWhenFree();

signals:
    void faceChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void wireHandlers();
    void wirePlaceBoxes();
    void wireTextBoxes();
    void runLayout();
    void configurationLayout();
    void titleWalk();
    bool applyRunCommand();
    // Returns false when the window deleted itself.
    bool applyConfigurationCommand();
    bool deleteCommand(const std::string& numbers);
    void applyShownCommand(const std::string& command);
    void setBorder(int style, bool takesFocus);
    void setFrameFunctions();
    void applyTransparency(double percent);
    // The face's size in pixels (at least 1 x 1).
    QSize faceSize() const;
    void nudge(const char* box, bool forward);
    void updateFace();
    void placeChildren();
    bool alive() const;

    ButtonSet& m_set;
    ButtonContext m_context;
    ControlSet m_controls;
    std::string m_title = "Form1";
    int m_borderStyle = -1;
    bool m_takesFocus = true;
    int m_alpha = 255;
    FaceFont m_font;
    QPixmap m_picture;
    QPixmap m_pressedPicture;
    ButtonFace* m_face = nullptr;
    QWidget* m_panel = nullptr;
    ButtonEditPanel* m_editPanel = nullptr;
    QPoint m_place; // where the program last put the window (pixels)
    int m_placeRetries = 0;
    bool m_autoPlace = true; // never placed by the program: the window manager's place holds
    int m_reframes = 0;      // frame changes whose first placement by the window manager is still due
    std::string m_dragTag;   // TIM_MOVE_B.Tag
    bool m_pressing = false;
    friend class ButtonSet;
};

} // namespace corvane
