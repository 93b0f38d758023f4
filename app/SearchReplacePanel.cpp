/*
 * Builds and runs the search-and-replace panel inside FR_CFG_FILTERING. The constructor lays the
 * controls out at design twips and hooks the list clicks; attach then moves them into the panel
 * widget, draws the captions and signs, and wires the buttons. The search list LST_TOUCHES(0) and
 * the replacement list LST_TOUCHES(1) are parallel, so row k of one pairs with row k of the other,
 * and add, delete and move touch both at the same index. Each handler changes the main window's
 * controls first, then repeats the change on the data-filtering window's copies only while
 * mirrorOpen holds. Until attach has run, mainWidthTwips gives 0.
 */
#include "app/SearchReplacePanel.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/PanelWidgets.h"
#include "config/ConfigServices.h"
#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "platform/Dialogs.h"
#include "tools/PanelMirror.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

namespace corvane {

namespace {

// The panel is 5760 x 4275 twips; the rule table sits in Frame1, the removal list in Frame2.
const ControlPlace kPlaces[] = {
    {"INP_PREFIX", -1, "", 615, 390, 2190, 285},
    {"INP_SUFFIX", -1, "", 3360, 390, 2190, 285},
    {"B_HELP_PREF_SUF", 0, "", 2820, 405, 150, 255},
    {"B_HELP_PREF_SUF", 1, "", 5565, 405, 180, 255},
    {"B_MAX_CFG_FILTERING", -1, "", 5400, 75, 255, 210},
    {"Frame1", -1, "", 0, 885, 4695, 2910},
    {"Frame2", -1, "", 4650, 885, 1005, 2910},
    {"B_ZOOM_SRCH_REP", -1, "", 2340, 870, 285, 270},
    {"B_HELP_VSP", -1, "", 3900, 3870, 300, 300},
    {"B_OK_DIALOG", 5, "", 4395, 3825, 1260, 390},
    {"LST_TOUCHES", 0, "Frame1", 150, 480, 2070, 1815},
    {"LST_TOUCHES", 1, "Frame1", 2220, 480, 2430, 1815},
    {"B_SEARCH_MOVE", 0, "Frame1", 30, 735, 120, 300},
    {"B_SEARCH_MOVE", 1, "Frame1", 30, 1365, 120, 300},
    {"B_DEL", -1, "Frame1", 2190, 2340, 1080, 255},
    {"B_EDIT", -1, "Frame1", 3285, 2340, 690, 255},
    {"B_ADD", -1, "Frame1", 3975, 2340, 675, 255},
    {"LST_REMOVE_CAR", -1, "Frame2", 60, 480, 870, 1815},
    {"B_ADD_REMOVE_CAR", -1, "Frame2", 60, 2340, 900, 255},
    {"B_DEL_REMOVE_CAR", -1, "Frame2", 60, 2640, 900, 255},
};

// The labels of the panel, which no code reads.
struct Caption {
    // An empty string puts the caption on the panel itself; otherwise it names the frame widget
    // that holds it, as attach resolves it.
    const char* parent;
    const char* text;
    int left, top, width, height;
};
// Positions are twips within the parent and line up with kPlaces: the Search and Replace by
// headings end at 240 + 240 = 480, the Top of the LST_TOUCHES lists, with the same left edges and
// widths (150/2070 and 2220/2430), and "to remove" matches LST_REMOVE_CAR at 60/870.
const Caption kCaptions[] = {
    {"", "Prefix:", 75, 420, 540, 255},         {"", "Sufix:", 2970, 420, 390, 255},
    {"Frame1", "Search", 150, 240, 2070, 240},  {"Frame1", "Replace by", 2220, 240, 2430, 240},
    {"Frame2", "to remove", 60, 240, 870, 240},
};

// These bound every entry of kPlaces: Frame2 and B_OK_DIALOG both end at 5655 across, and
// B_OK_DIALOG ends at 3825 + 390 = 4215 down, all inside 5760 x 4275.
constexpr int kPanelWidth = 5760;
constexpr int kPanelHeight = 4275;
constexpr uint32_t kPanelColour = 0x00D2D2D2;

// Gives the selected row's text, or an empty string when nothing is selected (index -1) or the
// index is not below the list's count.
std::string selectedText(const Control& list) {
    const int i = list.listIndex();
    return i >= 0 && i < list.listCount() ? list.item(i) : std::string();
}

// Strips only spaces, not tabs: "  65 " gives "65", and a string made only of spaces gives an
// empty string, which B_ADD_REMOVE_CAR_Click refuses.
std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A null list or an out-of-range row makes this do nothing, so a mirror list that find did not
// locate is simply skipped.
void swapRows(Control* list, int a, int b) {
    if (!list || a < 0 || b < 0 || a >= list->listCount() || b >= list->listCount())
        return;
    const std::string first = list->item(a);
    list->setItem(a, list->item(b));
    list->setItem(b, first);
}

// INP_REMOVE_CAR takes digits only: any other key types a "0".

} // namespace

// Each LST_TOUCHES handler captures its own index, so a click on either list runs the one
// selection routine with the list that changed.
SearchReplacePanel::SearchReplacePanel(MainControls& controls, ProgramState& state, Dialogs& dialogs,
                                       ConfigServices* config, QObject* parent)
    : QObject(parent), m_controls(controls), m_state(state), m_dialogs(dialogs), m_config(config) {
    applyDesignPlaces(m_controls);
    for (int i = 0; i < 2; ++i)
        m_controls.get("LST_TOUCHES", i).setHandler([this, i] { LST_TOUCHES_Click(i); });
    m_controls.get("INP_OUTPUT").setHandler([this] { INP_OUTPUT_Change(); });
}

// Static, so the layout can be applied from kPlaces without a panel object.
void SearchReplacePanel::applyDesignPlaces(MainControls& controls) {
    setDesignPlaces(controls, kPlaces);
    if (Control* panel = controls.find("FR_CFG_FILTERING")) {
        // Keeps the panel's left and top and forces only its size and background.
        panel->setGeometry(panel->left(), panel->top(), kPanelWidth, kPanelHeight);
        panel->setBackColor(kPanelColour);
    }
}

void SearchReplacePanel::setHelp(std::function<void()> manual, std::function<void()> vsp) {
    m_manual = std::move(manual);
    m_vsp = std::move(vsp);
}

// Stores the window, which mainWidthTwips needs to size the input boxes, before wiring anything.
void SearchReplacePanel::attach(FMain& window) {
    m_window = &window;
    QWidget* panel = window.widget("FR_CFG_FILTERING");
    placeInPanel(window, m_controls, kPlaces, panel);
    useDesignFont(panel);
    // An empty parent name means the caption goes straight onto the panel widget.
    for (const Caption& c : kCaptions)
        addCaption(*c.parent ? window.widget(c.parent) : panel, QString::fromLatin1(c.text), c.left, c.top, c.width,
                   c.height);

    // Captures window by reference, so it is used only while attach runs; the handlers it installs
    // capture only this.
    auto clicked = [&](const char* name, std::function<void()> fn) {
        onButtonClick(window.widget(name), this, std::move(fn));
    };
    clicked("B_ADD", [this] { B_ADD_Click(); });
    clicked("B_EDIT", [this] { B_EDIT_Click(); });
    clicked("B_DEL", [this] { B_DEL_Click(); });
    clicked("B_ADD_REMOVE_CAR", [this] { B_ADD_REMOVE_CAR_Click(); });
    clicked("B_DEL_REMOVE_CAR", [this] { B_DEL_REMOVE_CAR_Click(); });
    clicked("B_MAX_CFG_FILTERING", [this] { B_MAX_CFG_FILTERING_Click(); });

    // The pictures: a drawn sign stands for each.
    const std::pair<std::pair<const char*, int>, const char*> signs[] = {{{"B_SEARCH_MOVE", 0}, "\u25B2"},
                                                                         {{"B_SEARCH_MOVE", 1}, "\u25BC"},
                                                                         {{"B_ZOOM_SRCH_REP", -1}, "\u2922"},
                                                                         {{"B_MAX_CFG_FILTERING", -1}, "\u2922"},
                                                                         {{"B_HELP_PREF_SUF", 0}, "?"},
                                                                         {{"B_HELP_PREF_SUF", 1}, "?"},
                                                                         {{"B_HELP_VSP", -1}, "?"}};
    // Each picture control gets a drawn text sign; the index -1 picks the unindexed control, as in
    // kPlaces.
    for (const auto& [control, sign] : signs)
        showSign(window.widget(control.first, control.second), QString::fromUtf8(sign));
    // B_SEARCH_MOVE index 0 moves the selected pair up and index 1 moves it down, and both
    // B_HELP_PREF_SUF pictures open the manual. The double click is caught on the list's viewport
    // because a QListView receives its mouse events there.
    for (int i = 0; i < 2; ++i) {
        onWidgetEvent(window.widget("B_SEARCH_MOVE", i), QEvent::MouseButtonRelease,
                      [this, i] { B_SEARCH_MOVE_Click(i); });
        if (auto* list = qobject_cast<QListView*>(window.widget("LST_TOUCHES", i)))
            onWidgetEvent(list->viewport(), QEvent::MouseButtonDblClick, [this, i] { LST_TOUCHES_DblClick(i); });
        onWidgetEvent(window.widget("B_HELP_PREF_SUF", i), QEvent::MouseButtonRelease, [this] {
            if (m_manual)
                m_manual();
        });
    }
    onWidgetEvent(window.widget("B_ZOOM_SRCH_REP"), QEvent::MouseButtonRelease, [this] { B_ZOOM_SRCH_REP_Click(); });
    onWidgetEvent(window.widget("B_HELP_VSP"), QEvent::MouseButtonRelease, [this] {
        if (m_vsp)
            m_vsp();
    });
    // The key filter is installed only if INP_REMOVE_CAR exists among the controls.
    if (Control* removal = m_controls.find("INP_REMOVE_CAR"))
        removal->setKeyPressHandler([](int key) { return INP_REMOVE_CAR_KeyPress(key); });
}

// True only when the data-filtering window has registered and BIG_DATA_FILTERING is -1; neither
// alone lets a change reach that window's lists.
bool SearchReplacePanel::mirrorOpen() const {
    return m_state.BIG_DATA_FILTERING == -1 && m_mirror;
}

// The program's own input box at its default place and height, as wide as the main window.
int SearchReplacePanel::mainWidthTwips() const {
    // Pixels times 15 give twips: an 800-pixel frame yields 12000. Before attach there is no
    // window, and the width is 0.
    return m_window ? m_window->frameGeometry().width() * 15 : 0;
}

std::string SearchReplacePanel::askSearch(const std::string& title, const std::string& current) {
    return m_dialogs.SHOW_INPUT_BOX(kSearchPrompt, title, current, -1, -1, -1, mainWidthTwips());
}

std::string SearchReplacePanel::askReplace(const std::string& title, const std::string& current) {
    return m_dialogs.SHOW_INPUT_BOX(kReplacePrompt, title, current, -1, -1, -1, mainWidthTwips());
}

// The answer goes through INP_INPUT so the box keeps it. An empty search adds nothing, but an
// empty replacement is still added, so the two lists keep the same length.
void SearchReplacePanel::B_ADD_Click() {
    m_controls.setText("INP_INPUT", askSearch("Add: Search", ""));
    const std::string search = m_controls.text("INP_INPUT");
    if (search.empty())
        return;
    m_controls.setText("INP_OUTPUT", askReplace("Add: Replace by", ""));
    const std::string replacement = m_controls.text("INP_OUTPUT");
    m_controls.get("LST_TOUCHES", 0).addItem(search);
    m_controls.get("LST_TOUCHES", 1).addItem(replacement);
    if (!mirrorOpen())
        return;
    if (Control* list = m_mirror->controls().find("LST_TOUCHES", 0))
        list->addItem(search);
    if (Control* list = m_mirror->controls().find("LST_TOUCHES", 1))
        list->addItem(replacement);
}

void SearchReplacePanel::B_EDIT_Click() {
    Control& search = m_controls.get("LST_TOUCHES", 0);
    Control& replace = m_controls.get("LST_TOUCHES", 1);
    if (search.listIndex() < 0)
        return;
    // Fills INP_INPUT and INP_OUTPUT from the selected pair, so both prompts start with that row's
    // current texts.
    LST_TOUCHES_Click(0);
    m_controls.setText("INP_INPUT", askSearch("Edit: Search", m_controls.text("INP_INPUT")));
    if (m_controls.text("INP_INPUT").empty())
        return;
    // Cancel in this box stores an empty replacement (the box cannot tell it from an empty answer).
    m_controls.setText("INP_OUTPUT", askReplace("Edit: Replace by", m_controls.text("INP_OUTPUT")));
    // Each list is written at its own selected index, which LST_TOUCHES_Click has just made equal.
    search.setItem(search.listIndex(), m_controls.text("INP_INPUT"));
    replace.setItem(replace.listIndex(), m_controls.text("INP_OUTPUT"));
    if (!mirrorOpen())
        return;
    // The window's own selected rows take the texts (its display only: the main lists are saved).
    for (int i = 0; i < 2; ++i)
        if (Control* list = m_mirror->controls().find("LST_TOUCHES", i))
            list->setItem(list->listIndex(), selectedText(m_controls.get("LST_TOUCHES", i)));
}

void SearchReplacePanel::B_DEL_Click() {
    Control& search = m_controls.get("LST_TOUCHES", 0);
    const int k = search.listIndex();
    if (k < 0)
        return;
    search.removeItem(k);
    m_controls.get("LST_TOUCHES", 1).removeItem(k);
    // If row 2 of 3 is deleted, the selection goes to row 1. If row 0 is deleted, row 0 stays
    // selected and now holds the former row 1. An emptied list gets no selection.
    if (search.listCount() > 0)
        search.setListIndex(k > 0 ? k - 1 : 0);
    if (!mirrorOpen())
        return;
    Control* other0 = m_mirror->controls().find("LST_TOUCHES", 0);
    Control* other1 = m_mirror->controls().find("LST_TOUCHES", 1);
    if (other0)
        other0->removeItem(k);
    if (other1)
        other1->removeItem(k);
    // Only the mirror's search list is given the new selection.
    if (other0)
        other0->setListIndex(search.listIndex());
}

void SearchReplacePanel::B_SEARCH_MOVE_Click(int index) {
    Control& search = m_controls.get("LST_TOUCHES", 0);
    Control& replace = m_controls.get("LST_TOUCHES", 1);
    const int k = search.listIndex();
    if (k < 0)
        return;
    // The top row cannot move up and the last row cannot move down.
    if (index == 0 ? k == 0 : k == search.listCount() - 1)
        return;
    // With k = 3, up gives j = 2 and down gives j = 4, and the selection follows the moved pair to
    // j.
    const int j = index == 0 ? k - 1 : k + 1;
    swapRows(&search, k, j);
    swapRows(&replace, k, j);
    search.setListIndex(j);
    replace.setListIndex(j);
    if (mirrorOpen()) {
        for (int i = 0; i < 2; ++i)
            swapRows(m_mirror->controls().find("LST_TOUCHES", i), k, j);
        for (int i = 0; i < 2; ++i)
            if (Control* list = m_mirror->controls().find("LST_TOUCHES", i))
                list->setListIndex(j);
    }
    // Of the handlers here, only a move saves the configuration at once, and only when a
    // ConfigServices was given.
    if (m_config)
        m_config->B_SAVE_Click();
}

void SearchReplacePanel::LST_TOUCHES_Click(int index) {
    // The selections set below can lead back into this handler; with the flag at -1 such calls
    // return at once instead of repeating the work.
    if (LST_TOUCHE_AEXIT == -1)
        return;
    Control& search = m_controls.get("LST_TOUCHES", 0);
    Control& replace = m_controls.get("LST_TOUCHES", 1);
    Control& changed = index == 0 ? search : replace;
    (index == 0 ? replace : search).setListIndex(changed.listIndex());
    Control& input = m_controls.get("INP_INPUT");
    Control& output = m_controls.get("INP_OUTPUT");
    input.setText(selectedText(search));
    output.setText(selectedText(replace));
    // The tooltips repeat the texts so that long entries can be read in full.
    input.setToolTip(input.text());
    output.setToolTip(output.text());
    // Both lists scroll to show the selected pair on the same line: through row 0, then back.
    LST_TOUCHE_AEXIT = -1;
    const int k = search.listIndex();
    if (search.listCount() > 0 && replace.listCount() > 0) {
        replace.setListIndex(0);
        search.setListIndex(0);
        replace.setListIndex(k);
        search.setListIndex(k);
    }
    LST_TOUCHE_AEXIT = 0;
}

// B_TEST_SEND's tooltip follows the replacement text; nothing happens if that control is absent.
void SearchReplacePanel::INP_OUTPUT_Change() {
    if (Control* button = m_controls.find("B_TEST_SEND"))
        button->setToolTip(m_controls.text("INP_OUTPUT"));
}

void SearchReplacePanel::B_ADD_REMOVE_CAR_Click() {
    Control& box = m_controls.get("INP_REMOVE_CAR");
    // The answer is put into INP_REMOVE_CAR first and then checked from there.
    box.setText(m_dialogs.inputBox(kRemovePrompt, "ASCII to Remove", "", 0, 0));
    // A character code is a whole number from 0 to 255: anything else adds nothing.
    const std::string answer = trimBlanks(box.text());
    // For example "007" passes, while "1000" fails the length test, and "-5" and "6a" fail the
    // digit test.
    if (answer.empty() || answer.size() > 3 || answer.find_first_not_of("0123456789") != std::string::npos)
        return;
    const int code = std::stoi(answer);
    // Three digits still allow up to 999, so codes from 256 upward are refused here.
    if (code > 255)
        return;
    // Passing the number back through to_string drops leading zeros, so "065" and "65" give the
    // same entry, "65".
    const std::string text = std::to_string(code);
    m_controls.get("LST_REMOVE_CAR").addItem(text);
    if (mirrorOpen())
        if (Control* list = m_mirror->controls().find("LST_REMOVE_CAR"))
            list->addItem(text);
}

void SearchReplacePanel::B_DEL_REMOVE_CAR_Click() {
    Control& list = m_controls.get("LST_REMOVE_CAR");
    const int k = list.listIndex();
    if (k < 0)
        return;
    // The mirror row is removed first, using the main list's index for both lists.
    if (mirrorOpen())
        if (Control* other = m_mirror->controls().find("LST_REMOVE_CAR"))
            other->removeItem(k);
    list.removeItem(k);
    // The selection is cleared rather than moved to a neighbouring row, unlike in B_DEL_Click.
    list.setListIndex(-1);
}

// This needs only a registered window and does not check BIG_DATA_FILTERING, unlike mirrorOpen.
// After showing that window, it copies the main search list's selection to it.
void SearchReplacePanel::B_MAX_CFG_FILTERING_Click() {
    if (!m_mirror)
        return;
    m_mirror->showOnTop();
    if (Control* list = m_mirror->controls().find("LST_TOUCHES", 0))
        list->setListIndex(m_controls.get("LST_TOUCHES", 0).listIndex());
}

int SearchReplacePanel::INP_REMOVE_CAR_KeyPress(int keyAscii) {
    // Only codes 48 to 57 pass, so Backspace (8) or Enter (13) also become "0".
    return keyAscii >= '0' && keyAscii <= '9' ? keyAscii : '0';
}

} // namespace corvane
