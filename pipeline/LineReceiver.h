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

#include <cstdint>
#include <string>
#include <vector>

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

    // Calls are numbered from 1 in the order they start: the number the next call gets (0: the
    // receiver numbers none). A caller notes it to know later which call was its own.
    virtual std::uint64_t nextCallNumber() const { return 0; }
    // Whether the call with this number waits in the "{INPUT_BOX[" prompt it opened itself, and
    // that prompt is the one in front (the latest still open).
    virtual bool waitsInItsOwnPrompt(std::uint64_t call) const {
        (void)call;
        return false;
    }
    // Whether a line of this source has begun to be typed and its rest waits for the target
    // window (its pace, its answer, the focus back): the channel reads the device no further
    // meanwhile, so a device faster than the target is held back at its port.
    virtual bool keyboardHoldsBack(const std::string& idFrom) const {
        (void)idFrom;
        return false;
    }
};

// The lines a channel has handed on whose calls have not returned yet, the latest last. While a
// call yields, the channel's reader may tick again; it reads on only while its latest call waits
// in the prompt that call opened (a scan of the same device answers "Scan the lot number"). Any
// other tick inside would hand on text ahead of the line still on its way.
class HandOvers {
public:
    void GEST_RX_DATA(LineReceiver& receiver, std::string& line, const std::string& idFrom) {
        m_calls.push_back(receiver.nextCallNumber());
        struct Done {
            std::vector<std::uint64_t>& calls;
            ~Done() { calls.pop_back(); }
        } done{m_calls};
        receiver.GEST_RX_DATA(line, idFrom);
    }
    bool waitInOwnPrompt(const LineReceiver* receiver) const {
        return receiver && !m_calls.empty() && m_calls.back() != 0 && receiver->waitsInItsOwnPrompt(m_calls.back());
    }

private:
    std::vector<std::uint64_t> m_calls;
};

} // namespace corvane
