// Weight reports and weight texts: DecodeWeight and the methods built on it.
#include "scalelib/OrbekUSBScale.h"

#include "scalelib/Guard.h"
#include "scalelib/WeightText.h"

#include <optional>

namespace pimvelle {

namespace {

// Used both ways: grams from ounces for unit code 11, and ounces from grams for other codes.
constexpr double GramsPerOunce = 28.34952;

// Overload limits and capacity classes by the product text's capacity (the text tests ignore
// case). Within the capacity chosen, a row applies only to its unit code and exponent.
struct CapacityRow {
    // Picks the table half: true rows are tried when the name contains "kg", false rows otherwise.
    bool kg;
    const char* capacity;
    int unit;
    int exponent;
    // Largest raw report value before the weight reads as "OL"; it is compared before the exponent
    // is applied.
    long limit;
    // Stored in byteCapacityClass; classes 3 and 6 make a failed read answer "U" on versions below
    // 0x100.
    uint8_t capacityClass;
};

// Example: a "15kg" name with unit code 2 and exponent 0 gets limit 15200 and class 2.
constexpr CapacityRow CapacityRows[] = {
    {true, "15", 2, 0, 15200, 2},    {true, "15", 11, -1, 4870, 5},    {true, "5", 2, 0, 5200, 1},
    {true, "5", 2, -1, 51000, 1},    {true, "5", 11, -1, 1670, 4},     {true, "5", 11, -2, 16700, 4},
    {true, "10", 2, 0, 10200, 7},    {true, "10", 2, -1, 101000, 7},   {true, "30", 2, 0, 30300, 3},
    {true, "30", 11, -1, 11300, 6},  {false, "10", 2, 0, 5200, 1},     {false, "10", 11, -1, 1670, 4},
    {false, "10", 11, -2, 16700, 4}, {false, "20LB", 11, -1, 3300, 8}, {false, "20LB", 11, -2, 33000, 8},
    {false, "30", 2, 0, 15200, 2},   {false, "30", 11, -1, 4870, 5},   {false, "70", 2, 0, 30300, 3},
    {false, "70", 11, -1, 11300, 6},
};

// Products whose capacity class and overload limit are their own, whatever their name says;
// those that report tenths of a gram weigh with one decimal.
struct ProductCapacity {
    uint16_t productId;
    uint8_t capacityClass;
    long limit;
    // When set, the exponent is forced to -1 and a unit-2 value is reread from bytes 3–5.
    bool tenthsOfGram;
};

constexpr ProductCapacity ProductCapacities[] = {
    {0x207, 7, 51000, false}, {0x231, 7, 51000, false}, {0x232, 7, 51000, false},
    {0x233, 7, 51000, false}, {0x401, 7, 51000, false}, {0x212, 4, 5100, false},
    {0x208, 7, 101000, true}, {0x402, 7, 101000, true}, {0x211, 9, 101000, true},
};

std::string hexDigits(unsigned value, bool twoDigits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        // Digits are uppercase, most significant first; zero gives "0".
        s.insert(s.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value);
    // twoDigits pads a single digit, so 10 gives "0A".
    if (twoDigits && s.size() < 2)
        s.insert(s.begin(), '0');
    return s;
}

// The decimals a unit gets by default from the report's unit code and exponent (-1 keeps them).
int defaultDecimals(int u, int U, int X) {
    const int e = X == 0 ? 0 : X == -1 ? 1 : X == -2 ? 2 : -1;
    // Only exponents 0, -1 and -2 have a column; any other exponent or unit code besides 2 and 11
    // leaves the caller's decimals.
    if (e < 0 || (U != 2 && U != 11))
        return -1;
    // Rows are unit codes 2 and 11, columns exponents 0, -1 and -2; e.g. kilograms from code 2
    // with exponent -1 get 4 decimals.
    static const int grams[2][3] = {{0, 1, 2}, {0, 0, 1}};
    static const int kilograms[2][3] = {{3, 4, 5}, {3, 4, 5}};
    static const int ounces[2][3] = {{1, 2, 3}, {0, 1, 2}};
    const int row = U == 2 ? 0 : 1;
    switch (u) {
    case 1:
        return grams[row][e];
    case 2:
        return kilograms[row][e];
    case 4:
    case 5:
        return ounces[row][e];
    default:
        return -1;
    }
}

// The weight in the unit asked: 1 grams, 2 kilograms, 3 pounds, 4 ounces, 5 pounds and ounces;
// any other unit writes the report's raw digits.
std::string unitText(int u, double grams, double ounces, int decimals, const std::string& digits) {
    switch (u) {
    case 1:
        return weightNumberText(grams, decimals, decimals == 0);
    case 2:
        return weightNumberText(grams / 1000, decimals, false);
    case 3:
        // Pounds come from the ounce value at 16 per pound, not from grams.
        return weightNumberText(ounces / 16, decimals, false);
    case 4:
        return weightNumberText(ounces, decimals, decimals == 0);
    case 5:
        return poundsAndOuncesText(ounces, decimals);
    default:
        return digits;
    }
}

} // namespace

bool OrbekUSBScale::InitQuessorUnit() {
    // The command is written first; a name without "Quessor" returns false unsent, which makes
    // receiveWeightReport answer "".
    writeCommand({0x00, 0x06, 0x5A, 0x0B, 0x00, 0x00});
    if (strScaleName.find("Quessor") == std::string::npos)
        return false;
    return sendWithAttempts(100);
}

// One weight report as read: its status, unit code (U) and exponent (X), the value (W) and the
// digits a raw unit writes.
struct OrbekUSBScale::WeightReading {
    uint8_t status = 0;
    int unit = 0;
    int exponent = 0;
    bool negative = false;
    long value = 0;
    std::string digits;
};

std::optional<std::string> OrbekUSBScale::receiveWeightReport(bool quessor) {
    if (quessor && !InitQuessorUnit())
        return "";
    if (!ReceiveScaleReport()) {
        if (LocateScale())
            return (byteCapacityClass == 3 || byteCapacityClass == 6) && ScaleAttrib.VersionNumber < 0x100 ? "U" : "E";
        return "";
    }
    // A Quessor unit's report can arrive one byte late.
    if (quessor && in(0) != 3) {
        // Only indices 0–5 shift left by one; the bytes after them stay as read.
        for (size_t i = 0; i < 6; ++i)
            byteInputReport[i] = in(i + 1);
    }
    const uint8_t id = in(0);
    const uint8_t status = in(1);
    const bool bt = blnBTScale;
    // Accepted are any id-3 adapter report, or a USB id-3 report with status 4, 5 or 7; otherwise
    // USB status 0 gives "U", status 6 gives "OL", and anything else "E", or "" from the adapter.
    if (!((bt && id == 3) || (id == 3 && (status == 4 || status == 5 || status == 7)))) {
        if (id == 3 && status == 0 && !bt)
            return "U";
        if (id == 3 && status == 6)
            return "OL";
        return bt ? "" : "E";
    }
    return std::nullopt;
}

OrbekUSBScale::WeightReading OrbekUSBScale::readingOfReport(bool quessor) {
    WeightReading r;
    r.status = in(1);
    // Status 5 marks a negative USB weight; the adapter carries its sign in its signed 32-bit
    // value instead.
    r.negative = !blnBTScale && r.status == 5;
    if (blnBTScale) {
        // The adapter's unit bytes are rewritten in the input report itself to codes 2 and 11, so
        // later reads of byte 2 see the USB codes.
        if (in(2) == 0x52)
            byteInputReport[2] = 2;
        else if (in(2) == 0x5B)
            byteInputReport[2] = 11;
    }
    r.unit = in(2);
    // The exponent byte is signed: 0xFF reads as -1 and 0xFE as -2.
    r.exponent = static_cast<int8_t>(in(3));
    // Quessor units with code 11 or 3 always use two decimals, whatever the report says.
    if (quessor && (r.unit == 11 || r.unit == 3))
        r.exponent = -2;
    return r;
}

void OrbekUSBScale::readBluetoothValue(WeightReading& r) {
    // Big-endian 32 bits in bytes 4–7 read as signed: 0xFF, 0xFF, 0xFF, 0xF6 gives -10.
    const uint32_t raw = (uint32_t(in(4)) << 24) | (uint32_t(in(5)) << 16) | (uint32_t(in(6)) << 8) | in(7);
    r.value = static_cast<int32_t>(raw);
    r.digits = std::to_string(r.value);
}

void OrbekUSBScale::readUsbValue(WeightReading& r) {
    // Bytes 4 = 0x2C and 5 = 0x01 give the digits "12C".
    r.digits = hexDigits(in(5), false) + hexDigits(in(4), true);
    const uint16_t raw = static_cast<uint16_t>(in(4) | (in(5) << 8));
    // Code 2 with a negative exponent is unsigned, so 0xFFFF stays 65535; other readings are
    // signed, making it -1.
    r.value = (r.unit == 2 && r.exponent < 0) ? long(raw) : long(static_cast<int16_t>(raw));
}

long OrbekUSBScale::capacityLimit(WeightReading& r) {
    // 101000 stays the limit when neither the name nor the product id matches a row.
    long limit = 101000;
    const bool kg = nameHas("kg");
    static const char* const kgCapacities[] = {"15", "5", "10", "30"};
    static const char* const otherCapacities[] = {"10", "20LB", "30", "70"};
    const char* const* capacities = kg ? kgCapacities : otherCapacities;
    // Capacity texts are tried in list order and the first one in the name ends the search, so a
    // "15kg" name uses "15" even though it also contains "5".
    for (int i = 0; i < 4; ++i) {
        if (!nameHas(capacities[i]))
            continue;
        for (const CapacityRow& row : CapacityRows)
            if (row.kg == kg && std::string(row.capacity) == capacities[i] && row.unit == r.unit &&
                row.exponent == r.exponent) {
                limit = row.limit;
                byteCapacityClass = row.capacityClass;
                break;
            }
        break; // only the first capacity text the product names is tried
    }
    const uint16_t pid = ScaleAttrib.ProductID;
    // A listed product id overrides whatever class and limit the name gave.
    for (const ProductCapacity& product : ProductCapacities) {
        if (product.productId != pid)
            continue;
        byteCapacityClass = product.capacityClass;
        limit = product.limit;
        if (product.tenthsOfGram) {
            r.exponent = -1;
            if (r.unit == 2) { // tenths of a gram in 24 bits
                // Tenths of a gram, big-endian: 0x00, 0x27, 0x10 gives 10000, shown as 1000.0
                // grams.
                r.value = (long(in(3)) << 16) | (long(in(4)) << 8) | in(5);
                r.digits = hexDigits(in(3), false) + hexDigits(in(4), true) + hexDigits(in(5), true);
                // The sign is applied again because the value was replaced after DecodeWeight
                // negated it.
                if (r.value > 0 && r.negative)
                    r.value = -r.value;
            }
        }
        break;
    }
    if (blnBTScale)
        limit = r.unit == 2 ? 5010 : 1760;
    return limit;
}

std::string OrbekUSBScale::weightText(const WeightReading& r, uint8_t u, uint8_t d) const {
    double weight = double(r.value);
    // Any exponent other than -1 or -2 leaves the value unscaled.
    if (r.exponent == -1)
        weight *= 0.1;
    else if (r.exponent == -2)
        weight *= 0.01;
    // Product 0x320 scales its values by 10 for ounces and by 100 otherwise, e.g. a code-2 value
    // of 12.3 becomes 1230 grams.
    const bool kit320 = ScaleAttrib.VendorID == OrbekVendorId && ScaleAttrib.ProductID == 0x320;
    double grams = 0;
    double ounces = 0;
    if (r.unit == 11) {
        grams = weight * GramsPerOunce;
        ounces = kit320 ? weight * 10 : weight;
    } else {
        if (kit320)
            weight *= 100;
        grams = weight;
        ounces = grams / GramsPerOunce;
    }
    int decimals = d;
    if (u == 3) {
        // Pounds always get at least three decimals.
        if (decimals <= 2)
            decimals = 3;
    } else if (const int byDefault = defaultDecimals(u, r.unit, r.exponent); byDefault >= 0) {
        // The default replaces d when d is 0, or for kilograms when d is 3 or less: u 2, d 2, code
        // 2, exponent 0 gives 3.
        if ((u == 2 && decimals <= 3) || decimals == 0)
            decimals = byDefault;
    }
    return unitText(u, grams, ounces, decimals, r.digits);
}

std::string OrbekUSBScale::DecodeWeight(uint8_t u, uint8_t d) {
    // The name is loaded on first use because the Quessor test needs it.
    if (strScaleName.empty())
        getScaleName();
    const bool quessor = strScaleName.find("Quessor") != std::string::npos;
    if (const std::optional<std::string> refused = receiveWeightReport(quessor))
        return *refused;
    WeightReading r = readingOfReport(quessor);
    // For unit 7 the kit answers a raw 24-bit little-endian count from bytes 3–5, negated when
    // byte 2 is 1: 0x10, 0x27, 0x00 gives 10000.
    if (u == 7 && isLoadCellKitId(ScaleAttrib.VendorID, ScaleAttrib.ProductID) && r.status == 7) {
        long count = in(3) + 256L * in(4) + 65536L * in(5);
        if (in(2) == 1)
            count = -count;
        return std::to_string(count);
    }
    if (blnBTScale) {
        // Adapter status 0 repeats the last text returned, which is "" before any weight has been
        // decoded.
        if (r.status == 0)
            return strLastWeight;
        readBluetoothValue(r);
    }
    if (u == 0 && d == 0) {
        // Code 11 gives ounces (4), 12 pounds (3), 3 kilograms (2) and anything else grams;
        // exponent -2 gives 2 decimals and -1 gives 1.
        u = r.unit == 11 ? 4 : r.unit == 12 ? 3 : r.unit == 3 ? 2 : 1;
        d = r.exponent == -2 ? 2 : r.exponent == -1 ? 1 : 0;
    }
    if (!blnBTScale)
        readUsbValue(r);
    if (r.value > 0 && r.negative)
        r.value = -r.value;
    const long limit = capacityLimit(r); // may read the value again (tenths of a gram)
    // The raw integer is compared before scaling: with a limit of 15200, a value of 15201 answers
    // "OL" whatever the exponent.
    if (r.value > limit)
        return "OL";
    // Kept so that an adapter report with status 0 can answer it again.
    strLastWeight = weightText(r, u, d);
    return strLastWeight;
}

PvStatus OrbekUSBScale::Orbek_GetScaleWeight(uint8_t byteWeightUnit, std::string* result) {
    // Zero decimals are passed, so unit 0 lets the report pick both the unit and the decimals.
    return guarded(result, std::string(), [&](std::string& r) { r = DecodeWeight(byteWeightUnit, 0); });
}

PvStatus OrbekUSBScale::Orbek_GetScaleWeightDecimal(uint8_t byteWeightUnit, uint8_t numDecPlaces, std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = DecodeWeight(byteWeightUnit, numDecPlaces); });
}

PvStatus OrbekUSBScale::FormatHexByte(std::string* strByte, std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) {
        // A null strByte fails with PV_E_POINTER.
        if (!strByte)
            fail(PV_E_POINTER);
        r = formatHexByte(*strByte);
    });
}

std::string OrbekUSBScale::formatHexByte(const std::string& text) {
    // The 16-bit bit pattern is printed in hex: -1 gives "FFFF" and 10 gives "0A".
    const int16_t value = parseInteger16(text);
    return hexDigits(static_cast<uint16_t>(value), true);
}

} // namespace pimvelle
