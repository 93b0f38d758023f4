#pragma once
// URLLink, the link control of the program's windows: a label whose text is the control's
// caption and whose target (URL) opens through the shell when the label is clicked with the
// left button, or when code "clicks" it through lblURL_MouseDown. The target may be a web or
// mail address or a document with an application of its own.
#include <functional>
#include <map>
#include <string>

class QLabel;

namespace corvane {

class Control;
class Shell;

class URLLink {
public:
    // The form's stored properties: "Text", "URL", "ShowToolTip" ("True"/"False").
    using PropertyBag = std::map<std::string, std::string>;

    // A null shell opens nothing (the program without its desktop).
    URLLink(Control& label, Shell* shell);

    const std::string& Text() const;
    void setText(std::string text);
    const std::string& URL() const { return m_url; }
    void setURL(std::string url);
    bool ShowToolTip() const { return m_showToolTip; }
    void setShowToolTip(bool show);

    // Raised before a link opens; a handler that sets cancel stops the opening.
    std::function<void(const std::string& url, bool& cancel)> GoToURL;

    // Opens the target when the button has the left-button bit (1), with the busy pointer
    // meanwhile. A target that cannot be opened shows nothing.
    void lblURL_MouseDown(int button, int shift, float x, float y);
    // Opens the link exactly as a left click on it does.
    void open() { lblURL_MouseDown(1, 0, 0, 0); }

    // Reads the stored properties; a missing entry, or no readable bag (null), gives the
    // initial values (empty texts, no tool tip).
    void ReadProperties(const PropertyBag* bag);
    // The properties that differ from the initial values.
    PropertyBag WriteProperties() const;

    // Shows the label as a link (underlined, in the highlight colour, hand pointer) and opens
    // the link on a click.
    void attach(QLabel* label);

private:
    // The label's tip: the target while ShowToolTip is on.
    void UpdateToolTip();

    Control& m_label;
    Shell* m_shell;
    std::string m_controlTip; // the control's own tip, shown while the link shows no target
    std::string m_url;
    bool m_showToolTip = false;
};

} // namespace corvane
