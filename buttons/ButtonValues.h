#pragma once
// The values of a button window's boxes and of the set channel's commands: twips and pixels,
// positions within what X can place, numbers written back into a box, the channel's switches,
// Booleans and colours as a command or the button file gives them.
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::buttonvalues {

constexpr int kTwips = 15; // twips per pixel

// Twips to whole pixels (rounded down).
int px(double twips);
// A position clamped to what X can place; a position that is no finite number is 0.
double clampPosition(double twips);
// A number written into a box: its shortest decimal text.
std::string decimalText(double value);
// "TRUE" exactly or "VRAI" in any case, as the switches of the channel read their argument.
bool channelTrue(const std::string& a);
// A Boolean as the runtime converts a text: "True"/"False" in any case, or a number (not 0).
std::optional<bool> booleanOf(const std::string& text);
// A colour number of a command or a file: a whole number within 32 bits, else nothing.
std::optional<uint32_t> colourValue(const std::string& text);

} // namespace corvane::buttonvalues
