/*
 * Walks a HID report descriptor item by item, keeping the global Report Size, Report Count and
 * Report ID (saved and restored by Push and Pop). Each Input, Output or Feature main item adds
 * size times count bits to its report id's total for that kind. The longest total of a kind,
 * rounded up to bytes plus one id byte, becomes its length. A truncated item stops the walk and
 * marks the result invalid; a Pop with nothing pushed marks it invalid but the walk goes on.
 */
#include "scalelib/hid/ReportDescriptor.h"

#include <algorithm>
#include <map>

namespace hid {

namespace {

struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

enum Kind { Input = 0, Output = 1, Feature = 2 };

} // namespace

ReportLengths parseReportDescriptor(const uint8_t* data, size_t size) {
    ReportLengths result;
    Globals globals;
    std::vector<Globals> stack;
    // Bits per report id, for each kind of report.
    std::map<uint32_t, uint64_t> bits[3];

    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = data[i];
        if (prefix == 0xFE) { // long item: size, tag, data; nothing of ours
            if (i + 2 >= size) {
                result.valid = false;
                break;
            }
            // Skips the prefix, size and tag bytes plus the data; an index past the end simply
            // ends the loop.
            i += 3 + data[i + 1];
            continue;
        }
        // A short item's prefix holds the data size in its low two bits (3 means 4 bytes), the
        // type in the next two and the tag in the top four: 0x75 0x08 is size 1, type 1 (global),
        // tag 7, Report Size 8.
        static constexpr size_t sizes[4] = {0, 1, 2, 4};
        const size_t dataSize = sizes[prefix & 0x03];
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        if (i + 1 + dataSize > size) {
            result.valid = false;
            break;
        }
        uint32_t value = 0;
        // Item data is little-endian.
        for (size_t k = 0; k < dataSize; ++k)
            value |= uint32_t(data[i + 1 + k]) << (8 * k);
        i += 1 + dataSize;

        if (type == 0) { // main item
            int kind = -1;
            if (tag == 0x8)
                kind = Input;
            else if (tag == 0x9)
                kind = Output;
            else if (tag == 0xB)
                kind = Feature;
            if (kind >= 0)
                bits[kind][globals.reportId] += uint64_t(globals.reportSize) * globals.reportCount;
        } else if (type == 1) { // global item
            switch (tag) {
            case 0x7:
                globals.reportSize = value;
                break;
            case 0x8:
                globals.reportId = value;
                result.numbered = true;
                break;
            case 0x9:
                globals.reportCount = value;
                break;
            case 0xA:
                stack.push_back(globals);
                break;
            case 0xB:
                if (stack.empty()) {
                    result.valid = false;
                } else {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
    }

    int* lengths[3] = {&result.input, &result.output, &result.feature};
    for (int kind = 0; kind < 3; ++kind) {
        uint64_t longest = 0;
        for (const auto& [id, count] : bits[kind])
            longest = std::max(longest, count);
        // Example: Report Size 8 and Count 7 under one id give 56 bits, so (56 + 7) / 8 + 1 = 8
        // bytes; the 0x7FFF cap keeps the result within int.
        if (!bits[kind].empty() && longest > 0)
            *lengths[kind] = int(std::min<uint64_t>((longest + 7) / 8 + 1, 0x7FFF));
    }
    return result;
}

} // namespace hid
