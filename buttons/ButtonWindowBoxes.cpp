#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonValues.h"
#include "buttons/ButtonWindow.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/qt/ScreenBounds.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// The handlers of a button window's boxes: its place, its size, its caption, its title
// condition and the edit switch.

namespace corvane {

using namespace buttonvalues;

void ButtonWindow::wireHandlers() {
    wirePlaceBoxes();
    wireTextBoxes();
}

void ButtonWindow::wirePlaceBoxes() {
    ControlSet& c = m_controls;
    // Position boxes: move the window; the next refresh lays it out again.
    // A position typed beyond what X can place is written back clamped; one that is no finite
    // number leaves the window where it is, and the box says so.
    auto clampBox = [this](const char* box) {
        const double v = readNumber(m_controls.text(box));
        if (!std::isfinite(v)) {
            const bool x = std::string_view(box) == "INP_B_POS_X";
            m_controls.setText(box, decimalText(x ? leftTwips() : topTwips()));
            return true;
        }
        if (std::fabs(v) > kMaxPositionTwips) {
            m_controls.setText(box, decimalText(clampPosition(v)));
            return true;
        }
        return false;
    };
    c.get("INP_B_POS_X").setHandler([this, clampBox] {
        if (clampBox("INP_B_POS_X"))
            return;
        moveTwips(readNumber(m_controls.text("INP_B_POS_X")), topTwips());
        setTitle("POSITION");
        refreshWhenFree();
    });
    c.get("INP_B_POS_Y").setHandler([this, clampBox] {
        if (clampBox("INP_B_POS_Y"))
            return;
        moveTwips(leftTwips(), readNumber(m_controls.text("INP_B_POS_Y")));
        setTitle("POSITION");
        refreshWhenFree();
    });
    // Size boxes: size the face (a negative size leaves it). A size the screen cannot show (or
    // no number at all) leaves it too, and the box is written back with the face's size, so the
    // next save stores a size that fits.
    auto sizeBox = [this](const char* box, bool width) {
        const double v = readNumber(m_controls.text(box));
        Control& face = m_controls.get("B_ACTION");
        if (!(width ? fitsScreenWidth(v) : fitsScreenHeight(v))) {
            m_controls.setText(box, decimalText(width ? face.width() : face.height()));
            return;
        }
        if (v >= 0) {
            const int twips = static_cast<int>(v);
            if (width)
                face.setGeometry(face.left(), face.top(), twips, face.height());
            else
                face.setGeometry(face.left(), face.top(), face.width(), twips);
            // A hidden window follows its face at once: whoever shows it before the next
            // layout (the loader) maps it at its size, not at a size the layout corrects later.
            if (!isVisible())
                resize(faceSize());
            placeChildren();
        }
        setTitle("RESIZE");
        m_editPanel->followSizeBox(width, v);
        refreshWhenFree();
    };
    c.get("INP_B_SIZE_X").setHandler([sizeBox] { sizeBox("INP_B_SIZE_X", true); });
    c.get("INP_B_SIZE_Y").setHandler([sizeBox] { sizeBox("INP_B_SIZE_Y", false); });
}

void ButtonWindow::wireTextBoxes() {
    ControlSet& c = m_controls;
    // Button text: the face's caption and the list entry's second field.
    c.get("INP_B_TXT").setHandler([this] {
        if (isTemplate())
            return;
        const std::string caption = m_controls.text("INP_B_TXT");
        m_controls.setText("B_ACTION", caption);
        Control& list = m_set.list();
        const int n = toWhole(number());
        if (n >= 0 && n < list.listCount()) {
            std::string entry = STR_FIELD(list.item(n), ",", 2, caption);
            list.setItem(n, entry.empty() ? " " : entry);
        }
    });
    // Title condition: the number of its parts.
    c.get("INP_WIN_PRE").setHandler([this] {
        const std::string& t = m_controls.text("INP_WIN_PRE");
        const int parts = trimBlanks(t).empty() ? 0 : 1 + static_cast<int>(std::count(t.begin(), t.end(), ','));
        m_controls.setText("AFF_NB_TITLE", std::to_string(parts));
    });
    c.get("SW_EDIT").setHandler([this] {
        setTitle("RESIZE");
        refreshWhenFree();
    });
    // The byte 251 separates the fields of the set file: the text boxes refuse it, and a comma
    // would split the caption's list entry.
    auto refuse251 = [this](const char* box, bool comma) {
        Control& control = m_controls.get(box);
        control.setKeyPressHandler([&control, comma](int key) {
            if (key == 251) {
                control.setToolTip(
                    "The character \xFB separates the fields of the button file and cannot be used here");
                return 0;
            }
            return comma && key == ',' ? 0 : key;
        });
    };
    refuse251("INP_B_TXT", true);
    refuse251("INP_WIN_PRE", false);
    refuse251("INP_B_POS_X", false);
    refuse251("INP_B_POS_Y", false);
    refuse251("INP_B_SIZE_X", false);
    refuse251("INP_B_SIZE_Y", false);
    c.get("SW_EDIT").setKeyPressHandler([this](int key) { return B_ACTION_KeyPress(key); });
}

void ButtonWindow::nudge(const char* box, bool forward) {
    refreshWhenFree();
    const double step = m_set.nudgeStep();
    Control& b = m_controls.get(box);
    const std::string& text = b.text();
    const double tail =
        readNumber(text.size() > 2 ? std::string_view(text).substr(text.size() - 2) : std::string_view(text));
    const double value = std::floor(readNumber(text)) + (forward ? step : -step) - tail;
    b.setText(decimalText(clampPosition(value)));
    if (!forward && readNumber(b.text()) < 1)
        b.setText("0");
}

} // namespace corvane
