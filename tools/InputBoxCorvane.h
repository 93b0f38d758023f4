#pragma once
// SHOW_INPUT_BOX and its window F_InputBoxCorvane: the program's own modal, topmost text prompt
// (a prompt label, a multi-line entry, "OK", "Cancel" and a button that widens the box to the
// screen's width). The module state is shared between the call and the window, one box at a
// time; the texts are emptied after every call, the place and size are kept for the next one.
#include "tools/ToolWindow.h"

#include <QSize>
#include <functional>
#include <string>

namespace corvane {

struct InputBoxModule {
    std::string INPUTBOX_PROMPT;
    std::string INPUTBOX_TITLE;
    std::string INPUTBOX_DEFAULT;
    std::string INPUTBOX_RESULT;
    // Twips; a computed default keeps its fraction.
    double INPUTBOX_LEFT = 0;
    double INPUTBOX_TOP = 0;
    double INPUTBOX_HEIGHT = 0;
    double INPUTBOX_WIDTH = 0;
};

// The window. Form_Load fills it from the module; OK, Cancel, Enter and Escape unload it.
class F_InputBoxCorvane : public ToolWindow {
    Q_OBJECT
public:
    F_InputBoxCorvane(InputBoxModule& module, std::function<int()> screenWidthTwips, QWidget* parent = nullptr);

    void Form_Load();
    void B_OK_Click();
    void B_CANCEL_Click();
    void B_MAX_WIDTH_Click();
    // Enter closes as "OK", Escape as "Cancel"; other keys edit. Returns the key to type.
    int INP_TXT_KeyPress(int keyAscii);
    void INP_TXT_Change();

    bool unloaded() const { return m_unloaded; }
    // The window's own Tag (the left before widening).
    const std::string& tag() const { return m_tag; }

signals:
    void unloadRequested();

protected:
    void Form_Resize() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void unload();

    InputBoxModule& m_module;
    std::function<int()> m_screenWidth;
    std::string m_tag;
    bool m_unloaded = false;
};

class InputBoxCorvane {
public:
    static constexpr int kDefaultWidth = 11655;
    static constexpr int kDefaultHeight = 2355;

    // screenTwips: the screen's size in twips; showModal: loads a fresh window on the module,
    // shows it modally (the program's events go on) and returns once it is unloaded.
    InputBoxCorvane(std::function<QSize()> screenTwips, std::function<void(InputBoxModule&)> showModal);

    std::string SHOW_INPUT_BOX(const std::string& prompt, const std::string& title, const std::string& defaultText,
                               int left, int top, int height, int width);

    InputBoxModule& module() { return m_module; }

    // The real window, run with its own event loop until it is unloaded.
    static void runWindow(InputBoxModule& module, std::function<int()> screenWidthTwips);

private:
    InputBoxModule m_module;
    std::function<QSize()> m_screen;
    std::function<void(InputBoxModule&)> m_showModal;
};

} // namespace corvane
