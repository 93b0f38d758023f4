#pragma once
// The main window's help entry points: the link controls (URLLink1..3, URL_SUPPORT, LNK_MANUAL,
// URL_VORNAK, URL_VSP) with their default texts and targets, the help button, the manual and
// update pictures, the popup PIC_VORNAK, the product banner whose tiles open the guide for each
// kind of device, and the about box.
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace corvane {

class Dialogs;
class FMain;
class MainControls;
class Shell;
class URLLink;
struct ProgramState;

// What the help runs of other parts; an empty entry is skipped.
struct HelpLinksHooks {
    // Configuration lock: whether the configuration is unlocked.
    std::function<bool()> configUnlocked;
    // The help window F_HELP: unloaded if open; shown modally.
    std::function<void()> unloadHelp;
    std::function<void()> showHelpModal;
    // Sections: hides the configuration panels (the steps take their place over the diagram).
    std::function<void()> HIDE_CFG_PANELS;
};

class HelpLinks : public QObject {
    Q_OBJECT
public:
    static constexpr const char* LinkNames[] = {"URLLink1",   "URLLink2",   "URLLink3", "URL_SUPPORT",
                                                "LNK_MANUAL", "URL_VORNAK", "URL_VSP"};

    HelpLinks(MainControls& controls, ProgramState& state, Shell* shell, Dialogs& dialogs, HelpLinksHooks hooks,
              QObject* parent = nullptr);
    ~HelpLinks() override;

    // A link control by name (one of LinkNames).
    URLLink& link(const std::string& name) const;

    // The default texts and targets (run once by the start-up).
    void SET_DEFAULT_LINKS();
    // The support link's target, which the start-up makes from its text and the window caption.
    void setSupportLinkTarget(const std::string& url);

    // The banner's document for a mouse position (twips); empty between and beside the tiles.
    static std::string bannerDocument(int xTwips);
    // What the banner's tile at X opens, as its tooltip says; empty between the tiles.
    static std::string bannerToolTip(int xTwips);

    // Wires the links, pictures, banner and help button on the main window's widgets.
    void attach(FMain& window);

    void B_HLP_Click();
    // Opens LNK_MANUAL (Command3, PIC_MANUAL, PIC_MAN, PIC_MANUAL_SMALL, B_HELP_PREF_SUF).
    void openManual();
    void B_UPDATE_Click();
    void B_HELP_VSP_Click();
    void showVornakPopup();
    void hideVornakPopup();
    // B_HELP_VORNAK, PIC_VORNAK and PIC_VORNAK_ICO: hides the popup and opens URL_VORNAK.
    void vornakClick();
    void PIC_BAR_PROD_MouseMove(int xTwips);
    void PIC_BAR_PROD_Click();
    void B_ABOUT_ME_Click();

private:
    MainControls& m_controls;
    ProgramState& m_state;
    Dialogs& m_dialogs;
    HelpLinksHooks m_hooks;
    std::map<std::string, std::unique_ptr<URLLink>> m_links;
};

} // namespace corvane
