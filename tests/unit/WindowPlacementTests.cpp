/*
 * Checks that topLeftWithinUsableArea moves a window's top-left corner just enough for the window
 * to fit the usable area, pinning it to the area's top or left edge when the window is taller or
 * wider than the area.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

TEST (WindowPlacement, TheTopLeftCornerAlwaysLiesWithinTheUsableArea)
{
    // A usable area below a 24-pixel panel on a 1366 x 768 screen.
    const juce::Rectangle<int> area { 0, 24, 1366, 744 };

    struct Case
    {
        const char* what;
        juce::Rectangle<int> window;
        juce::Point<int> expected;
    };

    // The area's bottom is 24 + 744 = 768 and its right edge is 1366. A 600-high window at y 400
    // moves up to 768 - 600 = 168, and a 908-wide window at x 700 moves left to 1366 - 908 = 458.
    const Case cases[] {
        { "fits where it is", { 100, 50, 908, 600 }, { 100, 50 } },
        { "title bar above the area", { 100, 0, 908, 600 }, { 100, 24 } },
        { "taller than the area, centred", { 229, -31, 908, 806 }, { 229, 24 } },
        { "taller than the area, below it", { 229, 300, 908, 806 }, { 229, 24 } },
        { "ends below the area", { 100, 400, 908, 600 }, { 100, 168 } },
        { "left of the area", { -50, 50, 908, 600 }, { 0, 50 } },
        { "ends right of the area", { 700, 50, 908, 600 }, { 458, 50 } },
        { "wider than the area", { -100, 50, 1500, 600 }, { 0, 50 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (topLeftWithinUsableArea (c.window, area), c.expected) << c.what;
}
