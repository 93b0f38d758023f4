#pragma once
// What every channel, button, key and initialisation step hands its received lines to:
// GEST_RX_DATA with the line and its source id ("COM", "TCP", "TCPVSP", "USB", "FIL", "BUT",
// "KB", "ALL"). The line is rewritten in place.
#include <string>

namespace corvane {

class LineReceiver {
public:
    virtual ~LineReceiver() = default;
    virtual void GEST_RX_DATA(std::string& line, const std::string& idFrom) = 0;
};

} // namespace corvane
