#pragma once
// What a window may fill: the union of the monitors, and the bound of X's 16-bit window
// coordinates. Sizes read from files or typed in are refused beyond these, so a stray number
// never makes a window whose backing store takes gigabytes.
#include <QSize>

namespace corvane {

// X places and sizes windows in signed 16-bit pixels.
inline constexpr int kMaxWindowPixels = 32767;
inline constexpr double kMaxWindowTwips = 32767.0 * 15;

// The bounding box of every monitor, in twips (15 to a pixel), never beyond kMaxWindowTwips;
// without a screen (no window system), the 16-bit bound.
QSize screenUnionTwips();

// Whether a size in twips fits on the screen along one axis (finite, at most that side).
bool fitsScreenWidth(double twips);
bool fitsScreenHeight(double twips);

} // namespace corvane
