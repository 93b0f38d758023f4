#pragma once
// Report lengths from a HID report descriptor: what the system's HID capabilities would give,
// since hidapi on hidraw gives none. Each length counts the report id byte in front, also for a
// device without numbered reports; a kind of report that the descriptor lacks has length 0.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hid {

struct ReportLengths {
    int input = 0;
    int output = 0;
    int feature = 0;
    bool numbered = false; // the descriptor declares report ids
    bool valid = true;     // false for a malformed descriptor (truncated item, pop without push)
};

ReportLengths parseReportDescriptor(const uint8_t* data, size_t size);
inline ReportLengths parseReportDescriptor(const std::vector<uint8_t>& d) {
    return parseReportDescriptor(d.data(), d.size());
}

} // namespace hid
