#pragma once
// The help window F_HELP: the words the password box accepts, how to start named instances of
// the program, and a contact paragraph, with copies of the main window's manual link, web
// links, support link, logo and contact labels below. Each load copies what the main window
// holds at that moment; the window keeps nothing between showings.
#include "tools/ToolWindow.h"

#include <QPixmap>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class Shell;

// What the help window reads of the main window at its load.
struct HelpWindowSource {
    const ControlSet* main = nullptr;                       // link texts, labels, B_MIN
    std::function<std::string(const std::string&)> linkUrl; // target of a main link control
    std::function<std::string()> mainCaption;
    std::function<QRect()> mainFrameTwips; // left, top, width, height
    // The configuration password's default while it is still the one in use, else nothing.
    std::function<std::optional<std::string>()> defaultPasswordInUse;
    // The exit word's default while it is still the one in force, else nothing.
    std::function<std::optional<std::string>()> defaultExitWordInUse;
    // Until it is known whether a stored word is its default (a derivation, done by the password
    // worker off the window thread), the two above name none. This asks the worker to learn it:
    // true when it will, and then calls back (while alive holds true) once it has.
    std::function<bool(std::shared_ptr<bool> alive, std::function<void()> then)> learnDefaultWords;
    std::function<QPixmap(const std::string&, int)> mainPicture; // Picture1(0), Picture1(5)
    std::string programPath;                                     // the installed program
};

class F_HELP : public ToolWindow {
    Q_OBJECT
public:
    static constexpr const char* kDesignCaption = "Help Corvane Dozedezo Serial COM Port to Keyboard";
    static constexpr int kHeight = 6765;
    static constexpr int kBMinDesignHeight = 615;

    // The help text's lines (without their line ends) for HLP_MODE 0.
    // A password or word is named only while it is the default in force: any cashier can open
    // help, so one set for this computer is never shown.
    struct TextInputs {
        std::optional<std::string> defaultPassword; // shown while in use
        std::optional<std::string> defaultExitWord; // shown while in force
        std::string programPath;
        std::string supportAddress;
    };
    static std::vector<std::string> helpLines(const TextInputs& in);
    // The support link's target: a mail link to the address, its subject and body encoded.
    static std::string supportMailLink(const std::string& address, const std::string& caption);

    F_HELP(HelpWindowSource source, Shell* shell, uint8_t helpMode, QWidget* parent = nullptr);
    ~F_HELP() override { *m_alive = false; }

    // The link's target (LNK_MANUAL, URL_SUPPORT, URLLink1, URLLink2).
    std::string URL(const std::string& link) const;
    // Opens a link of this window, as a left click on it does.
    void openLink(const std::string& link);
    void PIC_MANUAL_Click() { openLink("LNK_MANUAL"); }
    // The help text written afresh from what the main window holds now (whether each password
    // is still the default), as at every showing: a window left open while the passwords change
    // names them as they are when it is shown again. A word not known yet to be its default is
    // learned off the window thread, and the text written again once it is.
    void refreshText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load(uint8_t helpMode);

    HelpWindowSource m_source;
    Shell* m_shell;
    uint8_t m_helpMode = 0;
    std::map<std::string, std::string> m_urls;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // false once the window is gone
};

} // namespace corvane
