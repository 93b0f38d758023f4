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
#include "channels/ChannelServices.h"
#include "pipeline/Line.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvane {

// Told when a call of GEST_RX_DATA begins and ends (nested calls too), with its number: the
// number of the line in every output that keeps lines apart (the keyboard queue's lines are
// these numbers). Ends is told however the call returns.
class LineCallObserver {
public:
    virtual ~LineCallObserver() = default;
    virtual void lineCallBegins(std::uint64_t call, const std::string& idFrom) = 0;
    virtual void lineCallEnds(std::uint64_t call) = 0;
};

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
    // Each call's beginning and end are told to every observer added (several may listen).
    virtual void addLineCallObserver(LineCallObserver* observer) { (void)observer; }
    // Whether the call with this number has begun and not returned yet.
    virtual bool lineCallRunning(std::uint64_t call) const {
        (void)call;
        return false;
    }
    // Whether the call with this number waits in the "{INPUT_BOX[" prompt it opened itself, and
    // that prompt is the one in front (the latest still open).
    virtual bool waitsInItsOwnPrompt(std::uint64_t call) const {
        (void)call;
        return false;
    }

    // What the outputs a line of this source goes to take now before one of them drops it (the
    // output router's room): a channel that can wait hands on its next line only while there is
    // room for it, and so is read no faster than its slowest output takes it.
    virtual std::size_t outputRoom(const std::string& idFrom) const {
        (void)idFrom;
        return std::numeric_limits<std::size_t>::max();
    }
    // Where those outputs stand now; once outputsLeft holds for a mark taken after a line was
    // handed on, the line has left the program (written to the serial device, taken by the TCP
    // link).
    virtual OutputMark outputMark(const std::string& idFrom) const {
        (void)idFrom;
        return {};
    }
    virtual bool outputsLeft(const OutputMark& mark) const {
        (void)mark;
        return true;
    }
    // The program ends: the outputs take nothing more, and a device is let finish what it was
    // given, so that a channel can then record for good which of its lines have left.
    virtual void finishOutputs() {}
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
// in the prompt that call opened (a scan of the same device answers "Scan the lot number"), and
// only until one piece has been handed on inside that prompt: that piece is the answer, and what
// came after it (the next scan, in the same read or later) waits for the asking line to finish,
// so it is typed after that line, never into the prompt or ahead of the line. Any other tick
// inside would hand on text ahead of the line still on its way.
class HandOvers {
public:
    void GEST_RX_DATA(LineReceiver& receiver, std::string& line, const std::string& idFrom) {
        // A hand-over inside the prompt of the line before it answers that prompt.
        if (waitInOwnPrompt(&receiver))
            m_calls.back().answered = true;
        m_calls.push_back({receiver.nextCallNumber(), false});
        struct Done {
            std::vector<Call>& calls;
            ~Done() { calls.pop_back(); }
        } done{m_calls};
        receiver.GEST_RX_DATA(line, idFrom);
    }
    // Whether the reader may hand on a piece now, inside the hand-over of the latest line: that
    // line waits in its own prompt and nothing has answered it yet.
    bool waitInOwnPrompt(const LineReceiver* receiver) const {
        return receiver && !m_calls.empty() && m_calls.back().number != 0 && !m_calls.back().answered &&
               receiver->waitsInItsOwnPrompt(m_calls.back().number);
    }

private:
    struct Call {
        std::uint64_t number;
        bool answered; // a piece went on inside its prompt
    };
    std::vector<Call> m_calls;
};

} // namespace corvane
