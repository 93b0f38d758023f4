#pragma once
// The edit panel of a button window (PIC_BOTTOM), shown in configuration mode while SW_EDIT is
// checked: the button's text, action text, position and size, colour, font, picture,
// transparency and title condition, duplicate, delete, the set editor and Run. Every change
// writes through to the button at once. Colour, font, file and text questions go through
// Dialogs; a cancelled dialog changes nothing.
#include <QObject>
#include <QPixmap>
#include <string>

class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QWidget;

namespace corvane {

class ButtonSet;
class ButtonWindow;
class Control;
class ControlSet;
struct ButtonContext;

class ButtonEditPanel : public QObject {
    Q_OBJECT
public:
    // The size bars' ranges (twips).
    static constexpr int kMaxWidth = 7815;
    static constexpr int kMaxHeight = 3690;

    ButtonEditPanel(ButtonWindow& window, ButtonSet& set, const ButtonContext& context, QWidget* panel);

    void B_COLOR_Click();
    void B_COLOR_MouseMove();
    void B_FONT_Click();
    void B_TRANSPARENT_Click();
    void B_PIC_PASTE_Click();
    void B_PIC_LOAD_Click();
    void B_PIC_CLEAR_Click();
    // Stores the face picture as a new PICB_ file of the instance folder (a 32-bit bitmap that
    // keeps its transparency, written whole, never through a link) and names it in
    // AFF_PIC_NAME; the button's previous picture file goes unless another button shows it.
    // A picture that cannot be written is told in a message and changes nothing (false): the
    // old file and its name stay.
    bool SAVE_PIC();
    // The same for a picture the face does not show yet: a caller shows it only once it is
    // stored, so the button never shows a picture that was not saved (not even while the
    // message says so).
    bool SAVE_PIC(const QPixmap& face);
    void B_DUPLICATE_Click();
    void B_DELETE_Click();
    void B_ALL_BUTTONS_Click();
    void Command1_Click();
    void B_HELP_STRING_Click();
    void B_VISIBLE_ONLY_IF_Click();
    // The size bars: writing a value runs the bar's change (the size box follows).
    void setSizeBar(bool width, int value);
    // The size boxes' step: the bar takes a value within its range, others leave it.
    void followSizeBox(bool width, double value);

    static std::string visibleOnlyIfHelp();
    // The picture of the transparency buttons (the panel's and the set editor's).
    static QIcon transparencyIcon();

private:
    void build(QWidget* panel);
    // The rows of the panel: the texts, the place and size, the title condition, the picture
    // and the actions; the nudge buttons wired to the window's nudges.
    void buildTextRows(QWidget* panel);
    void buildPlaceRows(QWidget* panel);
    void buildPictureRows(QWidget* panel);
    void wireNudges(QWidget* panel);
    QLabel* addLabel(QWidget* panel, const char* text, int x, int y, int w);
    QLineEdit* addEdit(QWidget* panel, const char* name, int x, int y, int w);
    QPushButton* addButton(QWidget* panel, const char* name, const char* caption, const char* tip, int x, int y, int w,
                           void (ButtonEditPanel::*handler)());
    void SCRL_B_SIZE_Change(bool width);
    // Stores the picture (SAVE_PIC) and, once it is stored, shows it on the face (and pressed,
    // for a paste).
    void showAndSavePicture(const QPixmap& picture, bool pressedToo);

    ButtonWindow& m_window;
    ButtonSet& m_set;
    const ButtonContext& m_context;
    QScrollBar* m_barX = nullptr;
    QScrollBar* m_barY = nullptr;
};

} // namespace corvane
