#pragma once
// A testing aid: HID devices described by a text file instead of the system's, so the program
// and the scale library can be run whole against a scale that does not exist. The file is read
// again whenever it changes, so a test can unplug a device (leave it out) and plug it back.
//
// One device starts at each "device" line; the lines after it describe it:
//   device <vendor id, hex> <product id, hex>
//   manufacturer <text>        product <text>        serial <text>
//   input-length <bytes>       output-length <bytes>   (report id byte included)
//   report <hex bytes>         the input reports, report id first, queued in order; then the last
//                              one is sent again whenever a read waits for one (a scale that keeps
//                              reporting what it shows)
//   no-open                    listed, but cannot be opened
// A device without reports is silent: a read waits its whole time-out, as a real device's does.
// Blank lines and lines starting with "#" are skipped. Each device gets a path "/dev/hidraw<n>" that
// it keeps while it is listed (known by its vendor id, product id and serial number).
#include "scalelib/hid/FakeHidTransport.h"

#include <memory>
#include <string>

namespace hid {

class ScriptedHidTransport : public HidTransport {
public:
    explicit ScriptedHidTransport(std::string scriptPath);

    std::vector<HidDeviceInfo> enumerate() override;
    // A handle keeps the script watched after the transport is gone: a read in progress on
    // another thread (a silent device waits its whole time-out) never outlives what it uses.
    std::unique_ptr<HidDevice> open(const std::string& path) override;

    // Reads the file again when its text changed.
    void refresh();
    // How many times a read waiting for a report looked at the script (a read under way).
    int looks() const;

private:
    struct Script;
    std::shared_ptr<Script> m_script;
};

// The environment variable naming a device script; when it is set, systemHidTransport() gives
// the scripted devices instead of the system's.
constexpr const char* kFakeHidVariable = "PIMVELLE_FAKE_HID";
std::shared_ptr<HidTransport> systemHidTransport();

} // namespace hid
