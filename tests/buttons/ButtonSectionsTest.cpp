// The sections of an action text: which text a press, a release and successive clicks run.
#include "buttons/ButtonSections.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct SectionCase {
    const char* text;
    const char* press; // nullptr: nothing runs
    const char* release;
};

TEST(ButtonSections, PressAndReleaseSectionsRunOnlyBetweenTwoMarkers) {
    // One row a line, each with what it shows.
    // clang-format off
    const SectionCase cases[] = {
        {"{*P}A{*P}{*R}B{*R}", "A", "B"},
        {"x{*P}A{*P}y", "A", nullptr},
        {"{*P}A", nullptr, nullptr},
        {"{*R}B", nullptr, nullptr},
        {"{*P}{*P}", "", nullptr},        // two adjacent markers: an empty text, still a press
        {"{*p}A{*p}", nullptr, nullptr},  // exact case only
        {"{*P}A{*P}B{*P}", "A", nullptr}, // the first pair
    };
    // clang-format on
    for (const SectionCase& c : cases) {
        const auto press = pairedSection(c.text, kPressMarker);
        const auto release = pairedSection(c.text, kReleaseMarker);
        EXPECT_EQ(press.has_value(), c.press != nullptr) << c.text;
        EXPECT_EQ(release.has_value(), c.release != nullptr) << c.text;
        if (press && c.press) {
            EXPECT_EQ(*press, c.press) << c.text;
        }
        if (release && c.release) {
            EXPECT_EQ(*release, c.release) << c.text;
        }
    }
}

// Successive clicks from AFF_EVENT_NUMBER 1: what each click runs ("-" for nothing).
struct ClickCase {
    const char* text;
    std::vector<std::string> runs;
};

TEST(ButtonSections, ClicksRunTheWholeTextOrAlternateBetweenTheEventSections) {
    const ClickCase cases[] = {
        {"Hello", {"Hello", "Hello", "Hello"}},
        {"{EV1}A{EV1}{EV2}B{EV2}", {"A", "B", "A", "B"}},
        {"{EV1}A{EV1}", {"A", "-", "A"}},
        {"{EV1}A", {"-", "-", "-"}}, // no partner: nothing, but the number alternates
        {"x{EV2}B{EV2}", {"-", "B", "-", "B"}},
        {"{*P}A{*P}{EV1}B{EV1}", {"-", "-"}}, // press sections: the click runs nothing
        {"{*R}", {"-"}},
    };
    for (const ClickCase& c : cases) {
        double number = 1;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            const ClickAction a = clickAction(c.text, number);
            EXPECT_EQ(a.run.value_or("-"), c.runs[i]) << c.text << " click " << i;
            if (!a.nextEventNumber.empty())
                number = a.nextEventNumber == "2" ? 2 : 1;
        }
    }
}

} // namespace
