#include "app/Sections.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/ProgramState.h"
#include "config/ConfigServices.h"
#include "platform/Dialogs.h"
#include "platform/WidgetEvents.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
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
constexpr int CoverWidth = 2700;
constexpr int CoverHeight = 1150;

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
    {"PIC_PASSWORD", -1, "", 2085, 0, 5100, 705},
    {"PIC_GEAR_ani", -1, "", 2895, -45, 780, 675},
    {"Picture1", 5, "", 3600, 180, 375, 450},
    {"Picture1", 0, "", 7290, 30, 2400, 600},
    {"FR_MAIN", -1, "", 30, 660, 11490, 6090},
    {"PIC_BAR_PROD", -1, "", 30, 6735, 11490, 885},
    // Inside the diagram: the program in the middle, the sections around it.
    {"B_PASSWORD_EDIT", -1, "FR_MAIN", 0, 0, 2160, 405},
    {"SW_ENABLE_SERIAL", -1, "FR_MAIN", 120, 2400, 1000, 285},
    {"SW_OUTPUT_PIC", 0, "FR_MAIN", 1800, 2900, 600, 300},
    {"PIC_FLECHES", 0, "FR_MAIN", 1800, 3250, 600, 240},
    {"B_CFG_SERIAL", -1, "FR_MAIN", 120, 2900, 1500, 600},
    {"SW_ENABLE_FILE", -1, "FR_MAIN", 150, 4455, 1000, 285},
    {"FR_FILE", -1, "FR_MAIN", 1250, 4455, 1300, 285},
    {"SW_OUTPUT_PIC", 1, "FR_MAIN", 1800, 4900, 600, 300},
    {"PIC_FLECHES", 1, "FR_MAIN", 1800, 5250, 600, 240},
    {"PIC_FILE_IN", -1, "FR_MAIN", 2450, 4900, 240, 300},
    {"B_CFG_FILE", -1, "FR_MAIN", 150, 4900, 1500, 600},
    {"SW_FILE_READ_ERASE", -1, "FR_MAIN", 150, 5550, 2500, 285},
    {"SW_ENABLE_PLUGIN", -1, "FR_MAIN", 2820, 220, 1000, 285},
    {"VSP_IN_STATUS", -1, "FR_MAIN", 2820, 600, 600, 300},
    {"AFF_VSP_IP", -1, "FR_MAIN", 3500, 600, 1500, 285},
    {"AFF_VSP_PORT", -1, "FR_MAIN", 3500, 900, 1500, 285},
    {"SW_ENABLE_VKB", -1, "FR_MAIN", 5830, 60, 1000, 285},
    {"PIC_KB_PAGE", -1, "FR_MAIN", 5830, 450, 1200, 900},
    {"B_KB_PAGE", -1, "FR_MAIN", 7200, 450, 1200, 400},
    {"SW_ENABLE_TCP", -1, "FR_MAIN", 6780, 1755, 1000, 285},
    {"SW_OUTPUT_PIC", 2, "FR_MAIN", 6780, 2200, 600, 300},
    {"PIC_FLECHES", 2, "FR_MAIN", 6780, 2550, 600, 240},
    {"B_CFG_TCPIP", -1, "FR_MAIN", 7500, 2200, 1500, 600},
    {"SW_ENABLE_KB", -1, "FR_MAIN", 8200, 3525, 1000, 285},
    {"SW_OUTPUT_PIC", 3, "FR_MAIN", 8200, 4000, 600, 300},
    {"PIC_FLECHES", 3, "FR_MAIN", 8200, 4350, 600, 240},
    {"B_CFG_KB", -1, "FR_MAIN", 9000, 4000, 1500, 600},
    {"B_CFG_DEBUGGER", -1, "FR_MAIN", 4300, 4700, 1500, 600},
    {"B_CFG_DATA_FILTERING", -1, "FR_MAIN", 4300, 3900, 1500, 600},
};

const char* const DiagramWidgets[] = {"B_PASSWORD_EDIT", "SW_ENABLE_SERIAL", "SW_ENABLE_FILE", "SW_ENABLE_PLUGIN",
                                      "SW_ENABLE_VKB", "SW_ENABLE_TCP", "SW_ENABLE_KB", "SW_OUTPUT_PIC", "PIC_FLECHES",
                                      "B_CFG_SERIAL", "B_CFG_FILE", "B_CFG_TCPIP", "B_CFG_KB", "B_CFG_DEBUGGER",
                                      "B_CFG_DATA_FILTERING", "FR_FILE", "PIC_FILE_IN", "SW_FILE_READ_ERASE",
                                      "VSP_IN_STATUS", "AFF_VSP_IP", "AFF_VSP_PORT", "PIC_KB_PAGE", "B_KB_PAGE",
                                      "BOX_CACHE"};

// Runs a function on a widget's events; a true result swallows the event.

QPixmap drawPicture(const std::string& id, QSize size) {
    if (size.isEmpty())
        size = QSize(40, 20);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    if (id == "switch_on" || id == "switch_off" || id == "plugin_on" || id == "plugin_off") {
        const bool on = id.ends_with("_on");
        p.setBrush(on ? QColor(60, 170, 60) : QColor(150, 150, 150));
        p.setPen(Qt::darkGray);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setBrush(Qt::white);
        const qreal d = r.height() - 4;
        p.drawEllipse(QRectF(on ? r.right() - d - 2 : r.left() + 2, r.top() + 2, d, d));
    } else if (id == "arrows") {
        p.setPen(QPen(QColor(30, 90, 200), 2));
        const qreal y = r.center().y();
        for (qreal x = r.left() + 2; x + 8 < r.right(); x += 12) {
            p.drawLine(QPointF(x, y), QPointF(x + 8, y));
            p.drawLine(QPointF(x + 8, y), QPointF(x + 4, y - 4));
            p.drawLine(QPointF(x + 8, y), QPointF(x + 4, y + 4));
        }
    } else if (id.starts_with("gear")) {
        const int frame = id.back() - '0';
        p.translate(r.center());
        p.rotate(frame * 10.0);
        const qreal radius = std::min(r.width(), r.height()) / 2 - 1;
        QPainterPath teeth;
        for (int i = 0; i < 12; ++i) {
            p.save();
            p.rotate(i * 30.0);
            p.fillRect(QRectF(-radius * 0.12, -radius, radius * 0.24, radius * 0.3), QColor(110, 110, 120));
            p.restore();
        }
        p.setBrush(QColor(110, 110, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(0, 0), radius * 0.78, radius * 0.78);
        p.setBrush(QColor(210, 210, 210));
        p.drawEllipse(QPointF(0, 0), radius * 0.3, radius * 0.3);
    } else if (id.starts_with("logo") || id.starts_with("prog")) {
        const bool second = id.back() == '2';
        p.setBrush(second ? QColor(40, 120, 200) : QColor(20, 60, 130));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, 6, 6);
        if (id.starts_with("logo")) {
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(std::max(8, size.height() / 3));
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, QStringLiteral("Corvane Dozedezo"));
        }
    } else if (id == "cover") {
        p.fillRect(r, QColor(160, 160, 160, 215));
        p.setPen(QPen(QColor(110, 110, 110), 1, Qt::DashLine));
        for (int x = -size.height(); x < size.width(); x += 14)
            p.drawLine(x, size.height(), x + size.height(), 0);
    } else if (id == "diagram") {
        p.fillRect(pm.rect(), QColor(0xD2, 0xD2, 0xD2));
        const QRectF centre(size.width() * 0.38, size.height() * 0.36, size.width() * 0.24, size.height() * 0.22);
        p.setPen(QPen(QColor(90, 90, 90), 2));
        for (QPointF to : {QPointF(size.width() * 0.12, size.height() * 0.5), QPointF(size.width() * 0.12, size.height() * 0.8),
                           QPointF(size.width() * 0.33, size.height() * 0.1), QPointF(size.width() * 0.6, size.height() * 0.1),
                           QPointF(size.width() * 0.72, size.height() * 0.38), QPointF(size.width() * 0.8, size.height() * 0.7)})
            p.drawLine(centre.center(), to);
        p.setBrush(QColor(20, 60, 130));
        p.drawRoundedRect(centre, 10, 10);
        p.setPen(Qt::white);
        p.drawText(centre, Qt::AlignCenter, QStringLiteral("Corvane Dozedezo"));
    } else if (id == "bar") {
        QLinearGradient g(0, 0, size.width(), 0);
        g.setColorAt(0, QColor(20, 60, 130));
        g.setColorAt(1, QColor(40, 120, 200));
        p.fillRect(pm.rect(), g);
    } else {
        p.setPen(QColor(90, 90, 90));
        p.drawRect(r);
    }
    return pm;
}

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
    for (int i = 0; i < 14; ++i)
        setPicture("BOX_CACHE", i, "cover");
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
    for (Control* cover : controls.array("BOX_CACHE"))
        cover->setGeometry(0, 0, CoverWidth, CoverHeight);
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
        label->setPixmap(drawPicture(id, label->size()));
    }
}

void Sections::attach(FMain& window) {
    m_window = &window;
    QWidget* diagram = window.widget("FR_MAIN");
    for (const char* name : DiagramWidgets)
        for (Control* c : m_controls.array(name).empty() ? std::vector<Control*>{m_controls.find(name)}
                                                          : m_controls.array(name))
            if (c)
                if (QWidget* w = window.widget(c->name(), c->index()); w && diagram) {
                    w->setParent(diagram);
                    if (c->width() > 0)
                        w->setGeometry(c->left() / TwipsPerPixel, c->top() / TwipsPerPixel,
                                       c->width() / TwipsPerPixel, c->height() / TwipsPerPixel);
                }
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
        {"B_CFG_SERIAL", &Sections::B_CFG_SERIAL_Click},     {"B_CFG_TCPIP", &Sections::B_CFG_TCPIP_Click},
        {"B_CFG_DEBUGGER", &Sections::B_CFG_DEBUGGER_Click}, {"B_CFG_FILE", &Sections::B_CFG_FILE_Click},
        {"B_CFG_KB", &Sections::B_CFG_KB_Click},             {"B_CFG_DATA_FILTERING", &Sections::B_CFG_DATA_FILTERING_Click},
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

    m_gear = new QTimer(this);
    connect(m_gear, &QTimer::timeout, this, [this] { TIM_GEAR_Timer(); });
    m_gear->start(m_controls.get("TIM_GEAR").interval());
}

bool Sections::confirmDisableButtons() {
    if (!m_hooks.buttonCount || m_hooks.buttonCount() == 0)
        return true;
    return m_dialogs.messageBox("Disabling this section deletes every on-screen button. Do you want to continue?",
                                MsgBox::YesNo | MsgBox::Question, "On-screen buttons") == MsgBox::Yes;
}

void Sections::showCover(int index, int top, int left) {
    Control& c = m_controls.get("BOX_CACHE", index);
    c.setGeometry(left, top, c.width(), c.height());
    c.setVisible(true);
    if (m_window)
        if (QWidget* w = m_window->widget("BOX_CACHE", index))
            w->raise();
}

void Sections::hideCover(int index) { m_controls.get("BOX_CACHE", index).setVisible(false); }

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
        showCover(11, 0, 5710);
        showCover(12, 1710, 5655);
        setValue("SW_KB_PAGE", 0);
        m_controls.get("PIC_KB_PAGE").setVisible(false);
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
        showCover(0, 3495, 0);
        showCover(1, 2340, 0);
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
        showCover(2, 1695, 6660);
    }

    // Keyboard: key capture and keyboard output.
    if (on("SW_ENABLE_KB")) {
        set("SW_ENABLE_KB", "Enable");
        hideCover(4);
        hideCover(5);
    } else {
        setValue("SW_OUTPUTKB", 0);
        m_controls.setValue("SW_OUTPUT", 0, 3);
        showCover(4, 4080, 6505);
        showCover(5, 3465, 8085);
    }

    // File.
    if (on("SW_ENABLE_FILE")) {
        set("SW_ENABLE_FILE", "Enable");
        hideCover(6);
    } else {
        m_controls.setValue("SW_OUTPUT", 0, 1);
        set("INP_FILE_DIR", "");
        showCover(6, 4395, 30);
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
        showCover(8, 160, 2700);
        showCover(10, 1755, 4110);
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

void Sections::showPluginSwitch(bool on) { setPicture("VSP_IN_STATUS", -1, picture("PIC_PLUGIN_SW", on ? 0 : 1)); }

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
