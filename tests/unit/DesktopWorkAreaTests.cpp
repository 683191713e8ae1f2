/*
 * Table-driven check of DesktopWorkArea::usableArea(display, workArea). Every row expects the
 * intersection of the work area with the display. When there is no work area, or the intersection
 * is empty, the row expects the whole display.
 */
#include "platform/DesktopWorkArea.h"

#include <gtest/gtest.h>

TEST (DesktopWorkArea, EachDisplayUsesItsOwnPartOfTheWorkAreaAndAnUntrustworthyOneIsLeftOut)
{
    // One row: a label, the display's bounds, the published work area if any, and the expected
    // result.
    struct Case
    {
        const char* what;
        juce::Rectangle<int> display;
        std::optional<juce::Rectangle<int>> workArea;
        juce::Rectangle<int> usable;
    };

    // Two displays side by side: 1920×1080 at x 0, and 1280×1024 starting at x 1920.
    const juce::Rectangle<int> fullHd { 0, 0, 1920, 1080 };
    const juce::Rectangle<int> rightOfIt { 1920, 0, 1280, 1024 };
    // Worked rows: (0,40,3200,1040) ∩ (1920,0,1280,1024) = (1920,40,1280,984). A work area of only
    // the first display meets the second nowhere, so the second display is returned whole.
    // (-10,-10,4000,3000) ∩ fullHd is fullHd itself. A display 1050 high clipped by
    // (0,40,1920,1040) gives height 1010.
    const Case table[] = {
        { "no work area published", fullHd, std::nullopt, fullHd },
        { "a 40-pixel panel at the top", fullHd, juce::Rectangle<int> (0, 40, 1920, 1040), { 0, 40, 1920, 1040 } },
        { "a 40-pixel panel at the bottom", fullHd, juce::Rectangle<int> (0, 0, 1920, 1040), { 0, 0, 1920, 1040 } },
        { "the window manager's 30-pixel top margin", { 0, 0, 1024, 768 }, juce::Rectangle<int> (0, 30, 1024, 738), { 0, 30, 1024, 738 } },
        { "panels on two edges", fullHd, juce::Rectangle<int> (48, 24, 1872, 1016), { 48, 24, 1872, 1016 } },
        { "two displays: the left one's part", fullHd, juce::Rectangle<int> (0, 40, 3200, 1040), { 0, 40, 1920, 1040 } },
        { "two displays: the right one's part", rightOfIt, juce::Rectangle<int> (0, 40, 3200, 1040), { 1920, 40, 1280, 984 } },
        { "a work area of the first display only leaves the second whole", rightOfIt, juce::Rectangle<int> (0, 40, 1920, 1040), rightOfIt },
        { "an empty work area", fullHd, juce::Rectangle<int>(), fullHd },
        { "a work area larger than the display", fullHd, juce::Rectangle<int> (-10, -10, 4000, 3000), fullHd },
        { "a display that already leaves a dock out", { 0, 0, 1920, 1050 }, juce::Rectangle<int> (0, 40, 1920, 1040), { 0, 40, 1920, 1010 } },
    };

    // The row's label is printed with any failure.
    for (const auto& c : table)
        EXPECT_EQ (DesktopWorkArea::usableArea (c.display, c.workArea), c.usable) << c.what;
}
