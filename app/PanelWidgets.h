#pragma once
#include "platform/controls/WidgetEvents.h"
// Helpers of the main window's panels: design places of their controls, putting a control's
// widget into its panel at that place, captions no code reads, the signs drawn on pictures,
// and running a function on a widget's event (clicks on pictures, double clicks on lists).
#include <QEvent>
#include <QRect>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QString;
class QWidget;

namespace corvane {

class Control;
class ControlSet;
class FMain;

// The point size of our font that matches the runtime's 8.25-point design font in width (ours
// is wider): panels and links use it so their captions fit the design sizes.
inline constexpr double kDesignPointSize = 7.5;

// A control's place in twips inside its parent: "" = the panel, else the control of that name.
struct ControlPlace {
    const char* name;
    int index;
    const char* parent;
    int left, top, width, height;
};

// Twips to the pixels of a 96-dots-per-inch display.
QRect twipsToPixels(int left, int top, int width, int height);

// Gives each control its place (a missing control is skipped).
void setDesignPlaces(ControlSet& controls, std::span<const ControlPlace> places);

// Reparents the widget of control name(index) into the parent widget, at the control's place;
// shown when the control is visible. The widget, or null when the control has none.
QWidget* placeInPanel(FMain& window, const ControlSet& controls, const std::string& name, int index, QWidget* parent);
// The same for each place: parent "" is the panel, any other the widget of that control.
void placeInPanel(FMain& window, const ControlSet& controls, std::span<const ControlPlace> places, QWidget* panel);

// A label of a panel that no code reads (twips).
QLabel* addCaption(QWidget* parent, const QString& text, int left, int top, int width, int height);

// Gives a panel (and so its controls) the design font size.
void useDesignFont(QWidget* panel);

// A button whose caption takes more than one line: a wrapping label inside the button shows
// the control's caption, and follows its changes.
void showWrappedCaption(QWidget* button, Control& control);

// The sign a picture control shows (a label's text, or a button's caption), centred.
void showSign(QWidget* picture, const QString& sign);

// A configuration panel laid out from tables: its size (twips), its controls' places (parent ""
// is the panel, else the control of that name) and its captions (labels no code reads). The
// first caption is the panel's title.
struct PanelCaption {
    const char* text;
    const char* parent;
    int left, top, width, height;
};
struct PanelLayout {
    const char* panel;
    int width, height;
    std::span<const ControlPlace> places;
    std::span<const PanelCaption> captions;
};
// The panel's size and colour and its controls' places, in the model.
void setPanelDesignPlaces(ControlSet& controls, const PanelLayout& layout);
// Puts the widgets into the panel, adds the captions (the title in bold), gives the panel the
// design font. Returns the captions made, in the table's order.
std::vector<QLabel*> layOutPanel(FMain& window, const ControlSet& controls, const PanelLayout& layout);

// Runs fn at each click of a button widget (nothing when the widget is no button).
void onButtonClick(QWidget* button, QObject* context, std::function<void()> fn);

} // namespace corvane
