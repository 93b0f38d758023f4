#include "app/FMain.h"

#include "platform/qt/ScreenFit.h"

#include "app/MainControls.h"
#include "platform/Colour.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlWidget.h"

#include <QCloseEvent>

namespace corvane {

namespace {
std::string key(const std::string& name, int index) {
    return index < 0 ? name : name + "(" + std::to_string(index) + ")";
}

} // namespace

FMain::FMain(MainControls& controls, QWidget* parent) : QWidget(parent), m_controls(controls) {
    setObjectName(QStringLiteral("F_MAIN"));
    setWindowTitle(QStringLiteral("Corvane Dozedezo Serial/File/TCP Port and Keyboard [VERSION]"));
    // A fixed single border with a title and no buttons (no control box, no minimise or maximise):
    // B_MIN hides it to the tray. Its width is fixed; the lock sets its height.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidthTwips / kTwipsPerPixel, 1200 / kTwipsPerPixel);
    // Windows the program opens beside it keep clear of its top band (the password box, "To
    // tray") and of Save just below it, even where the screen has no room to keep clear of the
    // whole window.
    setProperty(kKeepClearHeight, kKeepClearTwips / kTwipsPerPixel);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qColorFromBgr(Colours::MainWindowBack));
    setPalette(pal);
    setAutoFillBackground(true);
    for (Control* c : controls.all()) {
        QWidget* w = makeControlWidget(c->kind(), this);
        if (!w)
            continue;
        w->hide();
        bindWidget(*c, w);
        m_widgets[key(c->name(), c->index())] = w;
    }
}

void FMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shown();
}

void FMain::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}

void FMain::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void FMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit gotFocus();
}

void FMain::setHeightTwips(int twips) {
    QRect frame = frameGeometry();
    frame.setHeight(frame.height() - height() + twips / kTwipsPerPixel);
    setFixedSize(kWidthTwips / kTwipsPerPixel, twips / kTwipsPerPixel);
    // Unlocking makes the window much taller: it moves up rather than run off the screen.
    if (isVisible())
        keepOnScreen(*this, frame);
}

QWidget* FMain::widget(const std::string& name, int index) const {
    auto it = m_widgets.find(key(name, index));
    return it == m_widgets.end() ? nullptr : it->second;
}

} // namespace corvane
