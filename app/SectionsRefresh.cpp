/*
 * Applies each section's Enable switch, in a fixed order of six sections. An enabled section has
 * its covers hidden, and most also get their Enable text set. A disabled one has what it drives
 * reset (its SW_OUTPUT entry, address fields, key capture output) and shows its covers over the
 * section's drawn area. Cover indices: buttons 11 and 12, serial 0 and 1, TCP 2, keyboard 4 and 5,
 * file 6, plugin 8 and 10, plus 13, shown only while the plugin section is enabled.
 */
#include "app/Sections.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "app/SectionPlaces.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"

#include <QWidget>

// The sections refreshed from their Enable switches: a disabled section is covered and what it
// drives is switched off; an enabled one is uncovered.
namespace corvane {

namespace {

// Any non-zero value counts as on.
bool on(const ControlSet& controls, const char* sw) {
    return controls.value(sw) != 0;
}

// Unlike get, these helpers skip a control that is not found.
void set(ControlSet& controls, const char* name, std::string text, int index = -1) {
    if (Control* c = controls.find(name, index))
        c->setText(std::move(text));
}

void setValue(ControlSet& controls, const char* name, int value, int index = -1) {
    if (Control* c = controls.find(name, index))
        c->setValue(value);
}

} // namespace

// Moves the cover over the area of each matching coverPlaces entry; if there are several, the last
// one wins.
void Sections::showCover(int index) {
    Control& c = m_controls.get("BOX_CACHE", index);
    for (const CoverPlace& place : coverPlaces())
        if (place.index == index) {
            const DiagramArea area = diagramSection(place.section);
            c.setGeometry(area.left, area.top, area.width, area.height);
        }
    // Visibility is set in the model even without a window, so attach later shows the cover
    // correctly.
    c.setVisible(true);
    if (!m_window)
        return;
    setPicture("BOX_CACHE", index, "cover"); // drawn again at the cover's size
    if (QWidget* w = m_window->widget("BOX_CACHE", index))
        w->raise();
    // A covered section can still be enabled again: its Enable box stays above the covers.
    for (const char* name : enableSwitches())
        if (QWidget* w = m_window->widget(name))
            w->raise();
}

void Sections::hideCover(int index) {
    m_controls.get("BOX_CACHE", index).setVisible(false);
}

void Sections::REFRESH_SECTIONS() {
    // While LOADING_CFG is -1, the whole refresh does nothing.
    if (m_state.LOADING_CFG == -1)
        return;
    refreshButtonsSection();
    refreshSerialSection();
    refreshTcpSection();
    refreshKeyboardSection();
    refreshFileSection();
    refreshPluginSection();
}

// On-screen buttons and keyboard window.
void Sections::refreshButtonsSection() {
    if (on(m_controls, "SW_ENABLE_VKB")) {
        hideCover(11);
        hideCover(12);
        m_controls.get("PIC_KB_PAGE").setVisible(true);
        m_controls.get("SW_KB_PAGE").setVisible(true);
        const Control* page = m_controls.find("SW_KB_PAGE");
        if (page && page->value() == 1)
            m_controls.get("B_KB_PAGE").setVisible(true);
    } else {
        // Disabling with buttons present deletes the whole set: select all, delete, save, then
        // hide the editor. Each step is skipped if its hook is empty. For a user click, the
        // confirmation in wireClicks has already run.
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
        // The page switch is reset to 0, so enabling the section again leaves B_KB_PAGE hidden
        // until the page switch is set to 1.
        setValue(m_controls, "SW_KB_PAGE", 0);
        m_controls.get("PIC_KB_PAGE").setVisible(false);
        m_controls.get("SW_KB_PAGE").setVisible(false);
        m_controls.get("B_KB_PAGE").setVisible(false);
    }
}

// Serial port.
void Sections::refreshSerialSection() {
    if (on(m_controls, "SW_ENABLE_SERIAL")) {
        set(m_controls, "SW_ENABLE_SERIAL", "Enable");
        hideCover(0);
        hideCover(1);
    } else {
        set(m_controls, "INP_COMMPORT", "");
        m_controls.setValue("SW_OUTPUT", 0, 0);
        showCover(0);
        showCover(1);
    }
}

// TCP.
void Sections::refreshTcpSection() {
    if (on(m_controls, "SW_ENABLE_TCP")) {
        set(m_controls, "SW_ENABLE_TCP", "Enable");
        hideCover(2);
    } else {
        m_controls.setValue("SW_OUTPUT", 0, 2);
        SW_OUTPUT_Click(2);
        setValue(m_controls, "SW_IP_CL_SE", Control::True, 0);
        set(m_controls, "INP_IP_TCP", "");
        showCover(2);
    }
}

// Keyboard: key capture and keyboard output.
void Sections::refreshKeyboardSection() {
    if (on(m_controls, "SW_ENABLE_KB")) {
        set(m_controls, "SW_ENABLE_KB", "Enable");
        hideCover(4);
        hideCover(5);
    } else {
        setValue(m_controls, "SW_OUTPUTKB", 0);
        m_controls.setValue("SW_OUTPUT", 0, 3);
        showCover(4);
        showCover(5);
    }
}

// File.
void Sections::refreshFileSection() {
    if (on(m_controls, "SW_ENABLE_FILE")) {
        set(m_controls, "SW_ENABLE_FILE", "Enable");
        hideCover(6);
    } else {
        m_controls.setValue("SW_OUTPUT", 0, 1);
        set(m_controls, "INP_FILE_DIR", "");
        showCover(6);
    }
}

// Plugin link.
void Sections::refreshPluginSection() {
    const bool plugin = on(m_controls, "SW_ENABLE_PLUGIN");
    if (plugin) {
        // A blank address (blanks only count as empty) gets the default address and port. An
        // address already present is kept together with its port.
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
    // Cover 13 shows exactly when the section is enabled, the reverse of cover 10.
    m_controls.get("BOX_CACHE", 13).setVisible(plugin);
}

} // namespace corvane
