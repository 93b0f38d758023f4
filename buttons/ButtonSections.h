#pragma once
// The sections of a button's action text: "{*P}" ... "{*P}" runs when the left button goes
// down, "{*R}" ... "{*R}" when it comes up, and "{EV1}" ... "{EV1}" / "{EV2}" ... "{EV2}"
// alternate from click to click. Markers are found with an exact-case search.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kPressMarker = "{*P}";
inline constexpr std::string_view kReleaseMarker = "{*R}";
inline constexpr std::string_view kEvent1Marker = "{EV1}";
inline constexpr std::string_view kEvent2Marker = "{EV2}";

// The text strictly between the first marker and the next one; nothing without a pair.
std::optional<std::string> pairedSection(std::string_view text, std::string_view marker);

// What a run-mode click does with the action text, given the value of AFF_EVENT_NUMBER: the
// text to run (nothing when no section runs), and the event number to store afterwards
// (empty when it does not change).
struct ClickAction {
    std::optional<std::string> run;
    std::string nextEventNumber;
};
ClickAction clickAction(std::string_view text, double eventNumber);

} // namespace corvane
