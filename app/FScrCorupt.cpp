/*
 * Builds the display notice window, which stays on top. It holds three fixed labels and two
 * solutions, each a title label over a read-only text box of steps. Everything is made in the
 * constructor, and the window has no behaviour of its own.
 */
#include "app/FScrCorupt.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace corvane {

namespace {
void addSolution(QVBoxLayout* layout, const QString& title, const QStringList& lines) {
    layout->addWidget(new QLabel(title));
    // The steps are joined with line breaks into one text, one step per line of the box.
    auto* text = new QPlainTextEdit(lines.join(QLatin1Char('\n')));
    // The box is read-only, so the steps can be selected and copied but not edited.
    text->setReadOnly(true);
    layout->addWidget(text);
}
} // namespace

FScrCorupt::FScrCorupt(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("F_SCR_CORUPT"));
    // Closing only hides the window; the object stays for its owner, who can show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Corvane Dozedezo Software Detection of a display problem !"));
    // Widgets added to the layout are reparented to this window, which then owns and deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(" ERROR: Corvane Dozedezo Software Detection of a display problem !")));
    layout->addWidget(new QLabel(QStringLiteral("Microsoft Windows Graphical Corruption")));
    layout->addWidget(
        new QLabel(QStringLiteral("This problem only happens when you configure Windows in non-96 dpi.")));
    addSolution(layout, QStringLiteral(" Windows XP solution:"),
                {QStringLiteral("- On Windows right-click on an empty area on your desktop and go to: "
                                "Properties>Settings>Advanced"),
                 QStringLiteral("- In section: General"), QStringLiteral("- Set the DPI setting to: (96 DPI)"),
                 QStringLiteral("- Click on button: OK"), QStringLiteral("- Restart Windows")});
    addSolution(layout, QStringLiteral(" Windows Vista solution:"),
                {QStringLiteral("- On Windows Right-click on an empty area on your desktop and choose Personalize "
                                "from the context menu."),
                 QStringLiteral("- When you see the Personalization window, click on option: Adjust Font Size (DPI)."),
                 QStringLiteral("  * Is the link in the Tasks panel on the left side of the window."),
                 QStringLiteral("- Use the default option: (96 DPI)"), QStringLiteral("- Click on button: OK"),
                 QStringLiteral("- Restart Windows")});
}

} // namespace corvane
