/*
 * Runs a button window's refresh and applies the set channel's commands to it. TIM_B_CHK_Timer is
 * the entry point. In run mode it applies any new SAVE_ALL, lays the window out when the title
 * marker is not "RUN", then shows or hides it by the title walk. In configuration mode it lays the
 * window out, applies the new command through applyConfigurationCommand, which hands DEL to
 * deleteCommand and most others to applyShownCommand, then shows the window as its set editor
 * entry is checked. ACTION_CODE keeps the channel count last applied, so each command reaches a
 * window once.
 */
#include "buttons/ButtonSet.h"
#include "buttons/ButtonValues.h"
#include "buttons/ButtonWindow.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"

#include <QFile>
#include <string_view>

// The refresh of a button window and the set channel's commands it applies: the run layout's
// title walk, the configuration commands (delete, save, nudges, colour, font...).

namespace corvane {

using namespace buttonvalues;

// Matches the upper-cased title parts of INP_WIN_PRE against the target window's title in
// TIM_LST_WIN's tag: a part not found hides the window and the walk goes on, and the first part
// found shows it. For example, "notepad,calc" against "CALCULATOR" hides on NOTEPAD, then shows on
// CALC. Zero parts leaves the visibility as it is.
void ButtonWindow::titleWalk() {
    const std::string target = upperCaseAnsi(trimBlanks(m_context.main.get("TIM_LST_WIN").tag()));
    const std::string list = upperCaseAnsi(trimBlanks(m_controls.text("INP_WIN_PRE")));
    const int parts = toWhole(readNumber(m_controls.text("AFF_NB_TITLE")));
    for (int k = 1; k <= parts; ++k) {
        const std::string part = STR_FIELD(list, ",", k);
        // An empty part ends the walk, leaving the visibility the earlier parts set.
        if (part.empty())
            return;
        if (trimBlanks(part) == "START_HIDE")
            continue;
        // Each part is searched for as written, untrimmed, so a blank after a comma becomes part
        // of the text sought.
        if (target.find(part) != std::string::npos) {
            // With the snap switch on, the stored position is taken as an offset from the target
            // window.
            if (m_controls.value("SW_GAP") == 1 && isVisible())
                moveTwips(readNumber(m_controls.text("INP_B_POS_X")) + m_context.state.TARGET_WIN_X,
                          readNumber(m_controls.text("INP_B_POS_Y")) + m_context.state.TARGET_WIN_Y);
            show();
            return;
        }
        hide();
    }
}

bool ButtonWindow::applyRunCommand() {
    Control& code = m_controls.get("ACTION_CODE");
    // An equal count means this command was already applied to this window.
    if (code.text() == m_set.channelCount())
        return false;
    code.setText(m_set.channelCount());
    const std::string& command = m_set.channelCommand();
    // In run mode only SAVE_ALL is acted on: the text after "SAVE_ALL," goes to SAVE_BUTTON_LINE
    // with this button's record.
    if (STR_FIELD(command, ",", 1) == "SAVE_ALL")
        m_set.SAVE_BUTTON_LINE(command.substr(std::string_view("SAVE_ALL,").size()), record());
    return true;
}

bool ButtonWindow::deleteCommand(const std::string& numbers) {
    const double n = number();
    int shift = 0;
    // Counts the listed numbers below this one, to shift it down by that many; the loop stops at
    // the first empty field. For example, number 5 with "2-7-3" becomes 3.
    for (int k = 1;; ++k) {
        const std::string part = STR_FIELD(numbers, "-", k);
        if (part.empty())
            break;
        const double v = readNumber(part);
        if (n > v)
            ++shift;
        else if (n == v) {
            // This button is listed: its picture file is removed only when no other button uses
            // it, then the window unloads itself and false tells the refresh to stop.
            const std::string picture = m_controls.text("AFF_PIC_NAME");
            if (ButtonSet::isPictureName(picture) && !m_set.pictureInUse(picture, this))
                QFile::remove(m_set.instanceFile(picture));
            m_set.unloadButton(this);
            return false;
        }
    }
    const int renumbered = toWhole(n) - shift;
    setNumber(renumbered);
    Control& list = m_set.list();
    // The list entry at the new index gets its first field set to the new number.
    if (renumbered >= 0 && renumbered < list.listCount())
        list.setItem(renumbered, STR_FIELD(list.item(renumbered), ",", 1, trimBlanks(std::to_string(renumbered))));
    return true;
}

void ButtonWindow::applyShownCommand(const std::string& command) {
    const std::string name = STR_FIELD(command, ",", 1);
    const std::string a = STR_FIELD(command, ",", 2);
    const std::string b = STR_FIELD(command, ",", 3);
    if (name == "POS_XY") {
        // The given twips are subtracted from the current place.
        const double l = leftTwips() - readNumber(a), t = topTwips() - readNumber(b);
        moveTwips(l, t);
    } else if (name == "PX") {
        // Any value other than "+" nudges backward.
        a == "+" ? B_POS_X_P_Click() : B_POS_X_M_Click();
    } else if (name == "PY") {
        a == "+" ? B_POS_Y_P_Click() : B_POS_Y_M_Click();
    } else if (name == "VIEWCFG") {
        m_controls.setValue("SW_EDIT", channelTrue(a) ? 1 : 0);
    } else if (name == "VISIBLE_IF_WIN" || name == "VISIBLE_IF_WIN_SNAP") {
        // The title list is the command's second field split on byte 254, so it may hold commas;
        // the plain form leaves SW_GAP as it was.
        m_controls.setText("INP_WIN_PRE", STR_FIELD(command, std::string(1, static_cast<char>(254)), 2));
        if (name == "VISIBLE_IF_WIN_SNAP")
            m_controls.setValue("SW_GAP", 1);
    } else if (name == "COLOR") {
        if (const auto colour = colourValue(a))
            m_controls.get("B_ACTION").setBackColor(*colour);
    } else if (name == "FONT") {
        const std::string sep(1, static_cast<char>(254));
        // Starts from the current font: the name is always taken and bold always set; italic,
        // strikethrough, underline and a positive size change only when their fields read.
        FaceFont f = m_font;
        f.name = STR_FIELD(a, sep, 1);
        f.bold = IS_TRUE(STR_FIELD(a, sep, 2));
        if (const auto v = booleanOf(STR_FIELD(a, sep, 3)))
            f.italic = *v;
        const std::string size = STR_FIELD(a, sep, 4);
        if (!trimBlanks(size).empty() && readFontSize(size) > 0)
            f.size = readFontSize(size);
        if (const auto v = booleanOf(STR_FIELD(a, sep, 5)))
            f.strikethrough = *v;
        if (const auto v = booleanOf(STR_FIELD(a, sep, 6)))
            f.underline = *v;
        setFaceFont(f);
    } else if (name == "TRANSPARENT") {
        setTransparencyTag(a);
    }
}

bool ButtonWindow::applyConfigurationCommand() {
    Control& code = m_controls.get("ACTION_CODE");
    // Nothing new: true, since the window still exists.
    if (code.text() == m_set.channelCount())
        return true;
    code.setText(m_set.channelCount());
    const std::string command = m_set.channelCommand();
    const std::string name = STR_FIELD(command, ",", 1);
    if (name == "DEL")
        return deleteCommand(STR_FIELD(command, ",", 2));
    // SAVE_ALL and VIEW_NO apply even to a hidden window; the other commands apply only to a shown
    // one.
    if (name == "SAVE_ALL")
        m_set.SAVE_BUTTON_LINE(command.substr(std::string_view("SAVE_ALL,").size()), record());
    else if (name == "VIEW_NO")
        m_controls.get("FR_B_NO").setVisible(channelTrue(STR_FIELD(command, ",", 2)));
    else if (isVisible())
        applyShownCommand(command);
    return true;
}

void ButtonWindow::TIM_B_CHK_Timer() {
    // No refresh runs while the buttons are loading.
    if (m_context.state.BUTTONS_LOADING)
        return;
    // The template is kept hidden and takes no commands.
    if (isTemplate()) {
        if (isVisible())
            hide();
        return;
    }
    if (!alive())
        return;
    if (!configurationMode(m_context.main)) {
        applyRunCommand();
        if (m_title != "RUN")
            runLayout();
        titleWalk();
        return;
    }
    if (m_title != "EDIT THIS BUTTON")
        configurationLayout();
    // A deleted window has already been unloaded, so nothing more of it is touched.
    if (!applyConfigurationCommand())
        return; // deleted itself
    // In configuration mode the window is shown exactly when its number's entry in the set
    // editor's list is checked.
    const bool shown = m_set.entryChecked(toWhole(number()));
    if (shown != isVisible())
        setVisible(shown);
    m_controls.get("TIM_POS").setInterval(1);
}

} // namespace corvane
