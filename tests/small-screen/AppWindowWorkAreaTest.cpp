// The application's own window on a desktop whose work area is smaller than
// the screen: a panel at the top or the bottom reserves a strip of it, or the
// window manager keeps a margin. The window opens with its title bar in the
// work area, and the tuner tray grows it only within that area.

#include "AppWindowOnAScreen.h"

using namespace AppWindowTesting;

namespace
{
struct AppWindowBelowATopPanel : AppWindowOnAScreen
{
    AppWindowBelowATopPanel() : AppWindowOnAScreen ({ 0, 0, 1920, 1080 }, { 0, 40, 1920, 1040 }, PanelOnTheScreen { "top", 40 }) {}
};

struct AppWindowAboveABottomPanel : AppWindowOnAScreen
{
    AppWindowAboveABottomPanel() : AppWindowOnAScreen ({ 0, 0, 1920, 1200 }, { 0, 0, 1920, 1160 }, PanelOnTheScreen { "bottom", 40 }) {}
};

// openbox keeps a 30-pixel margin at the top (its configuration is given by
// the test's command).
struct AppWindowUnderAWindowManagerMargin : AppWindowOnAScreen
{
    AppWindowUnderAWindowManagerMargin() : AppWindowOnAScreen ({ 0, 0, 1024, 768 }, { 0, 30, 1024, 738 }) {}
};
} // namespace

// The grown window (1058 pixels with its title bar) is taller than the 1040
// pixels below the panel: the tray lies over the content wherever the window
// is, and the window never goes under the panel.
TEST_F (AppWindowBelowATopPanel, TheWindowOpensBelowThePanelAndTheTrayLiesOverTheContent)
{
    for (const bool savedOpen : { true, false })
    {
        SCOPED_TRACE (savedOpen ? "saved with the tray open" : "saved with the tray closed");
        ASSERT_NO_FATAL_FAILURE (openWindow (savedOpen));
        ASSERT_TRUE (pumpUntil ([&] { return editor().getHeight() == 772; }, 5000)) << "the window kept the grown height";

        const auto opened = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == window->getHeight(); });
        EXPECT_TRUE (usableArea.contains (opened)) << opened.toString() << " is not all below the panel";
        EXPECT_EQ (Access::tunerTray (editor()).getBounds(), trayBounds (savedOpen, true));

        // The tab at its place, then with the window moved to the bottom of
        // the work area: the window neither grows nor moves up.
        for (const bool movedDown : { false, true })
        {
            SCOPED_TRACE (movedDown ? "moved to the bottom" : "where it opened");
            if (movedDown)
                ASSERT_NO_FATAL_FAILURE (moveTheWindow ({ opened.getX(), usableArea.getBottom() - opened.getHeight() - 10 }));

            const auto before = XScreen::bounds (*window);
            for (const bool opens : { ! savedOpen, savedOpen })
            {
                ASSERT_NO_FATAL_FAILURE (clickTheTab (opens, true));
                const auto after = settledOnX ([&] (juce::Rectangle<int> onX) { return onX == before; });
                EXPECT_EQ (after, before) << "the tray " << (opens ? "opening" : "closing") << " changed the window";
                EXPECT_EQ (Access::tunerTray (editor()).getBounds(), trayBounds (opens, true));
            }
        }

        window.reset();
        pumpMessages (100);
    }
}

// Tall enough for the grown window below the screen's top, but the panel
// takes the bottom: the tray moves the window up to end above it, and
// closing puts it back.
TEST_F (AppWindowAboveABottomPanel, TheTrayMovesTheWindowUpToEndAboveThePanel)
{
    ASSERT_NO_FATAL_FAILURE (openWindow (true));
    const auto openedGrown = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == window->getHeight(); });
    EXPECT_TRUE (usableArea.contains (openedGrown)) << openedGrown.toString() << " is not all above the panel";
    EXPECT_EQ (editor().getHeight(), 1024);
    window.reset();
    pumpMessages (100);

    ASSERT_NO_FATAL_FAILURE (openWindow (false));
    const auto opened = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == window->getHeight(); });
    EXPECT_TRUE (usableArea.contains (opened)) << opened.toString();
    ASSERT_NO_FATAL_FAILURE (moveTheWindow ({ opened.getX(), usableArea.getBottom() - opened.getHeight() - 10 }));
    const auto start = XScreen::bounds (*window);

    ASSERT_NO_FATAL_FAILURE (clickTheTab (true));
    const auto raised = start.withHeight (start.getHeight() + trayGrowth).withBottomY (usableArea.getBottom());
    const auto grown = settledOnX ([&] (juce::Rectangle<int> onX) { return onX == raised; });
    EXPECT_EQ (grown, raised) << "not ending on the row above the panel";
    EXPECT_EQ (Access::tunerTray (editor()).getBounds(), trayBounds (true, false));

    ASSERT_NO_FATAL_FAILURE (clickTheTab (false));
    const auto closed = settledOnX ([&] (juce::Rectangle<int> onX) { return onX == start; });
    EXPECT_EQ (closed, start) << "not put back";
}

// The window is taller than the work area either way: its top, with the
// title bar, sits at the margin's edge, not in the margin.
TEST_F (AppWindowUnderAWindowManagerMargin, TheWindowOpensBelowTheMargin)
{
    for (const bool savedOpen : { true, false })
    {
        SCOPED_TRACE (savedOpen ? "saved with the tray open" : "saved with the tray closed");
        ASSERT_NO_FATAL_FAILURE (openWindow (savedOpen));
        ASSERT_TRUE (pumpUntil ([&] { return editor().getHeight() == 772; }, 5000));

        const auto opened = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == window->getHeight(); });
        EXPECT_EQ (opened.getY(), usableArea.getY()) << opened.toString();
        EXPECT_GE (opened.getX(), usableArea.getX()) << opened.toString();
        EXPECT_LE (opened.getRight(), usableArea.getRight()) << opened.toString();
        EXPECT_EQ (Access::tunerTray (editor()).getBounds(), trayBounds (savedOpen, true));

        window.reset();
        pumpMessages (100);
    }
}
