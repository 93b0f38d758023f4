#include "pipeline/ScaleFrameDecoder.h"

#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"

#include <array>

namespace corvane {

namespace {
// In row k the code of digit d is d XOR k XOR 22.
const std::array<std::string, 256>& table() {
    static const std::array<std::string, 256> rows = [] {
        std::array<std::string, 256> t;
        for (int k = 0; k < 256; ++k)
            for (int d = 0; d < 10; ++d)
                t[k] += std::to_string(d ^ k ^ 22) + ",";
        return t;
    }();
    return rows;
}
} // namespace

const std::string& ultshipRow(int key) {
    return table()[static_cast<size_t>(key & 255)];
}

std::string ULTSHIP_DIGIT(unsigned char code, std::string_view row) {
    std::string digit;
    for (int n = 1; n <= 10; ++n)
        if (readNumber(STR_FIELD(row, ",", n)) == code)
            digit = std::string(1, static_cast<char>('0' + n - 1));
    return digit;
}

std::string ULTSHIP_DECODE(std::string_view frame) {
    int key = 0;
    std::string result;
    for (size_t p = 1; p <= frame.size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(frame[p - 1]);
        switch (p) {
        case 2:
            key = c;
            break;
        case 6:
        case 7:
        case 9:
        case 10:
        case 11:
            result += ULTSHIP_DIGIT(c, ultshipRow(key));
            break;
        case 8:
            result += '.';
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace corvane
