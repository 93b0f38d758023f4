#pragma once
// The USB scale report decoder AFF_USBRXHEX_Change: each report text written into the hidden
// label AFF_USBRXHEX (ten upper-case hex digits: status, unit, exponent, weight low, weight high)
// becomes a status text in AFF_USBSCALE_STATUS and, for the weight statuses 02, 03 and 04, a
// weight line made from the template LST_USB_OUTPUT and the number format
// LST_USB_OUTPUT_FORMAT, handed to GEST_RX_DATA with the source "USB" as the send mode
// LST_USB_MODE says. A report equal to the previous one (LST_USB_MODE's Tag) changes nothing.
// TIM_USB_STABLE_Timer judges stability itself for the mode "Stability by software".
//
// The weight numbers are written with "." as their decimal separator, whatever the locale: the
// same rule as the scale library's weight texts, so a weight line never depends on where the
// program runs. In a line, the template's text is configuration; the numbers are device data.
#include "pipeline/Line.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

class ControlSet;
class LineReceiver;
struct ProgramState;

// Two hex digits (a shorter text padded on the left with "0") as a two's complement byte.
int16_t HEX_TO_SBYTE(std::string_view text);

class UsbScaleDecoder {
public:
    UsbScaleDecoder(ControlSet& main, ProgramState& state);
    UsbScaleDecoder(const UsbScaleDecoder&) = delete;
    UsbScaleDecoder& operator=(const UsbScaleDecoder&) = delete;

    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    // Connects AFF_USBRXHEX's change, fills the three settings lists (when empty) and makes the
    // mode list refuse typed keys.
    void install();

    void AFF_USBRXHEX_Change();
    void TIM_USB_STABLE_Timer();

    // The weight line of a report for a template and a number format, before tidying (what the
    // status text shows), with the template's cells of configuration origin.
    static Line weightLine(const std::string& report, const std::string& pattern, const std::string& format);
    // "," becomes "."; a leading "." gets a "0" in front; a line ending in "." loses every ".".
    static void tidy(Line& line);
    // The number a weight text starts with: leading blanks, an optional sign, digits, a point
    // and decimals, as far as they go (nothing else: "0 5" reads 0); 0 when none starts it.
    static double leadingValue(std::string_view text);

private:
    void send(Line line);

    ControlSet& m_main;
    ProgramState& m_state;
    LineReceiver* m_receiver = nullptr;
    // The last tidied line with its origins, for the stability timer, which reads the text
    // back from AFF_USBRXHEX's Tag.
    Line m_stableLine;
};

} // namespace corvane
