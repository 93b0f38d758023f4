/*
 * Adds a second X input master named "Person" through XInput2, opens the XTest keyboard slave the
 * server gives it, and fakes key presses on that device, so they arrive from a keyboard other than
 * the core one. The constructor must have found that slave (ready()) before tap() is called; the
 * destructor closes it and removes the master again.
 */
#include "tests/support/PersonKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <cstring>

namespace corvane::test {

namespace {
Display* display(void* d) {
    return static_cast<Display*>(d);
}
} // namespace

PersonKeyboard::PersonKeyboard() {
    Display* d = XOpenDisplay(nullptr);
    m_display = d;
    if (!d)
        return;
    int major = 2, minor = 2;
    // XInput2 requests need the client to announce its version first.
    XIQueryVersion(d, &major, &minor);
    char name[] = "Person";
    XIAddMasterInfo add{XIAddMaster, name, True, True};
    XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    // Waits for the server to create the master before the device list is read.
    XSync(d, False);
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &n);
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(info[i].name, "Person XTEST keyboard") == 0)
            m_device = XOpenDevice(d, static_cast<XID>(info[i].deviceid));
        if (std::strcmp(info[i].name, "Person pointer") == 0)
            m_master = info[i].deviceid;
    }
    XIFreeDeviceInfo(info);
}

PersonKeyboard::~PersonKeyboard() {
    Display* d = display(m_display);
    if (!d)
        return;
    if (m_device)
        XCloseDevice(d, static_cast<XDevice*>(m_device));
    if (m_master) {
        // Slaves of the removed master are left floating, not attached elsewhere.
        XIRemoveMasterInfo remove{XIRemoveMaster, m_master, XIFloating, 0, 0};
        XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    }
    XCloseDisplay(d);
}

void PersonKeyboard::tap(unsigned long keysym) {
    Display* d = display(m_display);
    auto* device = static_cast<XDevice*>(m_device);
    const unsigned int code = XKeysymToKeycode(d, keysym);
    XTestFakeDeviceKeyEvent(d, device, code, True, nullptr, 0, CurrentTime);
    XTestFakeDeviceKeyEvent(d, device, code, False, nullptr, 0, CurrentTime);
    // Both events reach the server before tap returns.
    XSync(d, False);
}

} // namespace corvane::test
