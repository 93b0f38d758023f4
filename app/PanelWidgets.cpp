/*
 * Helpers that lay out the main window's configuration panels from design tables given in twips.
 * setPanelDesignPlaces writes sizes and places into the ControlSet model. layOutPanel then
 * reparents each control's widget into the panel at that place, adds the captions and flattens
 * inner group boxes, so the model must hold the places before the widgets are laid out. The
 * smaller helpers handle multi-line button captions, signs on picture controls and click
 * callbacks.
 */
#include "app/PanelWidgets.h"

#include "app/FMain.h"
#include "platform/Ansi.h"
#include "platform/controls/ControlSet.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace corvane {

namespace {
// Fifteen twips per pixel holds on a 96-dots-per-inch display.
constexpr int kTwipsPerPixel = 15;
constexpr uint32_t kPanelColour = 0x00D2D2D2;

} // namespace

// Integer division truncates each value on its own: 1514 twips gives 100 pixels, the same as 1500.
QRect twipsToPixels(int left, int top, int width, int height) {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

// The left corner, top corner and size go to the model as given, still in twips; conversion
// happens only when a widget is placed.
void setDesignPlaces(ControlSet& controls, std::span<const ControlPlace> places) {
    for (const ControlPlace& p : places)
        if (Control* c = controls.find(p.name, p.index))
            c->setGeometry(p.left, p.top, p.width, p.height);
}

QWidget* placeInPanel(FMain& window, const ControlSet& controls, const std::string& name, int index, QWidget* parent) {
    const Control* c = controls.find(name, index);
    QWidget* w = window.widget(name, index);
    // Without a model control, widget or parent, nothing moves and the widget (possibly null) is
    // returned as it stands.
    if (!c || !w || !parent)
        return w;
    w->setParent(parent);
    // A place of zero width or height keeps the widget's current geometry but still reparents it
    // and sets its visibility.
    if (c->width() > 0 && c->height() > 0)
        w->setGeometry(twipsToPixels(c->left(), c->top(), c->width(), c->height()));
    w->setVisible(c->visible());
    return w;
}

void placeInPanel(FMain& window, const ControlSet& controls, std::span<const ControlPlace> places, QWidget* panel) {
    for (const ControlPlace& p : places)
        placeInPanel(window, controls, p.name, p.index, *p.parent ? window.widget(p.parent) : panel);
}

QLabel* addCaption(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    if (!parent)
        return nullptr;
    auto* label = new QLabel(text, parent);
    label->setGeometry(twipsToPixels(left, top, width, height));
    label->show();
    return label;
}

void useDesignFont(QWidget* panel) {
    if (!panel)
        return;
    QFont f = panel->font();
    f.setPointSizeF(kDesignPointSize);
    panel->setFont(f);
}

// The lambda holds the control by reference, so the control must outlive the button's observer
// registration.
void showWrappedCaption(QWidget* widget, Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return;
    auto* caption = new QLabel(button);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    // Clicks pass through the label to the button underneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The inset is fixed from the button's size at this call; a later resize of the button does
    // not move the label.
    caption->setGeometry(button->rect().adjusted(3, 1, -3, -1));
    // The guarded pointers make show do nothing once either the button or the label has been
    // destroyed.
    auto show = [&control, b = QPointer<QAbstractButton>(button), l = QPointer<QLabel>(caption)] {
        if (!b || !l)
            return;
        l->setText(ansiToQString(control.text()));
        // The button's own text is cleared each time, so only the wrapping label shows the
        // caption.
        b->setText(QString());
    };
    show();
    control.addObserver([show](Control::Property p) {
        if (p == Control::Property::Text)
            show();
    });
}

void showSign(QWidget* picture, const QString& sign) {
    if (auto* l = qobject_cast<QLabel*>(picture)) {
        l->setText(sign);
        l->setAlignment(Qt::AlignCenter);
    } else if (auto* b = qobject_cast<QAbstractButton*>(picture)) {
        b->setText(sign);
    }
}

void setPanelDesignPlaces(ControlSet& controls, const PanelLayout& layout) {
    if (Control* panel = controls.find(layout.panel)) {
        // The panel keeps its corner and takes the table's size.
        panel->setGeometry(panel->left(), panel->top(), layout.width, layout.height);
        panel->setBackColor(kPanelColour);
    }
    setDesignPlaces(controls, layout.places);
}

std::vector<QLabel*> layOutPanel(FMain& window, const ControlSet& controls, const PanelLayout& layout) {
    std::vector<QLabel*> made;
    QWidget* panel = window.widget(layout.panel);
    if (!panel)
        return made;
    if (auto* frame = qobject_cast<QFrame*>(panel)) {
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
    }
    // The font is set before the captions are made, so the title's size grows from the design
    // size: for example 7.5 points becomes 9.
    useDesignFont(panel);
    placeInPanel(window, controls, layout.places, panel);
    bool title = true;
    for (const PanelCaption& c : layout.captions) {
        QWidget* parent = *c.parent ? window.widget(c.parent) : panel;
        QLabel* label = addCaption(parent, QString::fromLatin1(c.text), c.left, c.top, c.width, c.height);
        if (label && title) {
            QFont f = label->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() + 1.5);
            label->setFont(f);
        }
        // The flag drops after the first entry even when its label could not be made, so no later
        // caption is made bold.
        title = false;
        made.push_back(label);
    }
    // Frames inside a panel lose their borders and titles: their captions are the panel's.
    for (const ControlPlace& p : layout.places)
        if (auto* box = qobject_cast<QGroupBox*>(window.widget(p.name, p.index))) {
            box->setFlat(true);
            box->setStyleSheet(QStringLiteral("QGroupBox { border: 0; margin: 0; padding: 0; }"));
        }
    return made;
}

// The connection ends when context is destroyed, and fn lives inside the connected lambda.
void onButtonClick(QWidget* button, QObject* context, std::function<void()> fn) {
    if (auto* b = qobject_cast<QAbstractButton*>(button))
        QObject::connect(b, &QAbstractButton::clicked, context, [fn = std::move(fn)] { fn(); });
}

} // namespace corvane
