#include "pipeline/keywords/ButtonKeywords.h"

#include "buttons/ButtonServices.h"
#include "config/ConfigServices.h"
#include "kbwindow/KeyboardWindowServices.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/TextHelpers.h"
#include "pipeline/keywords/CommandSteps.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <cmath>
#include <functional>

namespace corvane {

namespace {

// The number of a window that is no button (it has no AFF_B_NO label).
constexpr double kNoNumber = 99999;

// The button number of loaded window i, kNoNumber for a window without one.
double buttonNumber(ButtonServices& buttons, int i) {
    const ControlSet* window = buttons.loadedWindow(i);
    const Control* label = window ? window->find("AFF_B_NO") : nullptr;
    return label ? readNumber(label->text()) : kNoNumber;
}

// Whether the selection list (fields from `first` on, up to the first empty one) selects the
// number.
bool selects(const KeywordCall& k, int first, double number) {
    for (int n = first;; ++n) {
        const std::string item = k.field(n);
        if (item.empty())
            return false;
        if (readNumber(item) == number || upperCaseAnsi(trimBlanks(item)) == "ALL")
            return true;
    }
}

// A Windows colour value (red in the low byte): a decimal number or "&H" and hex digits.
uint32_t colourOf(const std::string& field) {
    const double value = readNumber(upperCaseAnsi(trimBlanks(field)));
    return static_cast<uint32_t>(static_cast<int64_t>(roundHalfEven(value)));
}

// Calls act(i) for every button window the list selects.
void forSelectedButtons(KeywordCall& k, int firstItem, const std::function<void(ButtonServices&, int)>& act) {
    ButtonServices* buttons = k.services().buttons;
    if (!buttons)
        return;
    const int count = buttons->loadedWindowCount();
    for (int i = 0; i < count; ++i) {
        const double number = buttonNumber(*buttons, i);
        if (number != kNoNumber && selects(k, firstItem, number))
            act(*buttons, i);
    }
}

void buttonShow(KeywordCall& k, bool visible) {
    k.yield();
    forSelectedButtons(k, 1, [visible](ButtonServices& b, int i) { b.setWindowVisible(i, visible); });
    logAndRemove(k);
}

void buttonColor(KeywordCall& k) {
    k.yield();
    const uint32_t colour = colourOf(k.field(1));
    if (!k.field(1).empty()) // an empty colour field ends the list before it starts
        forSelectedButtons(k, 2, [colour](ButtonServices& b, int i) {
            if (ControlSet* window = b.loadedWindow(i))
                if (Control* action = window->find("B_ACTION"))
                    action->setBackColor(colour);
        });
    logAndRemove(k);
}

// Every "{BUTTON_TXT[" n "]}" (or the keys' form) of the line replaced by the caption; without
// a match the command stays, as written, and holds up the commands behind it. Captions may have
// been set from device data, so they come back as outside text.
void replaceByCaption(KeywordCall& k, const std::string& caption) {
    const std::string command = k.token() + k.field(1) + "]}";
    if (k.line().find(command) == Line::npos)
        return; // more than field 1 in the command: it stays, without a debug entry
    k.debugCmd();
    Line line = k.line();
    line.replaceAll(command, Line(caption, Origin::Outside));
    k.setLine(line);
}

void buttonTxt(KeywordCall& k) {
    k.yield();
    const std::string n = k.field(1);
    ButtonServices* buttons = k.services().buttons;
    if (!buttons)
        return;
    const double number = readNumber(n);
    const int count = buttons->loadedWindowCount();
    for (int i = 0; i < count; ++i) {
        const ControlSet* window = buttons->loadedWindow(i);
        const Control* action = window ? window->find("B_ACTION") : nullptr;
        const double own = buttonNumber(*buttons, i);
        if (own != kNoNumber && own == number && action)
            replaceByCaption(k, action->text());
    }
}

// Field 1 of the relabel commands: the number, and whether a save mark "S" of configuration
// origin asks for the change to be stored.
struct NumberWithSave {
    double number;
    bool save;
};

NumberWithSave numberWithSave(const KeywordCall& k) {
    const Line field = k.fieldLine(1);
    std::string digits;
    bool save = false;
    for (const Cell& c : field.cells()) {
        if (c.code == 'S') {
            save = save || c.origin == Origin::Config;
            continue;
        }
        if (c.code >= 0 && c.code <= 255)
            digits += static_cast<char>(c.code);
    }
    return {readNumber(digits), save};
}

void txButtonTxt(KeywordCall& k) {
    k.yield();
    const NumberWithSave target = numberWithSave(k);
    std::string text = k.field(2);
    PipelineServices& s = k.services();
    if (!text.empty() && s.buttons) {
        if (text == "EMPTY")
            text.clear();
        const int count = s.buttons->loadedWindowCount();
        for (int i = 0; i < count; ++i) {
            if (buttonNumber(*s.buttons, i) != target.number || target.number == kNoNumber)
                continue;
            ControlSet* window = s.buttons->loadedWindow(i);
            if (!window)
                continue;
            if (target.save) {
                if (Control* stored = window->find("INP_B_TXT"))
                    stored->setText(text);
                if (s.config)
                    s.config->B_SAVE_Click();
            }
            if (Control* action = window->find("B_ACTION"))
                action->setText(text);
        }
    }
    logAndRemove(k);
}

// The keyboard-window option: the key commands do nothing while "in a window" is off; the
// command then stays in the line (met again on every later pass).
bool keyboardWindowOn(KeywordCall& k) {
    const ControlSet* main = k.services().main;
    const Control* option = main ? main->find("SW_KB_PAGE") : nullptr;
    if (option && option->value() == 1)
        return true;
    k.debugCmd("Error enable the option: Buttons on a window (" + k.lineText() + ")");
    return false;
}

void forSelectedKeys(KeywordCall& k, int firstItem, const std::function<void(Control&)>& act) {
    KeyboardWindowServices* keys = k.services().keyboardWindow;
    if (!keys)
        return;
    const int count = keys->B_TOUCH_Count();
    for (int i = 0; i < count; ++i)
        if (Control* key = keys->B_TOUCH(i); key && selects(k, firstItem, i))
            act(*key);
}

void wbuttonShow(KeywordCall& k, bool visible) {
    if (!keyboardWindowOn(k))
        return;
    k.yield();
    forSelectedKeys(k, 1, [visible](Control& key) { key.setVisible(visible); });
    logAndRemove(k);
}

void wbuttonColor(KeywordCall& k) {
    if (!keyboardWindowOn(k))
        return;
    k.yield();
    const uint32_t colour = colourOf(k.field(1));
    if (!k.field(1).empty())
        forSelectedKeys(k, 2, [colour](Control& key) { key.setBackColor(colour); });
    logAndRemove(k);
}

void wbuttonTxt(KeywordCall& k) {
    if (!keyboardWindowOn(k))
        return;
    k.yield();
    const double number = readNumber(k.field(1));
    KeyboardWindowServices* keys = k.services().keyboardWindow;
    if (!keys)
        return;
    const int count = keys->B_TOUCH_Count();
    for (int i = 0; i < count; ++i)
        if (const Control* key = keys->B_TOUCH(i); key && number == i)
            replaceByCaption(k, key->text());
}

void ptxButtonTxt(KeywordCall& k) {
    if (!keyboardWindowOn(k))
        return;
    k.yield();
    const NumberWithSave target = numberWithSave(k);
    std::string text = k.field(2);
    if (text == "EMPTY")
        text.clear();
    if (KeyboardWindowServices* keys = k.services().keyboardWindow) {
        const int count = keys->B_TOUCH_Count();
        for (int i = 0; i < count; ++i) {
            Control* key = keys->B_TOUCH(i);
            if (!key || target.number != i)
                continue;
            if (target.save) {
                key->setText(text);
                keys->B_SAVENOW_CFG_Click();
            }
            key->setText(text);
        }
    }
    logAndRemove(k);
}

// "{WBUTTON_LOAD[name]}": the layout when its KB_G_ file exists in the instance folder, else
// "ERROR". Only a plain name is a layout name: one with a path loads "ERROR".
void wbuttonLoad(KeywordCall& k) {
    PipelineServices& s = k.services();
    const std::string name = k.params();
    const std::string plain = plainFileName(name);
    bool exists = false;
    if (!plain.empty() && s.config && s.drive)
        exists = s.drive->exists(s.config->instanceFolder() + "\\KB_G_" + plain + ".CFG");
    if (s.keyboardWindow)
        s.keyboardWindow->B_LOAD_CFG(exists ? name : std::string("ERROR"));
    logAndRemove(k);
}

} // namespace

void registerButtonKeywords(KeywordRegistry& registry) {
    registry.add("{BUTTON_SHOW[", KeywordClass::Open, [](KeywordCall& k) { buttonShow(k, true); });
    registry.add("{BUTTON_HIDE[", KeywordClass::Open, [](KeywordCall& k) { buttonShow(k, false); });
    registry.add("{BUTTON_COLOR[", KeywordClass::Open, buttonColor);
    registry.add("{BUTTON_TXT[", KeywordClass::Open, buttonTxt);
    registry.add("{TX_BUTTON_TXT[", KeywordClass::Open, txButtonTxt);
    registry.add("{WBUTTON_SHOW[", KeywordClass::Open, [](KeywordCall& k) { wbuttonShow(k, true); });
    registry.add("{WBUTTON_HIDE[", KeywordClass::Open, [](KeywordCall& k) { wbuttonShow(k, false); });
    registry.add("{WBUTTON_COLOR[", KeywordClass::Open, wbuttonColor);
    registry.add("{WBUTTON_TXT[", KeywordClass::Open, wbuttonTxt);
    registry.add("{PTX_BUTTON_TXT[", KeywordClass::Open, ptxButtonTxt);
    registry.add("{WBUTTON_LOAD[", KeywordClass::Open, wbuttonLoad);
}

} // namespace corvane
