#include "app/Sections.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "app/PanelWidgets.h"
#include "app/TopBand.h"
#include "config/ConfigServices.h"
#include "config/ConfigSets.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace corvane {

namespace {

constexpr int TwipsPerPixel = 15;
constexpr const char* Panels[] = {"FR_CFG_SERIAL", "FR_CFG_TCPIP", "FR_CFG_DEBUGGER",
                                  "FR_CFG_FILE",   "FR_CFG_KB",    "FR_CFG_FILTERING"};
constexpr int PanelWidth = 5760;
constexpr int PanelHeight = 4200;
// Each cover's size (twips); its place is set by the refresh. Cover 13 is the plugin link's
// picture for an enabled section, where cover 10 lies when it is disabled.
struct CoverSize {
    int index, width, height;
};
const CoverSize CoverSizes[] = {{0, 2790, 900},   {1, 2790, 1155}, {2, 4830, 1740}, {4, 2045, 600},
                                {5, 3405, 2625},  {6, 2760, 1695}, {8, 2950, 1540}, {10, 1400, 500},
                                {11, 2840, 1700}, {12, 1400, 500}, {13, 1400, 500}};

// Where the covers of a disabled section lie: over the section as the diagram draws it. A
// section with two covers gets both over the whole section (either alone hides what it holds).
struct CoverPlace {
    int index;
    const char* section;
};
const CoverPlace CoverPlaces[] = {
    {0, "SERIAL PORT"}, {1, "SERIAL PORT"}, {2, "TCP/IP"},       {4, "KEYBOARD"},           {5, "KEYBOARD"},
    {6, "FILE"},        {8, "PLUGIN LINK"}, {10, "PLUGIN LINK"}, {11, "ON-SCREEN BUTTONS"}, {12, "ON-SCREEN BUTTONS"},
};

// The set combo's list shows each item's description; the item keeps its padding, chr(254)
// and key, which the switch reads.
class SetItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override {
        return ansiToQString(ConfigSets::itemDescription(qStringToAnsi(value.toString())));
    }
};

// The set list opens with the set in use highlighted: the one the box named when it was pressed
// (its drop-down empties the box and fills the list anew, and Qt would highlight the first set,
// or the one chosen before the last switch).
class SetInUseHighlight : public QObject {
public:
    explicit SetInUseHighlight(QComboBox& combo) : QObject(&combo), m_combo(combo) {
        combo.installEventFilter(this);
        combo.view()->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_combo && event->type() == QEvent::MouseButtonPress)
            m_inUse = descriptionOf(m_combo.currentText());
        else if (watched == m_combo.view()->window() && event->type() == QEvent::Show)
            highlight();
        return false;
    }

private:
    static QString descriptionOf(const QString& text) {
        return ansiToQString(ConfigSets::itemDescription(qStringToAnsi(text)));
    }
    void highlight() {
        if (m_inUse.isEmpty())
            return;
        for (int row = 0; row < m_combo.count(); ++row)
            if (descriptionOf(m_combo.itemText(row)) == m_inUse) {
                const QModelIndex index = m_combo.model()->index(row, m_combo.modelColumn(), m_combo.rootModelIndex());
                m_combo.view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                m_combo.view()->scrollTo(index);
                return;
            }
    }
    QComboBox& m_combo;
    QString m_inUse;
};

std::string key(const std::string& name, int index) {
    return index < 0 ? name : name + "(" + std::to_string(index) + ")";
}

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Places of the diagram's parts (twips). Parent "FR_MAIN": inside the diagram; "": the window.
struct Place {
    const char* name;
    int index;
    const char* parent;
    int left, top, width, height;
};

const Place DesignPlaces[] = {
    // Top band.
    {"Picture1", 6, "", 15, -30, 975, 300},
    {"INP_PASS", -1, "", 975, 0, 1110, 285},
    {"PIC_PASSWORD", -1, "", TopBand::kHintLeft, TopBand::kHintTop, TopBand::kHintWidth, TopBand::kHintHeight},
    {"PIC_GEAR_ani", -1, "", 2895, -45, 780, 675},
    {"Picture1", 5, "", 3600, 180, 375, 450},
    {"Picture1", 0, "", 7290, 30, 2400, 600},
    {"FR_MAIN", -1, "", 30, 660, 11490, 6090},
    {"PIC_BAR_PROD", -1, "", 30, 6735, 11490, 885},
    // Inside the diagram: the program in the middle, the sections around it (the regions the
    // diagram picture draws, app/MainPictures.cpp). The configuration panels open over the
    // middle (Left 2820, Top 2415 of the window: 2790..8550 x 1755..5955 here), so every section
    // keeps its buttons in the left and right columns or the top band, clear of any panel.
    {"B_PASSWORD_EDIT", -1, "FR_MAIN", 0, 0, 2160, 405},
    {"B_CFG_DATA_FILTERING", -1, "FR_MAIN", 120, 780, 1260, 1140},
    {"B_CFG_DEBUGGER", -1, "FR_MAIN", 1440, 780, 1260, 1140},
    {"SW_ENABLE_SERIAL", -1, "FR_MAIN", 120, 2400, 1100, 285},
    {"B_CFG_SERIAL", -1, "FR_MAIN", 120, 2760, 1500, 1000},
    {"SW_OUTPUT_PIC", 0, "FR_MAIN", 1800, 2800, 780, 330},
    {"PIC_FLECHES", 0, "FR_MAIN", 1800, 3200, 780, 240},
    {"SW_ENABLE_FILE", -1, "FR_MAIN", 150, 4455, 1100, 285},
    {"FR_FILE", -1, "FR_MAIN", 1300, 4455, 1400, 285},
    {"B_CFG_FILE", -1, "FR_MAIN", 150, 4800, 1500, 1000},
    {"SW_OUTPUT_PIC", 1, "FR_MAIN", 1800, 4850, 780, 330},
    {"PIC_FLECHES", 1, "FR_MAIN", 1800, 5250, 780, 240},
    {"PIC_FILE_IN", -1, "FR_MAIN", 2450, 5250, 240, 300},
    {"SW_FILE_READ_ERASE", -1, "FR_MAIN", 150, 5800, 2600, 255},
    {"SW_ENABLE_PLUGIN", -1, "FR_MAIN", 2880, 120, 1100, 285},
    {"VSP_IN_STATUS", -1, "FR_MAIN", 2880, 600, 780, 330},
    {"AFF_VSP_IP", -1, "FR_MAIN", 3800, 600, 1500, 285},
    {"AFF_VSP_PORT", -1, "FR_MAIN", 3800, 900, 1500, 285},
    {"VSP_CFG", -1, "FR_MAIN", 2880, 1140, 1500, 420},
    {"VSP_OUT_STATUS", -1, "FR_MAIN", 4500, 1140, 450, 375},
    {"SW_ENABLE_VKB", -1, "FR_MAIN", 5790, 120, 1100, 285},
    {"PIC_KB_PAGE", -1, "FR_MAIN", 5830, 450, 1200, 900},
    {"B_KB_PAGE", -1, "FR_MAIN", 7200, 450, 1200, 400},
    // The on-screen buttons' entries: a new button, the set editor (their hidden buttons lie
    // under their pictures).
    {"IMG_ADD_BUTTON", -1, "FR_MAIN", 7140, 900, 1320, 330},
    {"IMG_EDIT_BUTTON", -1, "FR_MAIN", 7140, 1290, 1320, 330},
    {"B_ADD_BUTTON", -1, "FR_MAIN", 7140, 900, 1320, 330},
    {"B_EDIT_BUTTON", -1, "FR_MAIN", 7140, 1290, 1320, 330},
    {"SW_KB_PAGE", -1, "FR_MAIN", 5790, 1450, 1350, 285},
    {"B_SAVE", -1, "FR_MAIN", 8700, 150, 2100, 480},
    {"SW_ENABLE_TCP", -1, "FR_MAIN", 8700, 1755, 1100, 285},
    {"B_CFG_TCPIP", -1, "FR_MAIN", 8700, 2100, 1500, 1000},
    {"SW_OUTPUT_PIC", 2, "FR_MAIN", 10350, 2150, 780, 330},
    {"PIC_FLECHES", 2, "FR_MAIN", 10350, 2550, 780, 240},
    {"SW_ENABLE_KB", -1, "FR_MAIN", 8700, 3525, 1100, 285},
    {"B_CFG_KB", -1, "FR_MAIN", 8700, 3880, 1500, 1000},
    {"SW_OUTPUT_PIC", 3, "FR_MAIN", 10350, 3900, 780, 330},
    {"PIC_FLECHES", 3, "FR_MAIN", 10350, 4300, 780, 240},
    {"SW_OUTPUT_PICKB", -1, "FR_MAIN", 10350, 5040, 780, 330},
    {"PIC_FLECHESKB", -1, "FR_MAIN", 10350, 5440, 780, 240},
    // The configuration-set combo, under the banner at the window's bottom left, clear of the
    // panels and the sections: there it has its design width, which shows its design text whole.
    {"LST_MULTI_CFG", -1, "", 30, 7680, 3780, 315},
};

const char* const EnableSwitches[] = {"SW_ENABLE_SERIAL", "SW_ENABLE_FILE", "SW_ENABLE_PLUGIN",
                                      "SW_ENABLE_VKB",    "SW_ENABLE_TCP",  "SW_ENABLE_KB"};

const char* const DiagramWidgets[] = {"B_PASSWORD_EDIT",  "B_SAVE",           "SW_OUTPUT_PICKB",
                                      "PIC_FLECHESKB",    "SW_ENABLE_SERIAL", "SW_ENABLE_FILE",
                                      "SW_ENABLE_PLUGIN", "SW_ENABLE_VKB",    "SW_ENABLE_TCP",
                                      "SW_ENABLE_KB",     "SW_OUTPUT_PIC",    "PIC_FLECHES",
                                      "B_CFG_SERIAL",     "B_CFG_FILE",       "B_CFG_TCPIP",
                                      "B_CFG_KB",         "B_CFG_DEBUGGER",   "B_CFG_DATA_FILTERING",
                                      "FR_FILE",          "PIC_FILE_IN",      "SW_FILE_READ_ERASE",
                                      "VSP_IN_STATUS",    "AFF_VSP_IP",       "AFF_VSP_PORT",
                                      "VSP_CFG",          "VSP_OUT_STATUS",   "PIC_KB_PAGE",
                                      "B_KB_PAGE",        "IMG_ADD_BUTTON",   "IMG_EDIT_BUTTON",
                                      "B_ADD_BUTTON",     "B_EDIT_BUTTON",    "SW_KB_PAGE",
                                      "BOX_CACHE"};

// The controls a person clicks in the diagram's sections (each shown whenever the diagram is):
// the CONFIGURATION buttons, the Enable boxes, the ON/OFF switches, the plugin link's button and
// the on-screen buttons' entries. A window that has to lie over the main window (a small screen)
// leaves as many of them free as it can.
const char* const SectionButtons[] = {"B_CFG_SERIAL",     "B_CFG_FILE",           "B_CFG_TCPIP",      "B_CFG_KB",
                                      "B_CFG_DEBUGGER",   "B_CFG_DATA_FILTERING", "SW_ENABLE_SERIAL", "SW_ENABLE_FILE",
                                      "SW_ENABLE_PLUGIN", "SW_ENABLE_VKB",        "SW_ENABLE_TCP",    "SW_ENABLE_KB",
                                      "SW_OUTPUT_PIC",    "SW_OUTPUT_PICKB",      "VSP_IN_STATUS",    "VSP_CFG",
                                      "IMG_ADD_BUTTON",   "IMG_EDIT_BUTTON",      "SW_KB_PAGE"};

// Runs a function on a widget's events; a true result swallows the event.

} // namespace

Sections::Sections(MainControls& controls, ProgramState& state, Dialogs& dialogs, ConfigServices* config,
                   SectionsHooks hooks, QObject* parent)
    : QObject(parent), m_controls(controls), m_state(state), m_dialogs(dialogs), m_config(config),
      m_hooks(std::move(hooks)) {
    applyDesignPlaces(m_controls);
    m_controls.get("SW_ENABLE_VKB").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_SERIAL").setHandler([this] { SW_ENABLE_SERIAL_Click(); });
    m_controls.get("SW_ENABLE_TCP").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_KB").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_FILE").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_PLUGIN").setHandler([this] { REFRESH_SECTIONS(); });
    for (int i = 0; i < 4; ++i) {
        m_controls.get("SW_OUTPUT", i).setHandler([this, i] { SW_OUTPUT_Click(i); });
        setPicture("PIC_FLECHES", i, "arrows");
        setPicture("SW_OUTPUT_PIC", i, m_controls.value("SW_OUTPUT", i) != 0 ? "switch_on" : "switch_off");
    }
    for (int i = 0; i < 13; ++i)
        setPicture("BOX_CACHE", i, "cover");
    setPicture("BOX_CACHE", 13, "link");
    // The plugin link: its address dialog (the link's state in the tooltip) and its warning.
    setPicture("VSP_CFG", -1, "link");
    setPicture("VSP_OUT_STATUS", -1, "warning");
    setPicture("PIC_KB_PAGE", -1, "kbwindow");
    // Shown in the file section's write mode, in place of its input arrows.
    setPicture("PIC_FILE_IN", -1, "file_in");
    setPicture("IMG_ADD_BUTTON", -1, "add_button");
    setPicture("IMG_EDIT_BUTTON", -1, "edit_buttons");
    // The configuration buttons say what they configure (tooltip and accessible name).
    for (const char* name :
         {"B_CFG_SERIAL", "B_CFG_TCPIP", "B_CFG_DEBUGGER", "B_CFG_FILE", "B_CFG_KB", "B_CFG_DATA_FILTERING"})
        if (const ConfigButtonFace* face = configButtonFace(name))
            m_controls.get(name).setToolTip(face->toolTip);
    // Key capture's switch face follows SW_OUTPUT_PICKB's value (set by the key capture).
    setPicture("PIC_FLECHESKB", -1, "arrows");
    setPicture("SW_OUTPUT_PICKB", -1, m_controls.value("SW_OUTPUT_PICKB") != 0 ? "switch_on" : "switch_off");
    m_controls.get("SW_OUTPUT_PICKB").addObserver([this](Control::Property p) {
        if (p == Control::Property::Value)
            setPicture("SW_OUTPUT_PICKB", -1, m_controls.value("SW_OUTPUT_PICKB") != 0 ? "switch_on" : "switch_off");
    });
    // Every clickable picture of the diagram says what a click does.
    const std::pair<const char*, const char*> pictureTips[] = {
        {"B_SAVE", "Save Configuration"},
        {"VSP_IN_STATUS", "Dozedezo to Plugin link"},
        {"PIC_MANUAL", "Manual"},
        {"PIC_MAN", "Manual"},
        {"B_UPDATE", "Updates"},
        {"PIC_VORNAK_ICO", "Help"},
        {"PIC_KB_PAGE", "Keyboard window"},
    };
    for (const auto& [name, tip] : pictureTips)
        if (Control* c = m_controls.find(name); c && c->toolTip().empty())
            c->setToolTip(tip);
    // Locking hides every panel: none stays usable while the configuration is locked.
    m_controls.get("INP_PASS").addObserver([this](Control::Property p) {
        if (p == Control::Property::BackColor && m_controls.get("INP_PASS").backColor() != Colours::UnlockedGreen)
            HIDE_CFG_PANELS();
    });
    setPicture("PIC_PLUGIN_SW", 0, "plugin_on");
    setPicture("PIC_PLUGIN_SW", 1, "plugin_off");
    setPicture("VSP_IN_STATUS", -1, "plugin_off");
    setPicture("FR_MAIN", -1, "diagram");
    setPicture("PIC_BAR_PROD", -1, "bar");
    setPicture("PIC_GEAR_ani", -1, "gear0");
    setPicture("Picture1", 0, "logo0");
    setPicture("Picture1", 5, "prog0");
}

void Sections::applyDesignPlaces(ControlSet& controls) {
    for (const Place& p : DesignPlaces)
        if (Control* c = controls.find(p.name, p.index))
            c->setGeometry(p.left, p.top, p.width, p.height);
    for (const char* panel : Panels)
        if (Control* c = controls.find(panel))
            c->setGeometry(12000, 2415, PanelWidth, PanelHeight); // outside the visible width
    for (const CoverSize& size : CoverSizes)
        if (Control* cover = controls.find("BOX_CACHE", size.index))
            cover->setGeometry(cover->left(), cover->top(), size.width, size.height);
    if (Control* link = controls.find("BOX_CACHE", 13))
        link->setGeometry(4110, 1755, link->width(), link->height());
}

std::string Sections::picture(const std::string& name, int index) const {
    auto it = m_pictures.find(key(name, index));
    return it == m_pictures.end() ? std::string() : it->second;
}

void Sections::setPicture(const std::string& name, int index, const std::string& id) {
    m_pictures[key(name, index)] = id;
    if (!m_window)
        return;
    if (auto* label = qobject_cast<QLabel*>(m_window->widget(name, index))) {
        label->setScaledContents(false);
        label->setPixmap(drawMainPicture(id, label->size()));
    }
}

void Sections::attach(FMain& window) {
    m_window = &window;
    if (auto* sets = qobject_cast<QComboBox*>(window.widget("LST_MULTI_CFG"))) {
        sets->view()->setItemDelegate(new SetItemDelegate(sets->view()));
        new SetInUseHighlight(*sets);
    }
    QWidget* diagram = window.widget("FR_MAIN");
    for (const char* name : DiagramWidgets)
        for (Control* c :
             m_controls.array(name).empty() ? std::vector<Control*>{m_controls.find(name)} : m_controls.array(name))
            if (c)
                if (QWidget* w = window.widget(c->name(), c->index()); w && diagram) {
                    w->setParent(diagram);
                    if (c->width() > 0)
                        w->setGeometry(c->left() / TwipsPerPixel, c->top() / TwipsPerPixel, c->width() / TwipsPerPixel,
                                       c->height() / TwipsPerPixel);
                }
    for (const char* name : SectionButtons)
        for (Control* c :
             m_controls.array(name).empty() ? std::vector<Control*>{m_controls.find(name)} : m_controls.array(name))
            if (QWidget* w = c ? window.widget(c->name(), c->index()) : nullptr)
                w->setProperty(kKeepFree, true);
    auto show = [&](const std::string& name, int index) {
        const Control* c = m_controls.find(name, index);
        if (QWidget* w = window.widget(name, index); c && w)
            w->setVisible(c->visible());
    };
    for (const Place& p : DesignPlaces)
        show(p.name, p.index);
    for (Control* c : m_controls.array("BOX_CACHE"))
        show(c->name(), c->index());
    for (const char* panel : Panels)
        show(panel, -1);
    // The file section's "Delete the file after reading." fits its column only in the design's
    // small type.
    useDesignFont(window.widget("SW_FILE_READ_ERASE"));
    for (const auto& [k, id] : std::map<std::string, std::string>(m_pictures)) {
        const auto open = k.find('(');
        const std::string name = k.substr(0, open);
        const int index = open == std::string::npos ? -1 : std::atoi(k.c_str() + open + 1);
        setPicture(name, index, id);
    }

    for (int i = 0; i < 4; ++i)
        if (QWidget* face = window.widget("SW_OUTPUT_PIC", i))
            onWidgetEvent(face, QEvent::MouseButtonRelease, [this, i] { SW_OUTPUT_PIC_Click(i); });
    for (Control* c : m_controls.array("Picture1"))
        if (QWidget* w = window.widget("Picture1", c->index())) {
            w->setMouseTracking(true);
            onWidgetEvent(w, QEvent::MouseMove, [this] { Picture1_MouseMove(); });
        }
    const std::pair<const char*, void (Sections::*)()> panelButtons[] = {
        {"B_CFG_SERIAL", &Sections::B_CFG_SERIAL_Click},
        {"B_CFG_TCPIP", &Sections::B_CFG_TCPIP_Click},
        {"B_CFG_DEBUGGER", &Sections::B_CFG_DEBUGGER_Click},
        {"B_CFG_FILE", &Sections::B_CFG_FILE_Click},
        {"B_CFG_KB", &Sections::B_CFG_KB_Click},
        {"B_CFG_DATA_FILTERING", &Sections::B_CFG_DATA_FILTERING_Click},
    };
    for (const auto& [name, fn] : panelButtons)
        if (auto* b = qobject_cast<QAbstractButton*>(window.widget(name)))
            connect(b, &QAbstractButton::clicked, this, [this, fn = fn] { (this->*fn)(); });
    for (Control* c : m_controls.array("B_OK_DIALOG"))
        if (auto* b = qobject_cast<QAbstractButton*>(window.widget("B_OK_DIALOG", c->index())))
            connect(b, &QAbstractButton::clicked, this, [this, i = c->index()] { B_OK_DIALOG_Click(i); });
    if (auto* plugin = qobject_cast<QAbstractButton*>(window.widget("SW_ENABLE_PLUGIN")))
        connect(plugin, &QAbstractButton::clicked, this, [this] { SW_ENABLE_PLUGIN_MouseUp(); });
    // A click (or Space) that would untick the buttons section asks first; No leaves it ticked.
    if (auto* vkb = qobject_cast<QAbstractButton*>(window.widget("SW_ENABLE_VKB")))
        onWidgetEvents(vkb, [this, vkb](QEvent* e) {
            bool toggles = false;
            if (e->type() == QEvent::MouseButtonRelease)
                toggles = vkb->isDown() && vkb->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint());
            else if (e->type() == QEvent::KeyRelease)
                toggles = static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space && vkb->isDown();
            if (!toggles || m_controls.value("SW_ENABLE_VKB") == 0 || confirmDisableButtons())
                return false;
            vkb->setDown(false);
            return true;
        });

    // The configuration buttons' faces: the section's sign, its name and CONFIGURATION.
    for (const char* name :
         {"B_CFG_SERIAL", "B_CFG_TCPIP", "B_CFG_DEBUGGER", "B_CFG_FILE", "B_CFG_KB", "B_CFG_DATA_FILTERING"})
        if (auto* b = qobject_cast<QAbstractButton*>(window.widget(name)))
            if (const ConfigButtonFace* face = configButtonFace(name)) {
                b->setText(QString());
                b->setIcon(QIcon(drawMainPicture(face->id, b->size() - QSize(6, 6))));
                b->setIconSize(b->size() - QSize(6, 6));
                b->setAccessibleName(QString::fromLatin1(face->toolTip));
            }
    for (const char* name : {"SW_OUTPUT_PIC", "SW_OUTPUT_PICKB", "VSP_IN_STATUS", "PIC_MANUAL", "PIC_MAN", "B_UPDATE",
                             "PIC_VORNAK_ICO", "B_SAVE", "IMG_ADD_BUTTON", "IMG_EDIT_BUTTON"})
        for (Control* c :
             m_controls.array(name).empty() ? std::vector<Control*>{m_controls.find(name)} : m_controls.array(name))
            if (QWidget* w = c ? window.widget(c->name(), c->index()) : nullptr) {
                w->setCursor(Qt::PointingHandCursor);
                w->setAccessibleName(ansiToQString(c->toolTip()));
            }
    // The password editor's hot area is transparent: the diagram shows its sign.
    if (auto* edit = qobject_cast<QPushButton*>(window.widget("B_PASSWORD_EDIT"))) {
        edit->setFlat(true);
        edit->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 0; }"));
        edit->setCursor(Qt::PointingHandCursor);
        edit->setAccessibleName(QStringLiteral("Change Configuration Password"));
    }
    if (auto* save = qobject_cast<QAbstractButton*>(window.widget("B_SAVE"))) {
        save->setIcon(QIcon(drawMainPicture("save", QSize(20, 20))));
        save->setIconSize(QSize(20, 20));
        connect(save, &QAbstractButton::clicked, this, [this] {
            if (m_config)
                m_config->B_SAVE_Click();
        });
    }

    // The animation steps only while the window is visible, so a hidden window's timer sleeps.
    m_gear = new QTimer(this);
    connect(m_gear, &QTimer::timeout, this, [this] { TIM_GEAR_Timer(); });
    // (The window outlives this object: its handlers hold the timer by a guarded pointer.)
    const Control& gearInterval = m_controls.get("TIM_GEAR");
    QPointer<QTimer> gear = m_gear;
    onWidgetEvent(&window, QEvent::Show, [gear, &gearInterval] {
        if (gear)
            gear->start(gearInterval.interval());
    });
    onWidgetEvent(&window, QEvent::Hide, [gear] {
        if (gear)
            gear->stop();
    });
    if (window.isVisible())
        m_gear->start(gearInterval.interval());
}

bool Sections::confirmDisableButtons() {
    if (!m_hooks.buttonCount || m_hooks.buttonCount() == 0)
        return true;
    return m_dialogs.messageBox("Disabling this section deletes every on-screen button. Do you want to continue?",
                                MsgBox::YesNo | MsgBox::Question, "On-screen buttons") == MsgBox::Yes;
}

void Sections::showCover(int index) {
    Control& c = m_controls.get("BOX_CACHE", index);
    for (const CoverPlace& place : CoverPlaces)
        if (place.index == index) {
            const DiagramArea area = diagramSection(place.section);
            c.setGeometry(area.left, area.top, area.width, area.height);
        }
    c.setVisible(true);
    if (!m_window)
        return;
    setPicture("BOX_CACHE", index, "cover"); // drawn again at the cover's size
    if (QWidget* w = m_window->widget("BOX_CACHE", index))
        w->raise();
    // A covered section can still be enabled again: its Enable box stays above the covers.
    for (const char* name : EnableSwitches)
        if (QWidget* w = m_window->widget(name))
            w->raise();
}

void Sections::hideCover(int index) {
    m_controls.get("BOX_CACHE", index).setVisible(false);
}

void Sections::REFRESH_SECTIONS() {
    if (m_state.LOADING_CFG == -1)
        return;
    auto on = [this](const char* sw) { return m_controls.value(sw) != 0; };
    auto set = [this](const char* name, std::string text, int index = -1) {
        if (Control* c = m_controls.find(name, index))
            c->setText(std::move(text));
    };
    auto setValue = [this](const char* name, int value, int index = -1) {
        if (Control* c = m_controls.find(name, index))
            c->setValue(value);
    };

    // On-screen buttons and keyboard window.
    if (on("SW_ENABLE_VKB")) {
        hideCover(11);
        hideCover(12);
        m_controls.get("PIC_KB_PAGE").setVisible(true);
        m_controls.get("SW_KB_PAGE").setVisible(true);
        const Control* page = m_controls.find("SW_KB_PAGE");
        if (page && page->value() == 1)
            m_controls.get("B_KB_PAGE").setVisible(true);
    } else {
        if (m_hooks.buttonCount && m_hooks.buttonCount() > 0) {
            if (m_hooks.B_VIEW_ALL_Click)
                m_hooks.B_VIEW_ALL_Click(0);
            if (m_hooks.B_DELETE_Click)
                m_hooks.B_DELETE_Click();
            if (m_hooks.B_SAVE_CFG_Click)
                m_hooks.B_SAVE_CFG_Click();
            if (m_hooks.hideButtonEditor)
                m_hooks.hideButtonEditor();
        }
        showCover(11);
        showCover(12);
        setValue("SW_KB_PAGE", 0);
        m_controls.get("PIC_KB_PAGE").setVisible(false);
        m_controls.get("SW_KB_PAGE").setVisible(false);
        m_controls.get("B_KB_PAGE").setVisible(false);
    }

    // Serial port.
    if (on("SW_ENABLE_SERIAL")) {
        set("SW_ENABLE_SERIAL", "Enable");
        hideCover(0);
        hideCover(1);
    } else {
        set("INP_COMMPORT", "");
        m_controls.setValue("SW_OUTPUT", 0, 0);
        showCover(0);
        showCover(1);
    }

    // TCP.
    if (on("SW_ENABLE_TCP")) {
        set("SW_ENABLE_TCP", "Enable");
        hideCover(2);
    } else {
        m_controls.setValue("SW_OUTPUT", 0, 2);
        SW_OUTPUT_Click(2);
        setValue("SW_IP_CL_SE", Control::True, 0);
        set("INP_IP_TCP", "");
        showCover(2);
    }

    // Keyboard: key capture and keyboard output.
    if (on("SW_ENABLE_KB")) {
        set("SW_ENABLE_KB", "Enable");
        hideCover(4);
        hideCover(5);
    } else {
        setValue("SW_OUTPUTKB", 0);
        m_controls.setValue("SW_OUTPUT", 0, 3);
        showCover(4);
        showCover(5);
    }

    // File.
    if (on("SW_ENABLE_FILE")) {
        set("SW_ENABLE_FILE", "Enable");
        hideCover(6);
    } else {
        m_controls.setValue("SW_OUTPUT", 0, 1);
        set("INP_FILE_DIR", "");
        showCover(6);
    }

    // Plugin link.
    const bool plugin = on("SW_ENABLE_PLUGIN");
    if (plugin) {
        if (trimBlanks(m_controls.text("AFF_VSP_IP")).empty()) {
            m_controls.setText("AFF_VSP_IP", "127.0.0.1");
            m_controls.setText("AFF_VSP_PORT", "20296");
        }
        hideCover(8);
        hideCover(10);
    } else {
        m_controls.get("VSP_IN_STATUS").setTag("0");
        showPluginSwitch(false);
        m_controls.setText("AFF_VSP_IP", "");
        showCover(8);
        showCover(10);
    }
    m_controls.get("BOX_CACHE", 13).setVisible(plugin);
}

void Sections::SW_ENABLE_SERIAL_Click() {
    REFRESH_SECTIONS();
    m_controls.get("TIM_RTS_DTR").setInterval(m_controls.value("SW_ENABLE_SERIAL") == 1 ? 1 : 0);
}

// Enabling the plugin section by a click also switches its output on.
void Sections::SW_ENABLE_PLUGIN_MouseUp() {
    if (m_controls.value("SW_ENABLE_PLUGIN") == 0)
        return;
    m_controls.get("VSP_IN_STATUS").setTag("1");
    showPluginSwitch(true);
}

void Sections::showPluginSwitch(bool on) {
    setPicture("VSP_IN_STATUS", -1, picture("PIC_PLUGIN_SW", on ? 0 : 1));
}

void Sections::SW_OUTPUT_Click(int index) {
    if (index < 0 || index > 3)
        return;
    const int value = m_controls.value("SW_OUTPUT", index);
    if (index == 1) {
        const bool write = value == 1;
        const Control* dir = m_controls.find("INP_FILE_DIR");
        const bool sequence = dir && dir->text().find("DATETIMESEQ") != std::string::npos;
        m_controls.setText("FR_FILE", write ? "File Write" : "File Read");
        m_controls.get("SW_FILE_READ_ERASE").setVisible(!write);
        m_controls.get("TIM_FILE").setInterval(write ? 0 : 300);
        m_controls.get("TIM_FILE_OUT").setInterval(write ? 300 : 0);
        if (write && sequence) {
            m_controls.get("TIM_FILE_OUT").setInterval(1);
            m_controls.get("TIM_TX_TCP").setInterval(1);
        }
        m_controls.get("PIC_FILE_IN").setVisible(write);
    }
    m_controls.get("PIC_FLECHES", index).setVisible(value == 0);
    setPicture("SW_OUTPUT_PIC", index, value != 0 ? "switch_on" : "switch_off");
    if (m_window)
        if (QWidget* diagram = m_window->widget("FR_MAIN"); diagram && diagram->isVisible())
            diagram->setFocus();
}

void Sections::SW_OUTPUT_PIC_Click(int index) {
    if (index < 0 || index > 3)
        return;
    m_controls.setValue("SW_OUTPUT", m_controls.value("SW_OUTPUT", index) == 1 ? 0 : 1, index);
    SW_OUTPUT_Click(index);
}

void Sections::HIDE_CFG_PANELS() {
    for (const char* panel : Panels)
        m_controls.get(panel).setVisible(false);
}

void Sections::openPanel(const char* panel) {
    HIDE_CFG_PANELS();
    // The first-run steps lie where the panels open: the panel takes their place ("?" brings
    // them back).
    if (Control* steps = m_controls.find("FR_STEP"))
        steps->setVisible(false);
    Control& c = m_controls.get(panel);
    c.setVisible(true);
    c.setGeometry(2820, 2415, c.width() > 0 ? c.width() : PanelWidth, c.height() > 0 ? c.height() : PanelHeight);
    if (m_window)
        if (QWidget* w = m_window->widget(panel))
            w->raise();
}

void Sections::B_OK_DIALOG_Click(int) {
    HIDE_CFG_PANELS();
    if (m_config)
        m_config->B_SAVE_Click();
}

void Sections::TIM_GEAR_Timer() {
    if (m_hooks.mainWindowVisible && !m_hooks.mainWindowVisible())
        return;
    Control& timer = m_controls.get("TIM_GEAR");
    int frame = std::atoi(timer.tag().c_str()) + 1;
    if (frame > 2)
        frame = 0;
    timer.setTag(std::to_string(frame));
    setPicture("PIC_GEAR_ani", -1, "gear" + std::to_string(frame));
    if (frame == 0 || frame == 2) {
        if (m_state.DEFAULT_LOGO == -1)
            setPicture("Picture1", 0, "logo" + std::to_string(frame));
        setPicture("Picture1", 5, "prog" + std::to_string(frame));
    }
}

void Sections::Picture1_MouseMove() {
    if (Control* hint = m_controls.find("PIC_VORNAK"))
        hint->setVisible(false);
}

} // namespace corvane
