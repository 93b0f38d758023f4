// A window the program places stays whole on a 1280 x 1024 screen.
#include "platform/qt/ScreenFit.h"

#include <gtest/gtest.h>
#include <optional>

using namespace corvane;

TEST(ScreenFit, AFrameIsMovedBackWholeOntoTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    struct Case {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"fits", QRect(100, 100, 400, 300), QPoint(100, 100)},
        {"past the bottom (help below the main window)", QRect(10, 700, 600, 500), QPoint(10, 524)},
        {"past the right", QRect(1000, 50, 400, 300), QPoint(880, 50)},
        {"above and left of the screen", QRect(-30, -20, 400, 300), QPoint(0, 0)},
        {"taller than the screen keeps its top on it", QRect(50, 200, 400, 1200), QPoint(50, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedPosition(c.frame, screen), c.expected) << c.name;
}

// The help window goes whole on the screen and clear of the always-on-top main window: below it
// where there is room, else above it, else beside it.
TEST(ScreenFit, AWindowIsPlacedClearOfTheMainWindowAndWholeOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize help(770, 480);
    struct Case {
        const char* name;
        QRect main;
        std::optional<QPoint> expected;
    } cases[] = {
        {"room below", QRect(250, 100, 780, 110), QPoint(250, 210)},
        {"low main window: above", QRect(250, 700, 780, 110), QPoint(250, 220)},
        {"near the right edge: slid left", QRect(700, 100, 780, 110), QPoint(510, 210)},
        {"tall main window: beside it", QRect(0, 0, 500, 1000), QPoint(500, 0)},
        {"main window in the middle: no room", QRect(250, 461, 780, 101), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clearPosition(help, c.main, screen), c.expected) << c.name;
}

// Where the help window has no room clear of the main window, the main window moves up just
// enough for the help window to fit below it.
TEST(ScreenFit, AWindowMovesUpToMakeRoomBelowIt) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize help(780, 472);
    struct Case {
        const char* name;
        QRect main;
        std::optional<QPoint> expected;
    } cases[] = {
        {"in the middle: up by the shortfall", QRect(250, 461, 780, 101), QPoint(250, 451)},
        {"room already: stays", QRect(250, 100, 780, 101), QPoint(250, 100)},
        {"too tall together", QRect(250, 100, 780, 600), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roomBelow(c.main, help, screen), c.expected) << c.name;
}

// A window the program opens stays where it is when that is clear of the windows it must not
// cover (the main window, the window it was opened from), else goes beside one of them, whole
// on the screen; with no such room, nothing.
TEST(ScreenFit, AnOpeningWindowGoesClearOfTheMainWindowAndOfTheWindowItWasOpenedFrom) {
    const QRect screen(0, 0, 1024, 768);
    const QSize editor(660, 150);
    const QRect main(0, 0, 780, 570);
    const QRect keyboard(0, 580, 300, 180);
    struct Case {
        const char* name;
        std::vector<QRect> avoid;
        QPoint preferred;
        std::optional<QPoint> expected;
    } cases[] = {
        {"its own place is clear: kept", {main}, QPoint(300, 600), QPoint(300, 600)},
        {"over the main window: below it", {main}, QPoint(100, 100), QPoint(0, 570)},
        {"below the main window lies the keyboard: right of the keyboard",
         {main, keyboard},
         QPoint(100, 100),
         QPoint(300, 580)},
        {"no room clear of both", {main, QRect(0, 571, 1024, 197)}, QPoint(0, 0), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openingPlace(editor, c.avoid, screen, c.preferred), c.expected) << c.name;
}

// A window that has to lie over the main window (a small screen) keeps clear of its top band and
// goes where it covers none of its buttons when there is such a place, else the fewest; then as
// little of the main window, then as near where it was, as may be.
TEST(ScreenFit, AWindowOverTheMainWindowCoversFewestOfItsButtons) {
    const QRect band(0, 0, 800, 100);
    const std::vector<QRect> columns = {QRect(10, 150, 100, 60),  QRect(10, 300, 100, 60),  QRect(10, 450, 100, 60),
                                        QRect(690, 150, 100, 60), QRect(690, 300, 100, 60), QRect(690, 450, 100, 60)};
    struct Case {
        const char* name;
        QRect screen;
        QSize frame;
        std::vector<QRect> keep, spare, cover;
        QPoint preferred;
        std::optional<QPoint> expected;
    } cases[] = {
        {"room between the columns and below the band: no button covered, least of the main window",
         QRect(0, 0, 1000, 800),
         QSize(500, 400),
         {band},
         {QRect(10, 200, 100, 60), QRect(690, 200, 100, 60)},
         {QRect(0, 0, 800, 600)},
         QPoint(0, 0),
         QPoint(500, 400)},
        {"every place covers a column: right below its first button, nearest where it was",
         QRect(0, 0, 800, 600),
         QSize(671, 371),
         {band},
         columns,
         {QRect(0, 0, 800, 600)},
         QPoint(0, 0),
         QPoint(0, 210)},
        {"no button covered where it is, but less of the main window below it",
         QRect(0, 0, 1000, 800),
         QSize(300, 200),
         {band},
         columns,
         {QRect(0, 0, 800, 600)},
         QPoint(200, 150),
         QPoint(200, 600)},
        {"no main window: its own place kept",
         QRect(0, 0, 1000, 800),
         QSize(300, 200),
         {band},
         columns,
         {},
         QPoint(200, 150),
         QPoint(200, 150)},
        {"no room below the band",
         QRect(0, 0, 800, 600),
         QSize(671, 371),
         {QRect(0, 0, 800, 300)},
         columns,
         {},
         QPoint(0, 0),
         std::nullopt},
        {"larger than the screen", QRect(0, 0, 800, 600), QSize(900, 300), {}, {}, {}, QPoint(0, 0), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leastCoveringPlace(c.frame, c.keep, c.spare, c.cover, c.screen, c.preferred), c.expected) << c.name;
}
