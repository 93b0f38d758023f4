#pragma once
// What every channel, button, key and initialisation step hands its received lines to:
// GEST_RX_DATA with the line and its source id ("COM", "TCP", "TCPVSP", "USB", "FIL", "BUT",
// "KB", "ALL"). The line is rewritten in place.
//
// Plain text takes its origin from the source: lines of the channels ("COM", "TCP", "TCPVSP",
// "USB", "FIL", "KB" and any other id) are outside data; "BUT" (button and key commands, the
// serial initialisation lines) and "ALL" (line-state actions, the debugger's test box) are
// configuration. A caller whose line mixes both (the USB line template around a weight) hands
// a Line with its origins.
#include "pipeline/Line.h"

#include <string>

namespace corvane {

class LineReceiver {
public:
    virtual ~LineReceiver() = default;
    virtual void GEST_RX_DATA(std::string& line, const std::string& idFrom) = 0;
    virtual void GEST_RX_DATA(Line& line, const std::string& idFrom) = 0;

    // The origin of plain text from the source id.
    static Origin originOf(const std::string& idFrom) {
        return idFrom == "BUT" || idFrom == "ALL" ? Origin::Config : Origin::Outside;
    }
};

} // namespace corvane
