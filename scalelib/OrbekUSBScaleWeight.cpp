// Weight reports and weight texts: DecodeWeight and the methods built on it.
#include "scalelib/OrbekUSBScale.h"

#include "scalelib/Guard.h"
#include "scalelib/WeightText.h"

namespace pimvelle {

namespace {

constexpr double GramsPerOunce = 28.34952;

// Overload limits and capacity classes by the product text's capacity (the text tests ignore
// case). Within the capacity chosen, a row applies only to its unit code and exponent.
struct CapacityRow {
    bool kg;
    const char* capacity;
    int unit;
    int exponent;
    long limit;
    uint8_t capacityClass;
};

constexpr CapacityRow CapacityRows[] = {
    {true, "15", 2, 0, 15200, 2},    {true, "15", 11, -1, 4870, 5},    {true, "5", 2, 0, 5200, 1},
    {true, "5", 2, -1, 51000, 1},    {true, "5", 11, -1, 1670, 4},     {true, "5", 11, -2, 16700, 4},
    {true, "10", 2, 0, 10200, 7},    {true, "10", 2, -1, 101000, 7},   {true, "30", 2, 0, 30300, 3},
    {true, "30", 11, -1, 11300, 6},  {false, "10", 2, 0, 5200, 1},     {false, "10", 11, -1, 1670, 4},
    {false, "10", 11, -2, 16700, 4}, {false, "20LB", 11, -1, 3300, 8}, {false, "20LB", 11, -2, 33000, 8},
    {false, "30", 2, 0, 15200, 2},   {false, "30", 11, -1, 4870, 5},   {false, "70", 2, 0, 30300, 3},
    {false, "70", 11, -1, 11300, 6},
};

std::string hexDigits(unsigned value, bool twoDigits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value);
    if (twoDigits && s.size() < 2)
        s.insert(s.begin(), '0');
    return s;
}

// The decimals a unit gets by default from the report's unit code and exponent (-1 keeps them).
int defaultDecimals(int u, int U, int X) {
    const int e = X == 0 ? 0 : X == -1 ? 1 : X == -2 ? 2 : -1;
    if (e < 0 || (U != 2 && U != 11))
        return -1;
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

} // namespace

bool OrbekUSBScale::InitQuessorUnit() {
    writeCommand({0x00, 0x06, 0x5A, 0x0B, 0x00, 0x00});
    if (strScaleName.find("Quessor") == std::string::npos)
        return false;
    return sendWithAttempts(100);
}

std::string OrbekUSBScale::DecodeWeight(uint8_t u, uint8_t d) {
    if (strScaleName.empty())
        getScaleName();
    const bool quessor = strScaleName.find("Quessor") != std::string::npos;
    if (quessor && !InitQuessorUnit())
        return "";
    if (!ReceiveScaleReport()) {
        if (LocateScale())
            return (byteCapacityClass == 3 || byteCapacityClass == 6) && ScaleAttrib.VersionNumber < 0x100 ? "U" : "E";
        return "";
    }
    // A Quessor unit's report can arrive one byte late.
    if (quessor && in(0) != 3) {
        for (size_t i = 0; i < 6; ++i)
            byteInputReport[i] = in(i + 1);
    }

    const uint8_t id = in(0);
    const uint8_t status = in(1);
    const bool bt = blnBTScale;
    if (!((bt && id == 3) || (id == 3 && (status == 4 || status == 5 || status == 7)))) {
        if (id == 3 && status == 0 && !bt)
            return "U";
        if (id == 3 && status == 6)
            return "OL";
        return bt ? "" : "E";
    }

    const bool negative = !bt && status == 5;
    if (bt) {
        if (in(2) == 0x52)
            byteInputReport[2] = 2;
        else if (in(2) == 0x5B)
            byteInputReport[2] = 11;
    }
    const int U = in(2);
    int X = static_cast<int8_t>(in(3));
    if (quessor && (U == 11 || U == 3))
        X = -2;

    const uint16_t vid = ScaleAttrib.VendorID;
    const uint16_t pid = ScaleAttrib.ProductID;
    if (u == 7 && isLoadCellKitId(vid, pid) && status == 7) {
        long count = in(3) + 256L * in(4) + 65536L * in(5);
        if (in(2) == 1)
            count = -count;
        return std::to_string(count);
    }

    std::string digits;
    long W = 0;
    if (bt) {
        if (status == 0)
            return strLastWeight;
        const uint32_t raw = (uint32_t(in(4)) << 24) | (uint32_t(in(5)) << 16) | (uint32_t(in(6)) << 8) | in(7);
        W = static_cast<int32_t>(raw);
        digits = std::to_string(W);
    }

    if (u == 0 && d == 0) {
        u = U == 11 ? 4 : U == 12 ? 3 : U == 3 ? 2 : 1;
        d = X == -2 ? 2 : X == -1 ? 1 : 0;
    }

    if (!bt) {
        digits = hexDigits(in(5), false) + hexDigits(in(4), true);
        const uint16_t raw = static_cast<uint16_t>(in(4) | (in(5) << 8));
        W = (U == 2 && X < 0) ? long(raw) : long(static_cast<int16_t>(raw));
    }
    if (W > 0 && negative)
        W = -W;

    long limit = 101000;
    {
        const bool kg = nameHas("kg");
        static const char* const kgCapacities[] = {"15", "5", "10", "30"};
        static const char* const otherCapacities[] = {"10", "20LB", "30", "70"};
        const char* const* capacities = kg ? kgCapacities : otherCapacities;
        for (int i = 0; i < 4; ++i) {
            if (!nameHas(capacities[i]))
                continue;
            for (const CapacityRow& row : CapacityRows)
                if (row.kg == kg && std::string(row.capacity) == capacities[i] && row.unit == U && row.exponent == X) {
                    limit = row.limit;
                    byteCapacityClass = row.capacityClass;
                    break;
                }
            break; // only the first capacity text the product names is tried
        }
    }
    switch (pid) {
    case 0x207:
    case 0x231:
    case 0x232:
    case 0x233:
    case 0x401:
        byteCapacityClass = 7;
        limit = 51000;
        break;
    case 0x212:
        byteCapacityClass = 4;
        limit = 5100;
        break;
    case 0x208:
    case 0x402:
    case 0x211:
        byteCapacityClass = pid == 0x211 ? 9 : 7;
        limit = 101000;
        X = -1;
        if (U == 2) { // tenths of a gram in 24 bits
            W = (long(in(3)) << 16) | (long(in(4)) << 8) | in(5);
            digits = hexDigits(in(3), false) + hexDigits(in(4), true) + hexDigits(in(5), true);
            if (W > 0 && negative)
                W = -W;
        }
        break;
    default:
        break;
    }
    if (bt)
        limit = U == 2 ? 5010 : 1760;

    if (W > limit)
        return "OL";

    double weight = double(W);
    if (X == -1)
        weight *= 0.1;
    else if (X == -2)
        weight *= 0.01;

    const bool kit320 = vid == OrbekVendorId && pid == 0x320;
    double grams = 0;
    double ounces = 0;
    if (U == 11) {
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
        if (decimals <= 2)
            decimals = 3;
    } else if (const int byDefault = defaultDecimals(u, U, X); byDefault >= 0) {
        if ((u == 2 && decimals <= 3) || decimals == 0)
            decimals = byDefault;
    }

    std::string text;
    switch (u) {
    case 1:
        text = weightNumberText(grams, decimals, decimals == 0);
        break;
    case 2:
        text = weightNumberText(grams / 1000, decimals, false);
        break;
    case 3:
        text = weightNumberText(ounces / 16, decimals, false);
        break;
    case 4:
        text = weightNumberText(ounces, decimals, decimals == 0);
        break;
    case 5:
        text = poundsAndOuncesText(ounces, decimals);
        break;
    default:
        text = digits;
        break;
    }
    strLastWeight = text;
    return text;
}

PvStatus OrbekUSBScale::Orbek_GetScaleWeight(uint8_t byteWeightUnit, std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = DecodeWeight(byteWeightUnit, 0); });
}

PvStatus OrbekUSBScale::Orbek_GetScaleWeightDecimal(uint8_t byteWeightUnit, uint8_t numDecPlaces, std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = DecodeWeight(byteWeightUnit, numDecPlaces); });
}

PvStatus OrbekUSBScale::FormatHexByte(std::string* strByte, std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) {
        if (!strByte)
            fail(PV_E_POINTER);
        r = formatHexByte(*strByte);
    });
}

std::string OrbekUSBScale::formatHexByte(const std::string& text) {
    const int16_t value = parseInteger16(text);
    return hexDigits(static_cast<uint16_t>(value), true);
}

} // namespace pimvelle
