#pragma once
// The one place that makes the widget that shows a control of a window: the main window, the
// tool windows and the editors all make their widgets here, so a control of one kind behaves
// the same in every window.
#include "platform/controls/Control.h"

class QComboBox;
class QWidget;

namespace corvane {

struct ControlWidgetLook {
    bool multiLine = false;      // text boxes: several lines, not wrapped (with scroll bars)
    bool wrapCaptions = false;   // labels: long captions go on over more lines, from the top left
    bool centrePictures = false; // pictures: the picture in the middle of its control
};

// The widget of a control of that kind, or null for kinds that have none (timers). It is not
// bound yet: bindWidget does that.
QWidget* makeControlWidget(Control::Kind kind, QWidget* parent, const ControlWidgetLook& look = {});

// An editable combo box whose text is what the user typed: no inline completion from the list
// (typing "1" into a speed box would otherwise become "110"), and Enter adds nothing to the list,
// which belongs to the control's model.
QComboBox* makeComboBox(QWidget* parent);

} // namespace corvane
