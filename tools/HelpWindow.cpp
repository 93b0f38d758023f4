/*
 * Builds the help window from a fixed design table and styles its labels, links and drawn
 * pictures. At load it copies the main window's link texts, link targets, pictures and caption
 * through the HelpWindowSource callbacks. The link targets go into m_urls, which URL and openLink
 * read when a link label or the manual picture is clicked, and the target is handed to the Shell.
 * helpLines composes the help text, and refreshText writes it at load and at every showing.
 * refreshText may also ask the source to learn whether the stored passwords are still defaults,
 * and is called back to write the text again; the shared m_alive flag guards that callback.
 */
#include "tools/HelpWindow.h"

#include "platform/Ansi.h"
#include "platform/Shell.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QUrl>

#include "platform/controls/WidgetEvents.h"

namespace corvane {

namespace {

using K = Control::Kind;

constexpr uint32_t kBlue = 0x00FF0000;       // &H00FF0000&
constexpr uint32_t kGrey = 0x00808080;       // &H00808080&
constexpr uint32_t kBackground = 0x00D2D2D2; // &H00D2D2D2&
constexpr uint32_t kWhite = 0x00FFFFFF;

// Positions and sizes are in twips. The code looks up array members by name and index (Picture1,
// Label1, Label2) and passes -1 for every control that is not in an array.
const ToolControl kControls[] = {
    {.name = "AFF_HLP",
     .index = -1,
     .kind = K::TextBox,
     .text = "",
     .left = 15,
     .top = 0,
     .width = 11355,
     .height = 5430,
     .multiLine = true},
    {"PIC_MANUAL", -1, K::Picture, "", 120, 5490, 555, 555, "Manual"},
    {"LNK_MANUAL", -1, K::Label, "", 705, 5820, 1425, 345},
    {"Picture1", 0, K::Picture, "", 4515, 5640, 2400, 600},
    {"Picture1", 5, K::Picture, "", 705, 6270, 375, 450},
    {"Label1", 7, K::Label, "", 1080, 6255, 2055, 240},
    {"Label1", 12, K::Label, "Request:", 945, 6495, 990, 240},
    {"URL_SUPPORT", -1, K::Label, "", 1785, 6480, 1755, 225, "Technical Support"},
    {"URLLink1", -1, K::Label, "", 4875, 6300, 1830, 225},
    {"URLLink2", -1, K::Label, "", 9780, 6480, 1440, 225},
    {"Label2", 1, K::Label, "SOFTWARE", 9945, 5520, 1050, 195},
    {"B_UPDATE", -1, K::Picture, "", 9435, 5700, 1950, 765},
    {"PIC_GEAR_ani", -1, K::Picture, "", 0, 6075, 780, 675},
};

// These four labels act as links: the constructor gives each one link styling and a press handler,
// and Form_Load gives each one a target and a tooltip.
const char* const kLinks[] = {"LNK_MANUAL", "URL_SUPPORT", "URLLink1", "URLLink2"};

// Twips become pixels by integer division by kTwipsPerPixel, so any remainder is dropped. The text
// is drawn bold at 7.5 points, centred and word-wrapped inside the whole picture.
QPixmap drawnPicture(int widthTwips, int heightTwips, const QString& text, const QColor& back, const QColor& fore) {
    QPixmap pix(widthTwips / kTwipsPerPixel, heightTwips / kTwipsPerPixel);
    pix.fill(back);
    QPainter p(&pix);
    p.setPen(fore);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSizeF(7.5);
    p.setFont(f);
    p.drawText(pix.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    return pix;
}

// Converts the text from the ANSI code page before percent-encoding it. Characters listed in keep
// are left as they are, which lets supportMailLink keep the '@' of the address readable.
std::string encoded(const std::string& text, const QByteArray& keep = {}) {
    return QUrl::toPercentEncoding(ansiToQString(text), keep).toStdString();
}

} // namespace

// A default password or exit word is named only when its optional holds a value; otherwise a
// generic phrase takes its place. The program path is wrapped in double quotes so that a path with
// spaces still works as a shortcut target.
std::vector<std::string> F_HELP::helpLines(const TextInputs& in) {
    const std::string shortcutTarget = "\"" + in.programPath + "\"";
    const std::string createShortcut = "- Create a shortcut on your desktop to start CorvaneRedirect software";
    const std::string properties = "Shortcut properties: First field (Target) enter:";
    const std::string line2 =
        (in.defaultPassword ? *in.defaultPassword : "The configuration password set for this computer") +
        " = To change the configuration";
    const std::string line3 = (in.defaultExitWord ? *in.defaultExitWord : "The exit password set for this computer") +
                              " = To close this Software";
    return {
        "You can enter in the PASSWORD FIELD:",
        line2,
        line3,
        "",
        "To use some interfaces, for example 2 serials ports, start some instance of the software.",
        "Use this syntax: selvarin /#INSTANCE_NAME#",
        "The INSTANCE_NAME can contain any characters and or numbers",
        "Each instance can have a different configuration !",
        "",
        "Example #1: To create a Shortcut instance Scanner_001",
        createShortcut,
        properties,
        shortcutTarget + " /#Scanner_001#",
        "- Start my software with this shortcut",
        "",
        "Example #2: To create a Shortcut instance Scanner_002",
        createShortcut,
        properties,
        shortcutTarget + " /#Scanner_002#",
        "- Start my software with this shortcut",
        "",
        "Custom Software Development",
        "We write software made to measure: drivers for your devices and links between your programs",
        "and your data, on every system.",
        "To request a feature, a Customize option or any kind of Software:",
        "Contact by email: " + in.supportAddress,
    };
}

// Example: the address a@b with the caption "Help X" gives
// mailto:a@b?subject=Request%20Support%20%3AHelp%20X&body=Your%20Question%3A%20%20%20%20, because
// spaces and colons are encoded while the kept '@' is not.
std::string F_HELP::supportMailLink(const std::string& address, const std::string& caption) {
    return "mailto:" + encoded(address, "@") + "?subject=" + encoded("Request Support :" + caption) +
           "&body=" + encoded("Your Question:    ");
}

// The window has a title bar and a close box only. Form_Load runs last, after every widget has
// been built and styled, because it fills and resizes those widgets.
F_HELP::F_HELP(HelpWindowSource source, Shell* shell, uint8_t helpMode, QWidget* parent)
    : ToolWindow("F_HELP", Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
                 parent),
      m_source(std::move(source)), m_shell(shell) {
    setWindowTitle(QString::fromLatin1(kDesignCaption));
    build(kControls);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xD2, 0xD2, 0xD2));
    setPalette(pal);
    (void)kBackground;
    // The two contact labels, Label1(7) and Label1(12), turn blue and are centred horizontally.
    ControlSet& c = controls();
    for (const char* name : {"Label1"})
        for (int i : {7, 12}) {
            c.get(name, i).setForeColor(kBlue);
            if (auto* l = qobject_cast<QLabel*>(widget(name, i)))
                l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
    c.get("Label2", 1).setForeColor(kGrey);
    if (QWidget* w = widget("Label2", 1)) {
        QFont bold = w->font();
        bold.setBold(true);
        w->setFont(bold);
    }
    // The help text: typed characters are discarded.
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget("AFF_HLP"))) {
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    c.get("AFF_HLP").setKeyPressHandler([](int) { return 0; });
    for (const char* link : kLinks) {
        auto* l = qobject_cast<QLabel*>(widget(link));
        if (!l)
            continue;
        l->setWordWrap(false);
        QFont f = l->font();
        f.setUnderline(true);
        f.setPointSizeF(7.5);
        l->setFont(f);
        l->setCursor(Qt::PointingHandCursor);
        c.get(link).setForeColor(kBlue);
        // The link opens on mouse press. The name is captured by value, so each handler keeps its
        // own link.
        onWidgetEvent(l, QEvent::MouseButtonPress, [this, name = std::string(link)] { openLink(name); });
    }
    // Every index is tried for every name, and only pairs that exist yield a widget: Label1
    // matches 7 and 12, and the three URL labels match -1.
    for (const char* name : {"Label1", "URL_SUPPORT", "URLLink1", "URLLink2"})
        for (int i : {-1, 7, 12})
            if (QWidget* w = widget(name, i)) {
                QFont f = w->font();
                f.setPointSizeF(7.5);
                w->setFont(f);
            }
    // The fixed pictures, drawn.
    if (auto* l = qobject_cast<QLabel*>(widget("PIC_MANUAL"))) {
        l->setPixmap(drawnPicture(555, 555, QStringLiteral("?"), QColor(0xD2, 0xD2, 0xD2), Qt::darkBlue));
        l->setCursor(Qt::PointingHandCursor);
        // The manual picture opens the same target as LNK_MANUAL, but on mouse release.
        onWidgetEvent(l, QEvent::MouseButtonRelease, [this] { PIC_MANUAL_Click(); });
    }
    if (auto* l = qobject_cast<QLabel*>(widget("B_UPDATE")))
        l->setPixmap(drawnPicture(1950, 765, QStringLiteral("UPDATE"), Qt::white, Qt::darkGray));
    if (auto* l = qobject_cast<QLabel*>(widget("PIC_GEAR_ani")))
        l->setPixmap(drawnPicture(780, 675, QString::fromUtf8("\u2699"), QColor(0xD2, 0xD2, 0xD2), Qt::darkGray));
    (void)kWhite;
    Form_Load(helpMode);
}

// main may be null and any source callback may be empty. In that case each read falls back to an
// empty text, URL, picture or rectangle.
void F_HELP::Form_Load(uint8_t helpMode) {
    ControlSet& c = controls();
    const ControlSet* main = m_source.main;
    auto mainText = [main](const char* name, int index = -1) {
        const Control* ctl = main ? main->find(name, index) : nullptr;
        return ctl ? ctl->text() : std::string();
    };
    auto mainUrl = [this](const char* name) { return m_source.linkUrl ? m_source.linkUrl(name) : std::string(); };
    // 1. Under the main window's locked layout: below its top band.
    const QRect frame = m_source.mainFrameTwips ? m_source.mainFrameTwips() : QRect();
    const Control* bMin = main ? main->find("B_MIN") : nullptr;
    // Uses kBMinDesignHeight (615) when the main window has no B_MIN or its B_MIN has no height.
    const int bMinHeight = bMin && bMin->height() > 0 ? bMin->height() : kBMinDesignHeight;
    // Example: a main frame whose top is 1000, with B_MIN 615 high, puts this window's top at 1000
    // + 615 + 800 = 2415 twips; the left edge lines up with the main window.
    moveTwips(frame.left(), frame.top() + bMinHeight + 800);
    // The width follows the main window's frame, or is 11430 twips when there is no frame. The
    // height is always kHeight.
    setSizeTwips(frame.width() > 0 ? frame.width() : 11430, kHeight);
    setFixedSize(size()); // a fixed border: no resizing, no maximising
    // 2-10. The links, labels and pictures of the main window.
    c.setText("LNK_MANUAL", mainText("LNK_MANUAL"));
    m_urls["LNK_MANUAL"] = mainUrl("LNK_MANUAL");
    c.setText("Label1", mainText("Label1", 7), 7);
    if (auto* l = qobject_cast<QLabel*>(widget("Picture1", 5))) {
        const QPixmap pix = m_source.mainPicture ? m_source.mainPicture("Picture1", 5) : QPixmap();
        if (!pix.isNull())
            l->setPixmap(pix);
    }
    c.setText("Label1", mainText("Label1", 12), 12);
    c.setText("URL_SUPPORT", mainText("URL_SUPPORT"));
    // The subject is built from the title as it stands here, which is still kDesignCaption,
    // because the "Help" caption is set only further down.
    m_urls["URL_SUPPORT"] = supportMailLink(c.text("URL_SUPPORT"), windowTitle().toStdString());
    if (auto* l = qobject_cast<QLabel*>(widget("Picture1", 0))) {
        const QPixmap pix = m_source.mainPicture ? m_source.mainPicture("Picture1", 0) : QPixmap();
        // When the main window supplies no picture, Picture1(0) gets a drawn logo, while
        // Picture1(5) above keeps an empty picture.
        l->setPixmap(!pix.isNull() ? pix
                                   : drawnPicture(2400, 600, QStringLiteral("Corvane Dozedezo"),
                                                  QColor(0xD2, 0xD2, 0xD2), QColor(0x00, 0x33, 0x99)));
    }
    for (const char* link : {"URLLink1", "URLLink2"}) {
        c.setText(link, mainText(link));
        m_urls[link] = mainUrl(link);
    }
    // The links and the fixed label take the width of their texts.
    for (const char* name : {"LNK_MANUAL", "URL_SUPPORT", "URLLink1", "URLLink2", "Label2"})
        if (QWidget* w = widget(name, std::string(name) == "Label2" ? 1 : -1))
            w->adjustSize();
    for (const char* link : kLinks)
        c.get(link).setToolTip(std::string(link) == "URL_SUPPORT" ? "Technical Support" : m_urls[link]);
    // 11-13. The caption, then the text line by line, each line ended by CR LF.
    c.setText("AFF_HLP", "");
    setWindowTitle(ansiToQString("Help " + (m_source.mainCaption ? m_source.mainCaption() : std::string())));
    // m_helpMode must be stored before refreshText runs, because refreshText writes nothing unless
    // the mode is 0.
    m_helpMode = helpMode;
    refreshText();
    // 14. Topmost from here on.
    setTopmost(true);
}

void F_HELP::refreshText() {
    // Any mode other than 0 leaves AFF_HLP empty, as Form_Load left it.
    if (m_helpMode != 0)
        return;
    const Control* support = m_source.main ? m_source.main->find("URL_SUPPORT") : nullptr;
    std::string text;
    for (const std::string& line :
         helpLines({m_source.defaultPasswordInUse ? m_source.defaultPasswordInUse() : std::nullopt,
                    m_source.defaultExitWordInUse ? m_source.defaultExitWordInUse() : std::nullopt,
                    m_source.programPath, support ? support->text() : std::string()}))
        text += line + "\r\n";
    // Text that has not changed is left as it is, so repeated showings do not rewrite the box.
    if (text != controls().text("AFF_HLP"))
        controls().setText("AFF_HLP", text);
    // The callback runs this method again. m_alive, which the destructor sets to false, lets the
    // source skip the callback once the window is gone.
    if (m_source.learnDefaultWords)
        m_source.learnDefaultWords(m_alive, [this] { refreshText(); });
}

// The base show handling runs first. The text is then rewritten so that password changes made
// since the last showing appear.
void F_HELP::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    refreshText();
}

// A link that has no stored target gives an empty string, and openLink treats that as nothing to
// open.
std::string F_HELP::URL(const std::string& link) const {
    auto it = m_urls.find(link);
    return it == m_urls.end() ? std::string() : it->second;
}

void F_HELP::openLink(const std::string& link) {
    const std::string target = URL(link);
    // With no shell or an empty target, the click does nothing.
    if (m_shell && !target.empty())
        m_shell->openDocument(target);
}

} // namespace corvane
