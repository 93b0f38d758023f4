/*
 * Drives F_MAIN's sections diagram in two stages. The constructor works only on the control model:
 * it sets design places, wires the Enable and direction switch handlers and records which picture
 * each picture control shows. attach then binds the model to the real window's widgets. Picture
 * ids are kept by key in m_pictures, so setPicture works before attach, and attach redraws them
 * all once widgets exist. After attach, clicks on the diagram reach the *_Click handlers, which
 * change control values and pictures, and the gear timer cycles its frames while the window is
 * shown.
 */
#include "app/Sections.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "app/PanelWidgets.h"
#include "app/SectionPlaces.h"
#include "app/SetComboView.h"
#include "app/TopBand.h"
#include "config/ConfigServices.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/ScreenFit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace corvane {

namespace {

// Design places are in twips, and widgets get pixels by integer division, so 12000 twips lands at
// 800 pixels.
constexpr int TwipsPerPixel = 15;

// Picture map key: an index below zero leaves the bare name, otherwise it gives
// "SW_OUTPUT_PIC(2)". attach splits these keys back apart, so this format must stay in step with
// that parsing.
std::string key(const std::string& name, int index) {
    return index < 0 ? name : name + "(" + std::to_string(index) + ")";
}

} // namespace

Sections::Sections(MainControls& controls, ProgramState& state, Dialogs& dialogs, ConfigServices* config,
                   SectionsHooks hooks, QObject* parent)
    : QObject(parent), m_controls(controls), m_state(state), m_dialogs(dialogs), m_config(config),
      m_hooks(std::move(hooks)) {
    applyDesignPlaces(m_controls);
    m_controls.get("SW_ENABLE_VKB").setHandler([this] { REFRESH_SECTIONS(); });
    // The serial switch also sets the TIM_RTS_DTR interval, so it has its own handler instead of
    // the plain refresh.
    m_controls.get("SW_ENABLE_SERIAL").setHandler([this] { SW_ENABLE_SERIAL_Click(); });
    m_controls.get("SW_ENABLE_TCP").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_KB").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_FILE").setHandler([this] { REFRESH_SECTIONS(); });
    m_controls.get("SW_ENABLE_PLUGIN").setHandler([this] { REFRESH_SECTIONS(); });
    // The four direction switches SW_OUTPUT(0..3). Each face starts from the switch's current
    // value, so a value already set in the model shows correctly.
    for (int i = 0; i < 4; ++i) {
        m_controls.get("SW_OUTPUT", i).setHandler([this, i] { SW_OUTPUT_Click(i); });
        setPicture("PIC_FLECHES", i, "arrows");
        setPicture("SW_OUTPUT_PIC", i, m_controls.value("SW_OUTPUT", i) != 0 ? "switch_on" : "switch_off");
    }
    // Covers 0..12 share the cover picture. Index 13 instead carries the link picture.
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
    // The observer keeps the face in step with every value change, not just clicks. Changes to
    // other properties are ignored.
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
    // Only controls that have no tooltip yet get these texts, so a tooltip set elsewhere wins.
    for (const auto& [name, tip] : pictureTips)
        if (Control* c = m_controls.find(name); c && c->toolTip().empty())
            c->setToolTip(tip);
    // Locking hides every panel: none stays usable while the configuration is locked.
    m_controls.get("INP_PASS").addObserver([this](Control::Property p) {
        // Any back colour other than UnlockedGreen counts as locked, so each such colour change
        // hides all panels.
        if (p == Control::Property::BackColor && m_controls.get("INP_PASS").backColor() != Colours::UnlockedGreen)
            HIDE_CFG_PANELS();
    });
    // PIC_PLUGIN_SW(0) and (1) hold the on and off faces that showPluginSwitch copies onto
    // VSP_IN_STATUS, which starts with the off face.
    setPicture("PIC_PLUGIN_SW", 0, "plugin_on");
    setPicture("PIC_PLUGIN_SW", 1, "plugin_off");
    setPicture("VSP_IN_STATUS", -1, "plugin_off");
    setPicture("FR_MAIN", -1, "diagram");
    setPicture("PIC_BAR_PROD", -1, "bar");
    // Frame 0 of the gear, logo and program pictures. TIM_GEAR_Timer steps them from here.
    setPicture("PIC_GEAR_ani", -1, "gear0");
    setPicture("Picture1", 0, "logo0");
    setPicture("Picture1", 5, "prog0");
}

// Static and working only on the given set. Each control that is not found is skipped.
void Sections::applyDesignPlaces(ControlSet& controls) {
    for (const DiagramPlace& p : designPlaces())
        if (Control* c = controls.find(p.name, p.index))
            c->setGeometry(p.left, p.top, p.width, p.height);
    // Panels are parked beyond the visible width at full size, and openPanel later moves one into
    // view.
    for (const char* panel : configPanels())
        if (Control* c = controls.find(panel))
            c->setGeometry(12000, 2415, kPanelWidth, kPanelHeight); // outside the visible width
    // Covers keep their current position and take only the size. showCover moves them over their
    // section.
    for (const CoverSize& size : coverSizes())
        if (Control* cover = controls.find("BOX_CACHE", size.index))
            cover->setGeometry(cover->left(), cover->top(), size.width, size.height);
    if (Control* link = controls.find("BOX_CACHE", 13))
        link->setGeometry(4110, 1755, link->width(), link->height());
}

// Reads the recorded id rather than the widget, so it answers correctly before attach.
std::string Sections::picture(const std::string& name, int index) const {
    auto it = m_pictures.find(key(name, index));
    return it == m_pictures.end() ? std::string() : it->second;
}

// The id is recorded first so it survives until attach. With a window, only QLabel widgets are
// redrawn, unscaled and at the label's current size, so a label resized later keeps its old pixmap
// until the next setPicture.
void Sections::setPicture(const std::string& name, int index, const std::string& id) {
    m_pictures[key(name, index)] = id;
    if (!m_window)
        return;
    if (auto* label = qobject_cast<QLabel*>(m_window->widget(name, index))) {
        label->setScaledContents(false);
        label->setPixmap(drawMainPicture(id, label->size()));
    }
}

// Order matters here: widgets are parented and sized on the diagram before the pictures are
// redrawn, because setPicture draws at each label's size.
void Sections::attach(FMain& window) {
    m_window = &window;
    if (auto* sets = qobject_cast<QComboBox*>(window.widget("LST_MULTI_CFG")))
        dressSetCombo(*sets);
    placeOnDiagram(window);
    // The file section's "Delete the file after reading." fits its column only in the design's
    // small type.
    useDesignFont(window.widget("SW_FILE_READ_ERASE"));
    // Iterates a copy, since setPicture writes back into m_pictures. For example, "Picture1(5)"
    // splits into name Picture1 and index 5, and a key without a parenthesis gives index -1.
    for (const auto& [k, id] : std::map<std::string, std::string>(m_pictures)) {
        const auto open = k.find('(');
        const std::string name = k.substr(0, open);
        const int index = open == std::string::npos ? -1 : std::atoi(k.c_str() + open + 1);
        setPicture(name, index, id);
    }
    wireClicks(window);
    dressFaces(window);
    startGear(window);
}

// The diagram's widgets go inside the diagram picture at their places, each shown as its control
// says.
void Sections::placeOnDiagram(FMain& window) {
    QWidget* diagram = window.widget("FR_MAIN");
    // A name with an array yields each of its elements, otherwise the single control, which may be
    // null and is then skipped. A widget takes the model geometry in pixels only when the model
    // gives it a width; otherwise it keeps its own.
    for (const char* name : diagramWidgets())
        for (Control* c :
             m_controls.array(name).empty() ? std::vector<Control*>{m_controls.find(name)} : m_controls.array(name))
            if (c)
                if (QWidget* w = window.widget(c->name(), c->index()); w && diagram) {
                    w->setParent(diagram);
                    if (c->width() > 0)
                        w->setGeometry(c->left() / TwipsPerPixel, c->top() / TwipsPerPixel, c->width() / TwipsPerPixel,
                                       c->height() / TwipsPerPixel);
                }
    // The kKeepFree mark flags these widgets as ones that a window laid over the main window
    // should leave uncovered.
    for (const char* name : sectionButtons())
        for (Control* c :
             m_controls.array(name).empty() ? std::vector<Control*>{m_controls.find(name)} : m_controls.array(name))
            if (QWidget* w = c ? window.widget(c->name(), c->index()) : nullptr)
                w->setProperty(kKeepFree, true);
    // Widget visibility is copied from the model for each designed part, each cover and each
    // panel.
    auto show = [&](const std::string& name, int index) {
        const Control* c = m_controls.find(name, index);
        if (QWidget* w = window.widget(name, index); c && w)
            w->setVisible(c->visible());
    };
    for (const DiagramPlace& p : designPlaces())
        show(p.name, p.index);
    for (Control* c : m_controls.array("BOX_CACHE"))
        show(c->name(), c->index());
    for (const char* panel : configPanels())
        show(panel, -1);
}

// What a click on the diagram runs.
void Sections::wireClicks(FMain& window) {
    // The faces are plain widgets, so the click is caught as a mouse release event and flips the
    // switch through SW_OUTPUT_PIC_Click.
    for (int i = 0; i < 4; ++i)
        if (QWidget* face = window.widget("SW_OUTPUT_PIC", i))
            onWidgetEvent(face, QEvent::MouseButtonRelease, [this, i] { SW_OUTPUT_PIC_Click(i); });
    // Mouse tracking is turned on so that moves arrive without a pressed button.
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
    // The init capture copies the member pointer out of the structured binding for the lambda.
    for (const auto& [name, fn] : panelButtons)
        if (auto* b = qobject_cast<QAbstractButton*>(window.widget(name)))
            connect(b, &QAbstractButton::clicked, this, [this, fn = fn] { (this->*fn)(); });
    // Each OK button, whatever its index, is wired to the same handler.
    for (Control* c : m_controls.array("B_OK_DIALOG"))
        if (auto* b = qobject_cast<QAbstractButton*>(window.widget("B_OK_DIALOG", c->index())))
            connect(b, &QAbstractButton::clicked, this, [this, i = c->index()] { B_OK_DIALOG_Click(i); });
    if (auto* plugin = qobject_cast<QAbstractButton*>(window.widget("SW_ENABLE_PLUGIN")))
        connect(plugin, &QAbstractButton::clicked, this, [this] { SW_ENABLE_PLUGIN_MouseUp(); });
    // A click (or Space) that would untick the buttons section asks first; No leaves it ticked.
    if (auto* vkb = qobject_cast<QAbstractButton*>(window.widget("SW_ENABLE_VKB")))
        onWidgetEvents(vkb, [this, vkb](QEvent* e) {
            // Only a release that would toggle the button counts: a mouse release inside it while
            // it is down, or Space released while it is down. If the section is already off or the
            // user confirms, returning false lets the event through. Otherwise setDown(false) plus
            // returning true swallow the release, so the button never toggles and stays ticked.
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
}

// The faces of the diagram's buttons and pictures: drawn signs, pointers and accessible names.
// The configuration buttons show the section's sign, its name and CONFIGURATION.
void Sections::dressFaces(FMain& window) {
    // The icon is drawn 6 pixels smaller each way than the button (a 100x40 button gets a 94x34
    // icon). The text is cleared so that only the drawn face shows.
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
                // The accessible name comes from the model's tooltip, which the constructor has
                // already set for several of these controls.
                w->setAccessibleName(ansiToQString(c->toolTip()));
            }
    // The password editor's hot area is transparent: the diagram shows its sign.
    if (auto* edit = qobject_cast<QPushButton*>(window.widget("B_PASSWORD_EDIT"))) {
        edit->setFlat(true);
        edit->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 0; }"));
        edit->setCursor(Qt::PointingHandCursor);
        edit->setAccessibleName(QStringLiteral("Change Configuration Password"));
    }
    // Save acts only when ConfigServices was given. With a null one, clicks do nothing.
    if (auto* save = qobject_cast<QAbstractButton*>(window.widget("B_SAVE"))) {
        save->setIcon(QIcon(drawMainPicture("save", QSize(20, 20))));
        save->setIconSize(QSize(20, 20));
        connect(save, &QAbstractButton::clicked, this, [this] {
            if (m_config)
                m_config->B_SAVE_Click();
        });
    }
}

// The interval is read from TIM_GEAR at each Show, so a changed interval takes effect on the next
// show. A window already visible at attach is started directly, because its Show event has already
// passed.
void Sections::startGear(FMain& window) {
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

// With no count hook, or with no buttons, nothing would be lost, so it goes on without asking.
// Otherwise only a Yes answer goes on.
bool Sections::confirmDisableButtons() {
    if (!m_hooks.buttonCount || m_hooks.buttonCount() == 0)
        return true;
    return m_dialogs.messageBox("Disabling this section deletes every on-screen button. Do you want to continue?",
                                MsgBox::YesNo | MsgBox::Question, "On-screen buttons") == MsgBox::Yes;
}

// The refresh runs first. Any switch value other than exactly 1 sets the timer interval to 0.
void Sections::SW_ENABLE_SERIAL_Click() {
    REFRESH_SECTIONS();
    m_controls.get("TIM_RTS_DTR").setInterval(m_controls.value("SW_ENABLE_SERIAL") == 1 ? 1 : 0);
}

// Enabling the plugin section by a click also switches its output on.
void Sections::SW_ENABLE_PLUGIN_MouseUp() {
    // A click that leaves the switch at 0 does nothing here. A tag of "1" marks the output as on,
    // and refreshPluginSection resets it to "0".
    if (m_controls.value("SW_ENABLE_PLUGIN") == 0)
        return;
    m_controls.get("VSP_IN_STATUS").setTag("1");
    showPluginSwitch(true);
}

void Sections::showPluginSwitch(bool on) {
    // Copies the recorded id of PIC_PLUGIN_SW(0) or (1), so the switch follows whatever faces
    // those controls were given.
    setPicture("VSP_IN_STATUS", -1, picture("PIC_PLUGIN_SW", on ? 0 : 1));
}

// Indices outside 0..3 are ignored. For index 1 (the file section), a value of 1 means write mode:
// it swaps the TIM_FILE and TIM_FILE_OUT intervals between 0 and 300, hides the erase option and
// shows PIC_FILE_IN.
void Sections::SW_OUTPUT_Click(int index) {
    if (index < 0 || index > 3)
        return;
    const int value = m_controls.value("SW_OUTPUT", index);
    if (index == 1) {
        const bool write = value == 1;
        const Control* dir = m_controls.find("INP_FILE_DIR");
        // In write mode, a directory text containing DATETIMESEQ overrides the 300 just set:
        // TIM_FILE_OUT and TIM_TX_TCP both get interval 1.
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
    // The arrows show only while the switch is 0, and the face shows on for any non-zero value.
    m_controls.get("PIC_FLECHES", index).setVisible(value == 0);
    setPicture("SW_OUTPUT_PIC", index, value != 0 ? "switch_on" : "switch_off");
    if (m_window)
        if (QWidget* diagram = m_window->widget("FR_MAIN"); diagram && diagram->isVisible())
            diagram->setFocus();
}

// Flips the value (1 becomes 0, anything else becomes 1), then applies it just as a click on the
// switch would.
void Sections::SW_OUTPUT_PIC_Click(int index) {
    if (index < 0 || index > 3)
        return;
    m_controls.setValue("SW_OUTPUT", m_controls.value("SW_OUTPUT", index) == 1 ? 0 : 1, index);
    SW_OUTPUT_Click(index);
}

void Sections::HIDE_CFG_PANELS() {
    for (const char* panel : configPanels())
        m_controls.get(panel).setVisible(false);
}

// A panel with no size of its own gets 5760 x 4200. One that already has a size keeps it and just
// moves to 2820, 2415 (188, 161 pixels), then is raised above the diagram's widgets.
void Sections::openPanel(const char* panel) {
    HIDE_CFG_PANELS();
    // The first-run steps lie where the panels open: the panel takes their place ("?" brings
    // them back).
    if (Control* steps = m_controls.find("FR_STEP"))
        steps->setVisible(false);
    Control& c = m_controls.get(panel);
    c.setVisible(true);
    c.setGeometry(2820, 2415, c.width() > 0 ? c.width() : kPanelWidth, c.height() > 0 ? c.height() : kPanelHeight);
    if (m_window)
        if (QWidget* w = m_window->widget(panel))
            w->raise();
}

// The index is ignored: each OK button hides every panel and then saves.
void Sections::B_OK_DIALOG_Click(int) {
    HIDE_CFG_PANELS();
    if (m_config)
        m_config->B_SAVE_Click();
}

// The frame is kept in TIM_GEAR's tag and runs 0, 1, 2, 0; an empty or non-numeric tag reads as 0
// and gives frame 1. The logo and program pictures change only on frames 0 and 2, so they
// alternate between two faces, and the logo does so only while DEFAULT_LOGO is -1.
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
