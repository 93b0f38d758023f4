/*
 * Builds the data-filtering window from a table of design places, copies the main window's pair
 * lists, removal codes, prefix and suffix into it at load, and keeps the main window in step with
 * it afterwards. The constructor builds the controls, wires their events, sets the design size and
 * then runs Form_Load. The destructor runs Form_Unload, which takeLoaded lets act only once.
 * Button clicks go to the forwarders, while selection and text changes are written straight into
 * the main window's controls. BIG_DATA_FILTERING in the shared program state is -1 from load until
 * unload, and Form_Resize lays every control out again from the current size.
 */
#include "tools/DataFilteringWindow.h"

#include "config/ConfigServices.h"
#include "pipeline/ProgramState.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <algorithm>

#include "platform/controls/WidgetEvents.h"

namespace corvane {

namespace {

using K = Control::Kind;

constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kGrey = 0x00C8D0D4; // &H00C8D0D4&

// Design places (twips). FR_SEARCH and FR_ASCII hold the lists; PIC_FR is the bottom panel.
const ToolControl kControls[] = {
    {"FR_SEARCH", -1, K::Frame, "       Search and Replace", 120, 120, 10775, 6495},
    {"AFF_SEARCH", -1, K::Label, "Search", 240, 240, 5237, 240, "", "FR_SEARCH"},
    {"AFF_REPLACE", -1, K::Label, "Replace by", 5527, 240, 5237, 240, "", "FR_SEARCH"},
    {"LST_TOUCHES", 0, K::ListBox, "", 240, 480, 5237, 5965, "Search", "FR_SEARCH"},
    {"LST_TOUCHES", 1, K::ListBox, "", 5527, 480, 5237, 5965, "Replace By", "FR_SEARCH"},
    {"B_SEARCH_MOVE", 0, K::Picture, "", 30, 735, 180, 300, "", "FR_SEARCH"},
    {"B_SEARCH_MOVE", 1, K::Picture, "", 30, 1365, 180, 300, "", "FR_SEARCH"},
    {"FR_ASCII", -1, K::Frame, "   ASCII", 10995, 120, 1245, 6495},
    {"AFF_TO_REMOVE", -1, K::Label, "to remove", 60, 240, 1125, 240, "", "FR_ASCII"},
    {"LST_REMOVE_CAR", -1, K::ListBox, "", 60, 480, 1125, 5965, "", "FR_ASCII"},
    {"PIC_FR", -1, K::Picture, "", 0, 7215, 12420, 1005},
    {"FR_B_SEARCH", -1, K::Picture, "", 4142, 60, 2445, 300, "", "PIC_FR"},
    {"B_DEL", -1, K::Button, "Delete", 0, 0, 1080, 285, "", "FR_B_SEARCH"},
    {"B_EDIT", -1, K::Button, "Edit", 1095, 0, 690, 285, "Edit the selected terminal", "FR_B_SEARCH"},
    {"B_ADD", -1, K::Button, "Add", 1800, 0, 645, 285, "", "FR_B_SEARCH"},
    {"B_ADD_REMOVE_CAR", -1, K::Button, "Add", 11045, 60, 1125, 285, "", "PIC_FR"},
    {"B_DEL_REMOVE_CAR", -1, K::Button, "REMOVE", 11045, 390, 1125, 285, "", "PIC_FR"},
    {"AFF_PREFIX", -1, K::Label, "Prefix:", 720, 495, 600, 255, "", "PIC_FR"},
    {"INP_PREFIX", -1, K::TextBox, "", 1320, 465, 3000, 285, "", "PIC_FR"},
    {"AFF_SUFFIX", -1, K::Label, "Sufix:", 4500, 495, 540, 255, "", "PIC_FR"},
    {"INP_SUFFIX", -1, K::TextBox, "", 5040, 465, 3000, 285, "", "PIC_FR"},
    {"B_MAX_DATA_FILTERING", -1, K::Button, "", 120, 60, 360, 360, "Debugger Window On top / Not on top", "PIC_FR"},
    {"PIC_TOP", -1, K::Picture, "", 0, 0, 360, 360, "", "PIC_FR"},
    {"PIC_BACK", -1, K::Picture, "", 0, 0, 360, 360, "", "PIC_FR"},
};

// Centres a control horizontally over (or under) a span.
int centred(int spanLeft, int spanWidth, int width) {
    // Half the span plus its left edge gives the span's middle, and half the width is taken back
    // off; for a span at 240 of width 5000 and a control of width 2445 this gives 2500 + 240 -
    // 1222 = 1518.
    return spanWidth / 2 + spanLeft - width / 2;
}

} // namespace

F_DATA_FILTERING::F_DATA_FILTERING(ControlSet& main, ProgramState& state, ConfigServices* config,
                                   DataFilteringForwarders forwarders, QWidget* parent)
    : DetachedPanel("F_DATA_FILTERING", kMinWidth, kMinHeight, parent), m_main(main), m_state(state), m_config(config),
      m_forwarders(std::move(forwarders)) {
    setWindowTitle(QStringLiteral("Data Filtering Configuration"));
    useDesignFont();
    build(kControls);
    // The widget only paints the palette's Window colour set below if it fills its own background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xD4, 0xD0, 0xC8));
    setPalette(pal);
    (void)kGrey;
    ControlSet& c = controls();
    c.get("FR_SEARCH").setForeColor(kBlue);
    // Only the frame's title is blue and bold; what it holds keeps the window's colours.
    if (auto* frame = qobject_cast<QGroupBox*>(widget("FR_SEARCH")))
        frame->setStyleSheet(QStringLiteral("QGroupBox#FR_SEARCH { color: #0000FF; font-weight: bold; }"));
    // The two picture controls show an up and a down sign; index 0 and 1 are passed to the move
    // forwarder by wire.
    showSign("B_SEARCH_MOVE", 0, QString::fromUtf8("\u25B2"));
    showSign("B_SEARCH_MOVE", 1, QString::fromUtf8("\u25BC"));
    for (const char* name : {"AFF_SEARCH", "AFF_REPLACE", "AFF_TO_REMOVE"})
        if (auto* l = qobject_cast<QLabel*>(widget(name)))
            l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    wire();
    // Hides PIC_TOP and PIC_BACK, sets the minimum size and gives the window its design size of
    // 12420 by 8220 twips.
    finishDesign("B_MAX_DATA_FILTERING", 12420, 8220);
    // Form_Load runs last, once every control it reads or fills has been built.
    Form_Load();
}

F_DATA_FILTERING::~F_DATA_FILTERING() {
    Form_Unload();
}

void F_DATA_FILTERING::Form_Unload() {
    // takeLoaded is true only for the first call after a load, so the close box and the destructor
    // together set the state and save only once.
    if (!takeLoaded())
        return;
    m_state.BIG_DATA_FILTERING = 0;
    if (m_config)
        m_config->B_SAVE_Click();
}

void F_DATA_FILTERING::wire() {
    ControlSet& c = controls();
    auto clicked = [this](const char* name, std::function<void()> fn) { onClicked(name, std::move(fn)); };
    // Each button runs its forwarder; per the header, an empty entry does nothing.
    clicked("B_ADD", [this] { run(m_forwarders.B_ADD_Click); });
    clicked("B_EDIT", [this] { run(m_forwarders.B_EDIT_Click); });
    clicked("B_DEL", [this] { run(m_forwarders.B_DEL_Click); });
    clicked("B_ADD_REMOVE_CAR", [this] { run(m_forwarders.B_ADD_REMOVE_CAR_Click); });
    clicked("B_DEL_REMOVE_CAR", [this] { run(m_forwarders.B_DEL_REMOVE_CAR_Click); });
    clicked("B_MAX_DATA_FILTERING", [this] { B_MAX_DATA_FILTERING_Click(); });
    for (int i = 0; i < 2; ++i) {
        if (QWidget* arrow = widget("B_SEARCH_MOVE", i)) {
            arrow->setCursor(Qt::PointingHandCursor);
            // The arrows are pictures, not buttons, so their clicks are caught as a mouse release;
            // the forwarder is checked for emptiness before the call.
            onWidgetEvent(arrow, QEvent::MouseButtonRelease, [this, i] {
                if (m_forwarders.B_SEARCH_MOVE_Click)
                    m_forwarders.B_SEARCH_MOVE_Click(i);
            });
        }
        c.get("LST_TOUCHES", i).setHandler([this, i] { LST_TOUCHES_Click(i); });
        // An item view's mouse events arrive at its viewport, so the double click is caught there
        // and runs the edit forwarder.
        if (auto* list = qobject_cast<QListView*>(widget("LST_TOUCHES", i)))
            onWidgetEvent(list->viewport(), QEvent::MouseButtonDblClick, [this, i] { LST_TOUCHES_DblClick(i); });
    }
    c.get("LST_REMOVE_CAR").setHandler([this] { LST_REMOVE_CAR_Click(); });
    c.get("INP_PREFIX").setHandler([this] { INP_PREFIX_Change(); });
    c.get("INP_SUFFIX").setHandler([this] { INP_SUFFIX_Change(); });
}

void F_DATA_FILTERING::Form_Load() {
    markLoaded();
    m_state.BIG_DATA_FILTERING = -1;
    // Cleared so that list clicks respond after a load.
    LST_TOUCHE_BEXIT = 0;
    ControlSet& c = controls();
    Control& search = c.get("LST_TOUCHES", 0);
    Control& replace = c.get("LST_TOUCHES", 1);
    search.clear();
    replace.clear();
    const Control& mainSearch = m_main.get("LST_TOUCHES", 0);
    const Control& mainReplace = m_main.get("LST_TOUCHES", 1);
    for (int i = 0; i < mainSearch.listCount(); ++i) {
        search.addItem(mainSearch.item(i));
        // The replace list gets one row per search row, empty when the main replace list is
        // shorter, so pairs stay on the same row: with 3 search rows and 2 replace rows the third
        // replace row is empty.
        replace.addItem(i < mainReplace.listCount() ? mainReplace.item(i) : std::string());
    }
    Control& removal = c.get("LST_REMOVE_CAR");
    removal.clear();
    for (const std::string& code : m_main.get("LST_REMOVE_CAR").items())
        removal.addItem(code);
    c.setText("INP_PREFIX", m_main.text("INP_PREFIX"));
    c.setText("INP_SUFFIX", m_main.text("INP_SUFFIX"));
}

void F_DATA_FILTERING::Form_Resize() {
    ControlSet& c = controls();
    int w = 0, h = 0;
    // Grows the window to its minimum if needed and puts PIC_FR across the bottom; w and h come
    // back as the size in use.
    holdMinimumAndBottomPanel(w, h);
    const Control& panel = c.get("PIC_FR");
    Control& search = c.get("FR_SEARCH");
    Control& ascii = c.get("FR_ASCII");
    // At the design size 12420 by 8220 with FR_ASCII 1245 wide and a panel 1005 high, this gives
    // 12420 - 500 - 1145 = 10775 wide and 8220 - 1005 - 600 - 120 = 6495 high, the design values.
    search.setGeometry(search.left(), search.top(), w - 500 - (ascii.width() - 100),
                       h - panel.height() - 600 - search.top());
    // The ASCII frame sits 100 twips right of the search frame and as tall: 10775 + 120 + 100 =
    // 10995 at the design size.
    ascii.setGeometry(search.width() + search.left() + 100, ascii.top(), ascii.width(), search.height());
    Control& list0 = c.get("LST_TOUCHES", 0);
    Control& list1 = c.get("LST_TOUCHES", 1);
    // Each pair list takes half the frame less 150, with a 50 gap between them: 10775 / 2 - 150 =
    // 5237, second list at 240 + 5237 + 50 = 5527.
    const int listWidth = search.width() / 2 - 150;
    list0.setGeometry(list0.left(), list0.top(), listWidth, search.height() - list0.top() - 50);
    list1.setGeometry(list0.left() + listWidth + 50, list1.top(), listWidth, search.height() - list1.top() - 50);
    Control& removal = c.get("LST_REMOVE_CAR");
    removal.setGeometry(removal.left(), removal.top(), removal.width(), list0.height());
    // The removal buttons follow the ASCII frame's left edge plus 50, so they move when the window
    // is resized.
    for (const char* name : {"B_ADD_REMOVE_CAR", "B_DEL_REMOVE_CAR"}) {
        Control& b = c.get(name);
        b.setGeometry(ascii.left() + 50, b.top(), b.width(), b.height());
    }
    // The prefix and suffix boxes share the row left of the removal buttons: narrower windows
    // narrow the boxes (up to their design width of 3000), never put them under the buttons.
    Control& prefixLabel = c.get("AFF_PREFIX");
    Control& prefix = c.get("INP_PREFIX");
    Control& suffixLabel = c.get("AFF_SUFFIX");
    Control& suffix = c.get("INP_SUFFIX");
    constexpr int gap = 180;
    // The boxes end 120 twips left of the removal buttons.
    const int right = c.get("B_ADD_REMOVE_CAR").left() - 120;
    const int box =
        std::clamp((right - prefixLabel.left() - prefixLabel.width() - suffixLabel.width() - gap) / 2, 0, 3000);
    prefix.setGeometry(prefixLabel.left() + prefixLabel.width(), prefix.top(), box, prefix.height());
    suffixLabel.setGeometry(prefix.left() + box + gap, suffixLabel.top(), suffixLabel.width(), suffixLabel.height());
    suffix.setGeometry(suffixLabel.left() + suffixLabel.width(), suffix.top(), box, suffix.height());
    Control& buttons = c.get("FR_B_SEARCH");
    // The Delete, Edit and Add group is centred under the search frame: centred(120, 10775, 2445)
    // = 4285 at the design size.
    buttons.setGeometry(centred(search.left(), search.width(), buttons.width()), buttons.top(), buttons.width(),
                        buttons.height());
    // The two headings are centred over their lists as the lists widen.
    for (auto [label, list] : {std::pair{"AFF_SEARCH", &list0}, std::pair{"AFF_REPLACE", &list1}}) {
        Control& l = c.get(label);
        l.setGeometry(centred(list->left(), list->width(), l.width()), l.top(), l.width(), l.height());
    }
}

void F_DATA_FILTERING::LST_TOUCHES_Click(int index) {
    // While the flag is -1 the selection moves below are in progress, so clicks they raise return
    // at once.
    if (LST_TOUCHE_BEXIT == -1)
        return;
    ControlSet& c = controls();
    Control& search = c.get("LST_TOUCHES", 0);
    Control& replace = c.get("LST_TOUCHES", 1);
    (index == 0 ? replace : search).setListIndex((index == 0 ? search : replace).listIndex());
    LST_TOUCHE_BEXIT = -1;
    // Both lists scroll alike: through row 0, then back to the pair.
    const int k = search.listIndex();
    replace.setListIndex(0);
    search.setListIndex(0);
    replace.setListIndex(k);
    search.setListIndex(k);
    // The main window's selection follows (its own click handler loads the pair).
    m_main.get("LST_TOUCHES", 0).setListIndex(search.listIndex());
    m_main.get("LST_TOUCHES", 1).setListIndex(replace.listIndex());
    // Cleared only after both lists and the main window have their new rows.
    LST_TOUCHE_BEXIT = 0;
}

void F_DATA_FILTERING::LST_REMOVE_CAR_Click() {
    // The main removal list selects the same row as this window's list.
    m_main.get("LST_REMOVE_CAR").setListIndex(controls().get("LST_REMOVE_CAR").listIndex());
}

void F_DATA_FILTERING::INP_PREFIX_Change() {
    m_main.setText("INP_PREFIX", controls().text("INP_PREFIX"));
}

void F_DATA_FILTERING::INP_SUFFIX_Change() {
    m_main.setText("INP_SUFFIX", controls().text("INP_SUFFIX"));
}

} // namespace corvane
