/*
 * Supplies the program's dialogs, with SHOW_INPUT_BOX routed to InputBoxCorvane, which is given
 * the screen size in twips.
 */
#include "tools/ProgramDialogs.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvane {

namespace {
QSize screenTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen a 1024 x 768 screen is assumed, which is 15360 x 11520 twips.
    const QSize px = screen ? screen->geometry().size() : QSize(1024, 768);
    return px * kTwipsPerPixel;
}
} // namespace

ProgramDialogs::ProgramDialogs()
    : m_box(screenTwips,
            [](InputBoxModule& m) { InputBoxCorvane::runWindow(m, [] { return screenTwips().width(); }); }) {}

std::string ProgramDialogs::SHOW_INPUT_BOX(const std::string& prompt, const std::string& title,
                                           const std::string& defaultText, int leftTwips, int topTwips, int heightTwips,
                                           int widthTwips) {
    return m_box.SHOW_INPUT_BOX(prompt, title, defaultText, leftTwips, topTwips, heightTwips, widthTwips);
}

} // namespace corvane
