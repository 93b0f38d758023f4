#pragma once
// The configuration panels of the channels and the keyboard on F_MAIN: the serial port
// (FR_CFG_SERIAL, with the serial frame FR_SERIAL_IN and the USB scale frame FR_USB_IN), TCP
// (FR_CFG_TCPIP), the file (FR_CFG_FILE) and the keyboard (FR_CFG_KB). Each is one table of
// places and captions in ChannelPanels.cpp; the panels open over the diagram (Sections).
#include <QObject>

namespace corvane {

class ControlSet;
class FMain;
class MainControls;

class ChannelPanels : public QObject {
    Q_OBJECT
public:
    explicit ChannelPanels(MainControls& controls, QObject* parent = nullptr);

    // Sizes of the panels and places of their controls (twips).
    static void applyDesignPlaces(ControlSet& controls);

    // Puts the controls' widgets into their panels, with captions and pictures.
    void attach(FMain& window);

private:
    void showSerialMark();

    MainControls& m_controls;
    FMain* m_window = nullptr;
};

} // namespace corvane
