#include "buttons/ButtonSections.h"

namespace corvane {

std::optional<std::string> pairedSection(std::string_view text, std::string_view marker) {
    const size_t p = text.find(marker);
    if (p == std::string_view::npos)
        return std::nullopt;
    const size_t q = text.find(marker, p + 1);
    if (q == std::string_view::npos)
        return std::nullopt;
    const size_t from = p + marker.size();
    if (q < from) // markers overlapping each other hold no section
        return std::nullopt;
    std::string section;
    section.append(text.data() + from, q - from);
    return section;
}

ClickAction clickAction(std::string_view text, double eventNumber) {
    ClickAction a;
    // Texts with press or release sections run on the press and the release, not on the click.
    if (text.find(kReleaseMarker) != std::string_view::npos || text.find(kPressMarker) != std::string_view::npos)
        return a;
    const bool ev1 = text.find(kEvent1Marker) != std::string_view::npos;
    const bool ev2 = text.find(kEvent2Marker) != std::string_view::npos;
    if (!ev1 && !ev2) {
        a.run.emplace().append(text.data(), text.size());
        return a;
    }
    if (eventNumber == 1 && ev1)
        a.run = pairedSection(text, kEvent1Marker);
    else if (eventNumber == 2 && ev2)
        a.run = pairedSection(text, kEvent2Marker);
    a.nextEventNumber.assign(1, eventNumber == 2 ? '1' : '2');
    return a;
}

} // namespace corvane
