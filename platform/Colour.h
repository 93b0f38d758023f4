#pragma once
// Colours as the runtime stores them: &H00BBGGRR (blue in the high byte).
#include <QColor>
#include <cstdint>

namespace corvane {

inline QColor qColorFromBgr(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}
inline uint32_t bgrFromQColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

// Colours the program names.
namespace Colours {
constexpr uint32_t SystemWindow = 0x80000005; // the system window colour
constexpr uint32_t SystemButtonFace = 0x8000000F;
constexpr uint32_t MainWindowBack = 0x00D2D2D2; // &H00D2D2D2: the grey the main window paints
constexpr uint32_t SystemWindowText = 0x80000008;
constexpr uint32_t UnlockedGreen = 0x80FF80; // &H80FF80: the password box while unlocked
constexpr uint32_t FaultRed = 0x008080FF;    // &H008080FF: the hidden shape ROUGE
} // namespace Colours

// A system colour (&H800000nn) as the palette gives it; plain colours as they are.
QColor resolveColour(uint32_t bgr);

} // namespace corvane
