/*
 * Builds the four configuration panels from static tables. Each PanelLayout names a panel, gives
 * its size in twips and points to its tables of control places and captions. applyDesignPlaces
 * uses those tables only to set design places on a ControlSet. attach uses the same tables to put
 * an FMain's widgets into the panels and gets back the caption labels it made. The constructor
 * applies the places at once and fills in tooltips that are still empty; attach must run before
 * showSerialMark, which reads the window that attach stores.
 */
#include "app/ChannelPanels.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "app/PanelWidgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace corvane {

namespace {

// Serial port: the port row on top, then the serial frame or, for a port text holding
// USBSCALE, the USB scale frame at the same place (Left 30, Top 795).
const ControlPlace kSerialPlaces[] = {
    {"INP_COMMPORT", -1, "", 1650, 390, 2250, 330},
    {"FLECHE_SERIAL", -1, "", 4000, 360, 1650, 390},
    {"FR_SERIAL_IN", -1, "", 30, 795, 5700, 2415},
    {"FR_USB_IN", -1, "", 30, 795, 5700, 2415},
    {"INP_COM_CFG_LST", 0, "FR_SERIAL_IN", 90, 315, 1100, 330},
    {"INP_COM_CFG_LST", 1, "FR_SERIAL_IN", 1250, 315, 1000, 330},
    {"INP_COM_CFG_LST", 2, "FR_SERIAL_IN", 2310, 315, 800, 330},
    {"INP_COM_CFG_LST", 3, "FR_SERIAL_IN", 3170, 315, 800, 330},
    {"INP_COM_CFG_TIMEOUT", -1, "FR_SERIAL_IN", 4030, 315, 900, 330},
    {"LST_HANDSHAKING", -1, "FR_SERIAL_IN", 1250, 840, 1500, 330},
    {"INP_COM_CFG_ETX", -1, "FR_SERIAL_IN", 4430, 840, 500, 330},
    {"SW_DTR", -1, "FR_SERIAL_IN", 90, 1320, 750, 285},
    {"SW_RTS", -1, "FR_SERIAL_IN", 900, 1320, 750, 285},
    {"B_CTS_DSR", -1, "FR_SERIAL_IN", 1800, 1275, 1300, 390},
    {"B_CTS_DSR_HELP", -1, "FR_SERIAL_IN", 3150, 1320, 300, 300},
    {"B_INIT_SERIAL", -1, "FR_SERIAL_IN", 90, 1920, 1500, 390},
    {"INP_INIT_DELAY", -1, "FR_SERIAL_IN", 1650, 1950, 600, 330},
    {"B_HELP_SERIAL", -1, "FR_SERIAL_IN", 3150, 1965, 300, 300},
    {"B_OK_DIALOG", 0, "FR_SERIAL_IN", 4380, 1920, 1260, 390},
    {"B_OK_DIALOG", 6, "FR_USB_IN", 4380, 1920, 1260, 390},
    // The USB scale switch on the title row, reachable from both frames; the USB frame holds
    // the scale's status, its device texts, the weight line settings and the log switch.
    {"SW_USB_SCALE", -1, "", 2700, 30, 3000, 285},
    {"AFF_USBSCALE_STATUS", -1, "FR_USB_IN", 1650, 60, 3990, 330},
    {"AFF_MANUFAC", -1, "FR_USB_IN", 1650, 480, 3990, 285},
    {"AFF_MODEL", -1, "FR_USB_IN", 1650, 840, 3990, 285},
    {"LST_USB_OUTPUT", -1, "FR_USB_IN", 1650, 1170, 2500, 330},
    {"LST_USB_OUTPUT_FORMAT", -1, "FR_USB_IN", 4250, 1170, 1390, 330},
    {"LST_USB_MODE", -1, "FR_USB_IN", 1650, 1560, 2600, 330},
    {"SW_USB_LOG", -1, "FR_USB_IN", 90, 2010, 2900, 285},
};
// Captions with an empty frame name sit on the panel itself and the others sit inside the named
// frame; the third caption is one label that heads all five boxes of the row at top 315, which is
// why those boxes also get tooltips below.
const PanelCaption kSerialCaptions[] = {
    {"Serial Port Configuration", "", 120, 45, 2500, 300},
    {"Serial Port Number:", "", 120, 420, 1500, 285},
    {"Bauds              Parity         DataBits  StopBits   Timeout", "FR_SERIAL_IN", 90, 45, 5500, 255},
    {"Handshaking:", "FR_SERIAL_IN", 90, 870, 1130, 285},
    {"(Optional) ASCII ETX", "FR_SERIAL_IN", 2850, 870, 1550, 285},
    {"second(s)", "FR_SERIAL_IN", 2300, 1980, 800, 285},
    {"USB Scale Status:", "FR_USB_IN", 90, 90, 1500, 285},
    {"Manufacturer:", "FR_USB_IN", 90, 480, 1500, 285},
    {"Model:", "FR_USB_IN", 90, 840, 1500, 285},
    {"Output format:", "FR_USB_IN", 90, 1200, 1500, 285},
    {"Send weight:", "FR_USB_IN", 90, 1590, 1500, 285},
};
// Position of "Serial Port Number:" in kSerialCaptions, used to pick that caption's label out of
// what layOutPanel returns for the serial panel; it must change if captions are added or moved
// before it.
constexpr int kSerialNumberCaption = 1;

// TCP: what exists of the channel today, its settings.
const ControlPlace kTcpPlaces[] = {
    {"SW_IP_CL_SE", 0, "", 120, 420, 1200, 285},      {"SW_IP_CL_SE", 1, "", 1400, 420, 1200, 285},
    {"AFF_TCP_STATUS", -1, "", 2700, 420, 1500, 285}, {"FLECHE_TCP", -1, "", 4300, 375, 450, 375},
    {"B_IP_RESET", -1, "", 4850, 400, 450, 330},      {"INP_IP_TCP", -1, "", 1400, 810, 2200, 330},
    {"INP_IP_PORT", -1, "", 4400, 810, 1000, 330},    {"INP_TCP_ETX", -1, "", 1400, 1230, 800, 330},
    {"B_HELP_TCPETX", -1, "", 2250, 1245, 300, 300},  {"SW_IPOD", -1, "", 2700, 1260, 2900, 285},
    {"SW_Telnet_Qst", -1, "", 120, 1680, 2200, 285},  {"B_Telnet_Qst", -1, "", 2400, 1620, 1300, 390},
    {"B_OK_DIALOG", 1, "", 4380, 1900, 1260, 390},
};
const PanelCaption kTcpCaptions[] = {
    {"TCP/IP Configuration", "", 120, 45, 4500, 300},
    {"IP address:", "", 120, 840, 1250, 285},
    {"Port:", "", 3750, 840, 600, 285},
    {"End character:", "", 120, 1260, 1250, 285},
};

// File: the file's path with its picker, and the file's status.
const ControlPlace kFilePlaces[] = {
    {"INP_FILE_DIR", -1, "", 750, 420, 4350, 330},
    {"B_FILE_CHOSE", -1, "", 5160, 420, 450, 330},
    {"AFF_FILE_STATUS", -1, "", 750, 870, 1800, 285},
    {"B_OK_DIALOG", 3, "", 4380, 1200, 1260, 390},
};
const PanelCaption kFileCaptions[] = {
    {"File Configuration", "", 120, 45, 4500, 300},
    {"File:", "", 120, 450, 600, 285},
    {"Status:", "", 120, 870, 600, 285},
};

// Keyboard: the keystroke engine's settings.
const ControlPlace kKeyboardPlaces[] = {
    {"SW_API_KB", -1, "", 120, 450, 2000, 285},    {"IMG_WIN", -1, "", 2200, 405, 540, 375},
    {"SW_UPPER", -1, "", 3000, 450, 1500, 285},    {"SW_KB_TYPE", 0, "", 1650, 900, 1300, 285},
    {"SW_KB_TYPE", 1, "", 3000, 900, 1200, 285},   {"INP_CHAR_DELAY", -1, "", 2000, 1320, 700, 330},
    {"B_OK_DIALOG", 4, "", 4380, 1950, 1260, 390},
};
const PanelCaption kKeyboardCaptions[] = {
    {"Keyboard Configuration", "", 120, 45, 4500, 300},
    {"Keyboard type:", "", 120, 900, 1500, 285},
    {"Inter-character delay:", "", 120, 1350, 1850, 285},
    {"second(s)", "", 2780, 1350, 1000, 285},
};

// Every panel is 5760 twips wide and tall enough for its lowest control: for example, the serial
// frame at top 795 with height 2415 ends at 3210, under the panel's 3300, and at left 30 with
// width 5700 ends at 5730, inside 5760.
const PanelLayout kLayouts[] = {
    {"FR_CFG_SERIAL", 5760, 3300, kSerialPlaces, kSerialCaptions},
    {"FR_CFG_TCPIP", 5760, 2430, kTcpPlaces, kTcpCaptions},
    {"FR_CFG_FILE", 5760, 1740, kFilePlaces, kFileCaptions},
    {"FR_CFG_KB", 5760, 2500, kKeyboardPlaces, kKeyboardCaptions},
};

// Tooltips for the boxes whose caption is a shared label above them.
const std::pair<const char*, int> kTips[] = {
    {"INP_COM_CFG_LST", 0}, {"INP_COM_CFG_LST", 1}, {"INP_COM_CFG_LST", 2}, {"INP_COM_CFG_LST", 3}};
// Parallel to kTips: entry i is the tooltip of kTips[i], so both arrays must keep the same length
// and order, since the loop runs over std::size(kTips) and indexes this one with the same i.
const char* const kTipTexts[] = {"Bauds", "Parity", "DataBits", "StopBits"};

} // namespace

ChannelPanels::ChannelPanels(MainControls& controls, QObject* parent) : QObject(parent), m_controls(controls) {
    // Design places come first, then tooltips; a tooltip is only filled where the control has
    // none, so one set elsewhere is kept, and a name that find cannot resolve is skipped.
    applyDesignPlaces(m_controls);
    for (size_t i = 0; i < std::size(kTips); ++i)
        if (Control* c = m_controls.find(kTips[i].first, kTips[i].second); c && c->toolTip().empty())
            c->setToolTip(kTipTexts[i]);
    const std::pair<const char*, const char*> moreTips[] = {
        {"INP_IP_TCP", "IP address"},
        {"INP_IP_PORT", "IP port"},
        {"INP_FILE_DIR", "File path"},
        {"IMG_WIN", "Use Windows API Keyboard (keybd_event user32)"}};
    for (const auto& [name, tip] : moreTips)
        if (Control* c = m_controls.find(name); c && c->toolTip().empty())
            c->setToolTip(tip);
}

// Static, so the places can be applied to any ControlSet without a ChannelPanels object or a
// window; it only walks kLayouts in order.
void ChannelPanels::applyDesignPlaces(ControlSet& controls) {
    for (const PanelLayout& layout : kLayouts)
        setPanelDesignPlaces(controls, layout);
}

void ChannelPanels::attach(FMain& window) {
    m_window = &window;
    for (const PanelLayout& layout : kLayouts) {
        // layOutPanel gives back the caption labels it made for this layout; only the serial
        // panel's labels are used further.
        const std::vector<QLabel*> captions = layOutPanel(window, m_controls, layout);
        // The size test keeps the index in range if fewer labels come back than kSerialCaptions
        // holds.
        if (std::string(layout.panel) == "FR_CFG_SERIAL" && captions.size() > kSerialNumberCaption) {
            // The port number's label goes with the serial frame (hidden for the USB scale input).
            QPointer<QLabel> label = captions[kSerialNumberCaption];
            Control& serial = m_controls.get("FR_SERIAL_IN");
            // The QPointer turns to null if the label is destroyed, so a later visibility change
            // of the frame does nothing instead of reaching a deleted label.
            auto follow = [label, &serial] {
                if (label)
                    label->setVisible(serial.visible());
            };
            // Called once now so the label starts out matching the frame's current visibility; the
            // observer below only reacts to later Visible changes and ignores every other
            // property.
            follow();
            serial.addObserver([follow](Control::Property p) {
                if (p == Control::Property::Visible)
                    follow();
            });
        }
    }
    // The port list names each port's device: a wider drop-down than the box.
    if (auto* port = qobject_cast<QComboBox*>(window.widget("INP_COMMPORT")))
        port->view()->setMinimumWidth(port->width() + 60);
    // The typing picture is drawn at the label's current size, which the layout has just set, so
    // it fills the place given to IMG_WIN.
    if (auto* img = qobject_cast<QLabel*>(window.widget("IMG_WIN")))
        img->setPixmap(drawMainPicture("typing", img->size()));
    // m_window was set at the start of attach, and showSerialMark reads it.
    showSerialMark();
    // Help pictures of the serial and TCP panels, and the TCP warning.
    for (const char* help : {"B_CTS_DSR_HELP", "B_HELP_SERIAL", "B_HELP_TCPETX"})
        showSign(window.widget(help), QStringLiteral("?"));
    // The TCP mark gets the same warning picture as the serial mark, with its own accessible name.
    if (auto* mark = qobject_cast<QLabel*>(window.widget("FLECHE_TCP"))) {
        mark->setPixmap(drawMainPicture("warning", mark->size()));
        mark->setAccessibleName(QStringLiteral("TCP no connection !"));
    }
}

void ChannelPanels::showSerialMark() {
    // qobject_cast gives null when the widget is missing or is not a QLabel, and then no mark is
    // drawn.
    auto* mark = qobject_cast<QLabel*>(m_window->widget("FLECHE_SERIAL"));
    if (!mark)
        return;
    mark->setPixmap(drawMainPicture("warning", mark->size()));
    mark->setAccessibleName(QStringLiteral("Serial Port ERROR !"));
}

} // namespace corvane
