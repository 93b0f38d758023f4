// Commands and questions: tare, modes, units and counts, the load-cell kit's request/reply
// cycles, and the Bluetooth adapter's commands.
#include "scalelib/OrbekUSBScale.h"

#include "scalelib/Guard.h"

namespace pimvelle {

namespace {

// A tare gets up to 100 send attempts, while mode, unit, count and Bluetooth commands get 5; a
// load-cell question runs up to 100 send-then-receive cycles.
constexpr int TareAttempts = 100;
constexpr int CommandAttempts = 5;
constexpr int QuestionCycles = 100;
// A count reply is recognised by report id 3 at index 0 together with this byte at index 2.
constexpr uint8_t CountReply = 0x5D;

// A load cell's capacity code as text: 30 -> 30kg, 150 -> 500g, 210 -> 1000kg, 215 -> 150kg.
std::string capacityText(unsigned c) {
    const std::string lastTwo = std::to_string(c % 100);
    const std::string twoDigits = lastTwo.size() < 2 ? "0" + lastTwo : lastTwo;
    // Codes 1–100 and 200 are whole kilograms as given; 101–109, 201–209 and 0 fall through to the
    // bare number.
    if ((c >= 1 && c <= 100) || c == 200)
        return std::to_string(c) + "kg";
    // Codes 110–199 read their last two digits as tens of grams: 150 gives "50" plus "0g", that is
    // 500g.
    if (c >= 110 && c <= 199)
        return twoDigits + "0g";
    // 210 is singled out because the rule below would turn its last two digits into "100kg".
    if (c == 210)
        return "1000kg";
    // Codes 211–255 are tens of kilograms: 215 gives "15" plus "0kg", that is 150kg.
    if (c >= 211 && c <= 255)
        return twoDigits + "0kg";
    return std::to_string(c);
}

} // namespace

// ---- Scale commands ----

PvStatus OrbekUSBScale::Orbek_TareWeight(PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) {
        // The kit test comes first, so a device flagged as both kit and Bluetooth gets the kit
        // command.
        if (blnLoadCellKit)
            writeCommand({0x07, 0x04, 0x02, 0x00, 0x00, 0x00});
        else if (blnBTScale)
            writeCommand({0x07, 0x00, 0x72, 0x00, 0x00, 0x00});
        else
            writeCommand({0x02, 0x01, 0x00, 0x00, 0x00, 0x00});
        // Scales of version 0 or 1 take no tare command.
        if (intVersionNumber > 1 || blnLoadCellKit)
            r = toPvBool(sendWithAttempts(TareAttempts));
    });
}

bool OrbekUSBScale::sendToCountingScale(std::initializer_list<uint8_t> command) {
    // The command is written before the name test, so a refused scale returns false with no send
    // attempt made.
    writeCommand(command);
    if (!nameHas("Mintrel") && !nameHas("QV7311"))
        return false;
    return sendWithAttempts(CommandAttempts);
}

PvStatus OrbekUSBScale::Orbek_SwitchToCounting(PvBool* result) {
    // The third command byte picks the action: 2 counting, 5 sampling, 4 hold, and 1 a unit change
    // with the unit in the fourth byte.
    return guarded(result, PvFalse, [&](PvBool& r) { r = toPvBool(sendToCountingScale({7, 1, 2, 0, 0, 0})); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToSampling(PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) { r = toPvBool(sendToCountingScale({7, 1, 5, 0, 0, 0})); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToHoldMode(PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) { r = toPvBool(sendToCountingScale({7, 1, 4, 0, 0, 0})); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToWeightUnit(uint8_t byteWtUnit, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) { r = toPvBool(sendToCountingScale({7, 1, 1, byteWtUnit, 0, 0})); });
}

// Reads one reply; without one, the answer is "E" while the device can be found again and ""
// when it is gone.
bool OrbekUSBScale::receiveOrSearchAgain(std::string& answer) {
    if (ReceiveScaleReport())
        return true;
    // The search runs only after a failed read; the caller still gets false either way and must
    // ask again.
    answer = LocateScale() ? "E" : "";
    return false;
}

PvStatus OrbekUSBScale::Orbek_GetScaleCount(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) {
        // Counts come only from Mintrel or QV7311 scales; any other answers "E" without reading.
        if (!nameHas("Mintrel") && !nameHas("QV7311")) {
            r = "E";
            return;
        }
        if (!receiveOrSearchAgain(r))
            return;
        const bool countReply = in(0) == 3 && in(2) == CountReply;
        // Status 4 or 5 carries a 16-bit little-endian count in bytes 4 and 5, e.g. 0x34 then 0x12
        // gives 4660; status 6 means overload.
        if (countReply && (in(1) == 4 || in(1) == 5))
            r = std::to_string(in(4) | (in(5) << 8));
        else if (countReply && in(1) == 6)
            r = "OL";
        else
            r = "E";
    });
}

PvStatus OrbekUSBScale::Orbek_GetADCount(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) {
        // The switch-to-counts command is written before the name test, so the sendWithAttempts
        // below sends it.
        writeCommand({7, 1, 0, 0, 0, 0});
        // Only load cells that are not kits answer: the name must contain "Load Cell" and must not
        // contain "Kit".
        if (nameHas("Kit") || !nameHas("Load Cell")) {
            r = "E";
            return;
        }
        if (!receiveOrSearchAgain(r))
            return;
        const bool countReply = in(0) == 3 && in(2) == CountReply;
        if (countReply && in(1) == 4) {
            // The A/D count is 24-bit big-endian in bytes 4–6: 0x01, 0x02, 0x03 gives 66051.
            r = std::to_string((long(in(4)) << 16) | (long(in(5)) << 8) | in(6));
        } else if (countReply && in(1) == 6) {
            r = "OL";
        } else {
            // The device sends weights: ask it to switch to counts; the caller reads again.
            r = sendWithAttempts(CommandAttempts) ? "" : "E";
        }
    });
}

PvStatus OrbekUSBScale::Orbek_GetDefaultUnit(uint8_t* result) {
    return guarded(result, uint8_t(0), [&](uint8_t& r) {
        if (ReceiveScaleReport()) {
            const uint8_t unit = in(2);
            if (blnBTScale)
                r = unit == 0x52 ? 1 : unit == 0x5B ? 2 : 0;
            else
                r = unit == 2 ? 1 : unit == 11 ? 2 : 7;
            return;
        }
        if (!blnBTScale) {
            // A USB scale that sends nothing answers 7 and no command is sent.
            r = 7;
            return;
        }
        // A silent adapter: ask for continuous weights in grams.
        r = 1;
        // Both send results are ignored; r is already 1 whether or not the adapter accepts them.
        requestWtBTScale(PvFalse);
        switchUnitBTScale(0x52);
    });
}

// ---- Load-cell kits ----

std::string OrbekUSBScale::loadCellQuestion(uint8_t request) {
    writeCommand({7, request, 0, 0, 0, 0});
    // Kits and devices without "Load Cell" in their name get "E" at once, after the question has
    // been written.
    if (nameHas("Kit") || !nameHas("Load Cell"))
        return "E";
    // A failed send skips the read, a failed read runs LocateScale before the next cycle, and
    // replies to other questions are passed over; after 100 cycles the answer is "E".
    for (int cycle = 0; cycle < QuestionCycles; ++cycle) {
        if (!SendScaleReport())
            continue;
        if (!ReceiveScaleReport()) {
            LocateScale();
            continue;
        }
        if (in(0) == 3 && in(1) == request && in(2) == 0) {
            // Request 2 reads bytes 3–5 big-endian as a number; request 3 takes byte 5 as a
            // capacity code, e.g. 30 gives "30kg".
            if (request == 2)
                return std::to_string((long(in(3)) << 16) | (long(in(4)) << 8) | in(5));
            return capacityText(in(5));
        }
    }
    return "E";
}

PvStatus OrbekUSBScale::Orbek_GetLCSerialNumber(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = loadCellQuestion(2); });
}

PvStatus OrbekUSBScale::Orbek_GetLCModelNumber(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = loadCellQuestion(3); });
}

PvStatus OrbekUSBScale::Orbek_SwitchLCKitDisplay(uint8_t* byteUnit, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) {
        if (!byteUnit)
            fail(PV_E_POINTER);
        writeCommand({7, 0x17, *byteUnit, 0, 0, 0});
        r = toPvBool(sendWithAttempts(CommandAttempts));
    });
}

PvStatus OrbekUSBScale::Orbek_CalibrateLCKit(uint8_t* byteCaliPoint, int32_t* lngCaliOffset, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) {
        if (!byteCaliPoint || !lngCaliOffset)
            fail(PV_E_POINTER);
        const int32_t offset = *lngCaliOffset;
        if (offset < 0 || offset > 0xFFFF)
            fail(PV_E_OVERFLOW); // the offset's high part does not fit a byte; nothing is written
        // The offset goes big-endian into the last two bytes: 300 is 0x012C, so 0x01 then 0x2C.
        writeCommand({7, 0x19, 0, *byteCaliPoint, uint8_t(offset >> 8), uint8_t(offset & 0xFF)});
        r = toPvBool(sendWithAttempts(CommandAttempts));
    });
}

// ---- Bluetooth adapter ----

bool OrbekUSBScale::requestWtBTScale(PvBool once) {
    // 0x11 asks for a single weight when once is PvTrue; any other value asks for continuous
    // weights with 0x01.
    writeCommand({7, 0, once == PvTrue ? uint8_t(0x11) : uint8_t(0x01), 0, 0, 0});
    return sendWithAttempts(CommandAttempts);
}

bool OrbekUSBScale::switchUnitBTScale(uint8_t unit) {
    // The unit code goes into byte 2 as given, with no range check.
    writeCommand({7, 0, unit, 0, 0, 0});
    return sendWithAttempts(CommandAttempts);
}

PvStatus OrbekUSBScale::Orbek_RequestWtBTScale(PvBool* blnOnce, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) {
        if (!blnOnce)
            fail(PV_E_POINTER);
        r = toPvBool(requestWtBTScale(*blnOnce));
    });
}

PvStatus OrbekUSBScale::Orbek_SwitchUnitBTScale(uint8_t byteWtUnit, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) { r = toPvBool(switchUnitBTScale(byteWtUnit)); });
}

PvStatus OrbekUSBScale::Orbek_TurnOffBTScale(PvVariant* result) {
    return guarded(result, PvVariant{}, [&](PvVariant&) {
        writeCommand({7, 0, 0x7F, 0, 0, 0});
        // The send result is discarded and the variant result is never filled in this body.
        sendWithAttempts(CommandAttempts);
    });
}

PvStatus OrbekUSBScale::Orbek_SetAutoOffBTScale(uint8_t byteMinutes, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) {
        // Eight bytes are written with the minutes in byte 7; zero minutes are sent as 5.
        writeCommand({7, 0, 0x7E, 0, 0, 0, 0, byteMinutes == 0 ? uint8_t(5) : byteMinutes});
        r = toPvBool(sendWithAttempts(CommandAttempts));
    });
}

PvStatus OrbekUSBScale::Orbek_ReadBatBTScale(int16_t* result) {
    return guarded(result, int16_t(0), [&](int16_t& r) {
        writeCommand({7, 0, 0x7D, 0, 0, 0, 0, 0});
        for (int pass = 0; pass < CommandAttempts; ++pass) {
            if (!SendScaleReport() || !ReceiveScaleReport())
                continue;
            // Only a reply with 0xFF at index 2 carries the battery value, in byte 7; after 5
            // missed passes the result keeps its zero default.
            if (in(2) == 0xFF) {
                r = in(7);
                return;
            }
        }
    });
}

} // namespace pimvelle
