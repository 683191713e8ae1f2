// The application's own window under openbox, measured as X and the window
// manager have it (the frame included): where it opens on a screen lower
// than the window, and where the tuner tray leaves it on a 1920 x 1080 one,
// also when the window is maximised and restored around the tray.

#include "AppWindowOnAScreen.h"
#include "support/BusyMachine.h"

using namespace AppWindowTesting;

namespace
{
struct AppWindowOnA768HighScreen : AppWindowOnAScreen
{
    AppWindowOnA768HighScreen() : AppWindowOnAScreen ({ 0, 0, 1366, 768 }, { 0, 0, 1366, 768 }) {}
};

struct AppWindowOnA1080HighScreen : AppWindowOnAScreen
{
    AppWindowOnA1080HighScreen() : AppWindowOnAScreen ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }) {}

    juce::Rectangle<int> closedOnX; // the window where it opened, tray closed

    // Opens the window with the tray closed where the application opens it,
    // centred. Now and then the toolkit leaves a newly shown window in the
    // screen's corner (it reads the position while the window manager is
    // still framing the window); it is put back from outside then.
    void openCentred()
    {
        ASSERT_NO_FATAL_FAILURE (openWindow (false));
        const auto centred = usableArea.getCentre() - juce::Point<int> (window->getWidth() / 2, window->getHeight() / 2);
        if (window->getPosition() != centred || XScreen::bounds (*window).getPosition() != centred)
        {
            ASSERT_TRUE (XScreen::moveFromOutside (*window, centred));
            ASSERT_TRUE (pumpUntil ([&] { return window->getPosition() == centred; }, 5000));
            pumpMessages (200);
        }

        closedOnX = XScreen::bounds (*window);
        ASSERT_EQ (editor().getHeight(), 772);
        ASSERT_TRUE (usableArea.contains (closedOnX)) << closedOnX.toString();
        ASSERT_GT (closedOnX.getBottom() + trayGrowth, usableArea.getBottom())
            << closedOnX.toString() << ": grown in place it must end below the screen";
    }

    enum Step { maximise, restore, openTray, closeTray };

    void runSequences (const std::vector<std::pair<const char*, std::vector<Step>>>& sequences)
    {
        for (const auto& [name, steps] : sequences)
        {
            SCOPED_TRACE (name);
            ASSERT_NO_FATAL_FAILURE (openCentred());

            bool trayOpen = false;
            for (const auto step : steps)
            {
                if (step == maximise || step == restore)
                {
                    ASSERT_TRUE (XScreen::setMaximisedFromOutside (*window, step == maximise));
                    pumpMessages (300);
                }
                else
                {
                    trayOpen = step == openTray;
                    ASSERT_NO_FATAL_FAILURE (clickTheTab (trayOpen));
                }

                // While maximised the editor keeps the tray's own height and
                // lays the tray out for it, whatever room the window has.
                if (XScreen::isMaximised (*window))
                {
                    pumpMessages (200);
                    EXPECT_EQ (editor().getHeight(), trayOpen ? 1024 : 772);
                }
            }

            const int wanted = closedOnX.getHeight() + (trayOpen ? trayGrowth : 0);
            const auto restored = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == wanted; });
            expectTheWindowToFitItsTray (restored, trayOpen);

            // And the tray goes on opening and closing with the window.
            ASSERT_NO_FATAL_FAILURE (clickTheTab (! trayOpen));
            const int next = closedOnX.getHeight() + (trayOpen ? 0 : trayGrowth);
            expectTheWindowToFitItsTray (settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == next; }), ! trayOpen);

            window.reset();
            pumpMessages (100);
        }
    }

    void expectTheWindowToFitItsTray (juce::Rectangle<int> onX, bool trayOpen)
    {
        EXPECT_FALSE (XScreen::isMaximised (*window));
        EXPECT_EQ (onX.getHeight(), closedOnX.getHeight() + (trayOpen ? trayGrowth : 0))
            << onX.toString() << ": not the height of a window with the tray " << (trayOpen ? "open" : "closed");
        EXPECT_EQ (onX.getWidth(), closedOnX.getWidth()) << onX.toString();
        EXPECT_TRUE (usableArea.contains (onX)) << onX.toString() << " runs off the screen";
        EXPECT_EQ (editor().getHeight(), trayOpen ? 1024 : 772);
        EXPECT_EQ (Access::tunerTray (editor()).getBounds(),
                   trayOpen ? juce::Rectangle<int> (28, 724, 844, 244) : juce::Rectangle<int> (28, 724, 844, 0))
            << Access::tunerTray (editor()).getBounds().toString() << ": not the tray of a window that fits it";
    }
};
} // namespace

TEST_F (AppWindowOnA768HighScreen, TheWindowOpensWithItsTitleBarAtTheTopOfTheScreen)
{
    for (const bool trayOpen : { false, true })
    {
        SCOPED_TRACE (trayOpen ? "saved with the tray open" : "saved with the tray closed");
        ASSERT_NO_FATAL_FAILURE (openWindow (trayOpen));

        // Taller than the screen either way: its top, with the title bar,
        // sits at the top of the usable area, not above it.
        const auto opened = XScreen::bounds (*window);
        ASSERT_GT (opened.getHeight(), usableArea.getHeight()) << opened.toString();
        EXPECT_EQ (opened.getY(), usableArea.getY()) << opened.toString();
        EXPECT_GE (window->getScreenY(), usableArea.getY()) << "the title bar is above the screen";
        EXPECT_GE (opened.getX(), usableArea.getX()) << opened.toString();
        EXPECT_LE (opened.getRight(), usableArea.getRight()) << opened.toString();

        // The open tray lies over the content on this screen; the window
        // keeps its top where it opened.
        ASSERT_TRUE (pumpUntil ([&] { return editor().getHeight() == 772; }, 5000));
        const auto settled = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == window->getHeight(); });
        EXPECT_GT (settled.getHeight(), usableArea.getHeight()) << settled.toString();
        EXPECT_EQ (settled.getY(), usableArea.getY()) << settled.toString();

        window.reset();
        pumpMessages (100);
    }
}

TEST_F (AppWindowOnA1080HighScreen, ClosingTheTrayPutsBackAWindowItMovedUpUnlessThePersonMovedIt)
{
    ASSERT_NO_FATAL_FAILURE (openCentred());

    // Opening moves the window up just enough for the grown window.
    ASSERT_NO_FATAL_FAILURE (clickTheTab (true));
    const auto grown = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == closedOnX.getHeight() + trayGrowth; });
    EXPECT_EQ (grown.getBottom(), usableArea.getBottom()) << grown.toString();
    expectTheWindowToFitItsTray (grown, true);

    // Closing puts it back where it was.
    ASSERT_NO_FATAL_FAILURE (clickTheTab (false));
    const auto closed = settledOnX ([&] (juce::Rectangle<int> onX) { return onX == closedOnX; });
    EXPECT_EQ (closed, closedOnX) << closed.toString() << ": not back where the person had it";
    expectTheWindowToFitItsTray (closed, false);

    // A window moved while the tray is open stays where the person put it.
    ASSERT_NO_FATAL_FAILURE (clickTheTab (true));
    settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == closedOnX.getHeight() + trayGrowth; });
    const juce::Point<int> putThere { closedOnX.getX() + 60, usableArea.getY() + 10 };
    ASSERT_TRUE (XScreen::moveFromOutside (*window, putThere));
    ASSERT_TRUE (pumpUntil ([&] { return window->getPosition() == putThere; }, 5000));
    pumpMessages (200);
    ASSERT_NO_FATAL_FAILURE (clickTheTab (false));
    const auto kept = settledOnX ([&] (juce::Rectangle<int> onX) { return onX.getHeight() == closedOnX.getHeight(); });
    EXPECT_EQ (window->getPosition(), putThere);
    EXPECT_EQ (kept.getPosition(), XScreen::bounds (*window).getPosition());
    expectTheWindowToFitItsTray (kept, false);
}

// With the machine busy the window manager answers the window's moves and
// sizes late, and passes the clicks on the window on late. Closing the tray puts the window it moved up back all the same,
// every time, at the closed window's height.
TEST_F (AppWindowOnA1080HighScreen, ClosingTheTrayPutsBackTheWindowItMovedUpEveryTimeOnABusyMachine)
{
    ASSERT_NO_FATAL_FAILURE (openCentred());
    const juce::Point<int> nearTheBottom { closedOnX.getX(), usableArea.getBottom() - closedOnX.getHeight() - 20 };
    ASSERT_NO_FATAL_FAILURE (moveTheWindow (nearTheBottom));
    const auto start = XScreen::bounds (*window);
    const auto raised = start.withHeight (start.getHeight() + trayGrowth).withBottomY (usableArea.getBottom());

    const BusyMachine busy (3);
    constexpr int lateAnswers = 30000; // the window manager's, to the window's last request or a click
    int putBack = 0;

    // Twenty rounds in all: CTest runs this twice, each on an X screen of its
    // own, to keep each run short on a loaded machine.
    constexpr int rounds = 10;
    for (int round = 1; round <= rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_NO_FATAL_FAILURE (clickTheTab (true, false, lateAnswers));
        const auto grown = settledOnX ([&] (juce::Rectangle<int> onX) { return onX == raised; }, lateAnswers);
        EXPECT_EQ (grown, raised) << "not moved up just enough for the tray; the toolkit has the window at "
                                  << window->getScreenBounds().toString() << ", the editor " << editor().getHeight() << " high";

        ASSERT_NO_FATAL_FAILURE (clickTheTab (false, false, lateAnswers));
        const auto closed = settledOnX ([&] (juce::Rectangle<int> onX) { return onX == start; }, lateAnswers);
        EXPECT_EQ (closed, start) << "not put back";
        EXPECT_EQ (editor().getHeight(), 772);
        EXPECT_EQ (Access::tunerTray (editor()).getBounds(), trayBounds (false, false));

        if (closed == start)
            ++putBack;
        else
            ASSERT_NO_FATAL_FAILURE (moveTheWindow (nearTheBottom)); // the next round starts from there again
    }

    EXPECT_EQ (putBack, rounds);
}

// Sequences of tab clicks and window-manager maximising and restoring, each
// started from the closed window and ending with the window restored: the
// window then has the height of its tray's state, whatever the order.
TEST_F (AppWindowOnA1080HighScreen, MaximisedFirstThenTheTrayTheRestoredWindowHasTheHeightOfItsTray)
{
    runSequences ({
        { "maximise, open and close three times, restore",
          { maximise, openTray, closeTray, openTray, closeTray, openTray, closeTray, restore } },
        { "maximise, open, restore", { maximise, openTray, restore } },
    });
}

TEST_F (AppWindowOnA1080HighScreen, TrayFirstThenMaximisedTheRestoredWindowHasTheHeightOfItsTray)
{
    runSequences ({
        { "open, maximise, close, restore", { openTray, maximise, closeTray, restore } },
        { "open, maximise, restore, close", { openTray, maximise, restore, closeTray } },
    });
}
