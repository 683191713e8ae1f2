// The tuner tray on screens of limited height, each a private X screen under
// openbox. On a 1440 x 900 screen the window grown for the tray would run off
// the bottom, so the tray is laid over the editor's content and every readout
// stays on the screen, whether the tray is opened with its tab or the editor
// comes back with the tray already open. A 1400 x 1200 screen has the height
// for the grown window but not below the place where the window opens: the
// window moves up to make room and grows, and the tray lies below the content;
// closing the tray puts the window back.

#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/MessagePump.h"
#include "support/ScreenCapture.h"
#include "support/WindowOnTheXScreen.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
// The editor in a window with the toolkit's own title bar that follows the
// editor's size, as the application's window does.
struct AppLikeWindow : juce::DocumentWindow
{
    AppLikeWindow()
        : juce::DocumentWindow ("Cantrel Player", juce::Colours::black,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
    }

    void closeButtonPressed() override {}
};

juce::Component* childWithID (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == id)
            return child;
    return nullptr;
}

bool isInk (juce::Colour c)
{
    return c.getPerceivedBrightness() > 0.3f;
}

juce::Rectangle<int> windowOnTheXScreen (const juce::Component& window)
{
    return WindowOnTheXScreen::bounds (window);
}

bool moveWindowFromOutside (const juce::Component& window, juce::Point<int> topLeft)
{
    return WindowOnTheXScreen::moveFromOutside (window, topLeft);
}

struct TrayOnAScreen : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;
    std::unique_ptr<AppLikeWindow> window;
    juce::Rectangle<int> usableArea;

    explicit TrayOnAScreen (juce::Rectangle<int> screenIn) : screen (screenIn) {}

    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->totalArea, screen) << "not the screen these tests are for";
        usableArea = display->userArea;
    }

    const juce::Rectangle<int> screen;

    void showInWindow()
    {
        editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        window = std::make_unique<AppLikeWindow>();
        window->setContentNonOwned (editor.get(), true);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);
        pumpMessages (300);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        pumpMessages (50);
    }

    // A steady reading, so every readout has a text to show.
    void hearAnA()
    {
        processor.pitchAnalyser.pitchHz = 440.0f;
        processor.pitchAnalyser.confidence = 0.95f;
        processor.pitchAnalyser.inputLevel = 0.5f;
    }

    bool clickTheTab()
    {
        return DesktopInput::clickAt (Access::tunerTab (*editor).getScreenBounds().getCentre());
    }

    void expectTheTrayOverTheContentWithEveryReadoutOnScreen()
    {
        auto& tray = Access::tunerTray (*editor);

        EXPECT_EQ (editor->getHeight(), 772) << "the window must keep its closed height";

        EXPECT_TRUE (tray.isShowing());
        EXPECT_EQ (tray.getBounds(), juce::Rectangle<int> (28, 312, 844, 404))
            << tray.getBounds().toString() << ": not laid over the content";

        expectEveryReadoutOnScreen();
    }

    void expectEveryReadoutOnScreen()
    {
        auto& view = Access::tunerView (*editor);

        hearAnA();
        ASSERT_TRUE (pumpUntil ([&]
        {
            auto* frequency = dynamic_cast<juce::Label*> (childWithID (view, "frequency-label"));
            return frequency != nullptr && frequency->getText().isNotEmpty();
        }, 5000));

        std::vector<std::pair<juce::String, juce::Component*>> readouts {
            { "frequency", childWithID (view, "frequency-label") },
            { "status", childWithID (view, "status-label") },
            { "cents", childWithID (view, "cents-label") },
            { "TUNER tab", &Access::tunerTab (*editor) },
        };

        const auto screen = ScreenCapture::grab (usableArea);
        ASSERT_TRUE (screen.isValid()) << "the screen could not be read";

        for (const auto& [name, readout] : readouts)
        {
            SCOPED_TRACE (name);
            ASSERT_NE (readout, nullptr);
            EXPECT_TRUE (readout->isShowing());
            const auto onScreen = readout->getScreenBounds();
            EXPECT_FALSE (onScreen.isEmpty());
            EXPECT_TRUE (usableArea.contains (onScreen)) << onScreen.toString() << " is off the screen";

            // Drawn where it is said to be: its text shows on the real screen.
            const auto inGrab = onScreen - usableArea.getPosition();
            EXPECT_GT (ScreenCapture::countPixels (screen, inGrab, isInk), 10);
        }
    }
};

// A laptop's screen: too low for the window grown for the tray.
struct TrayOnASmallScreen : TrayOnAScreen
{
    TrayOnASmallScreen() : TrayOnAScreen ({ 0, 0, 1440, 900 }) {}
};

// Tall enough for the grown window, but not below where the window opens.
struct TrayOnA1200HighScreen : TrayOnAScreen
{
    TrayOnA1200HighScreen() : TrayOnAScreen ({ 0, 0, 1400, 1200 }) {}

    // Shows the window centred, where it opens on this screen. Now and then
    // the toolkit puts a newly shown window in the screen's corner (it reads
    // the position while the window manager is still framing the window), so
    // the window is put back from outside when X has it elsewhere.
    void showCentred()
    {
        showInWindow();
        const auto centred = usableArea.getCentre() - juce::Point<int> (window->getWidth() / 2, window->getHeight() / 2);
        if (windowOnTheXScreen (*window).getPosition() == centred)
            return;

        ASSERT_TRUE (moveWindowFromOutside (*window, centred));
        ASSERT_TRUE (pumpUntil ([&] { return window->getPosition() == centred; }, 5000));
        pumpMessages (100);
    }
};
} // namespace

TEST_F (TrayOnASmallScreen, TheTabOpensTheTrayOverTheContentAndClosesItAgain)
{
    showInWindow();
    ASSERT_EQ (editor->getHeight(), 772);
    const auto closedWindow = window->getScreenBounds();
    ASSERT_TRUE (usableArea.contains (closedWindow)) << closedWindow.toString();

    ASSERT_TRUE (DesktopInput::clickAt (Access::tunerTab (*editor).getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return processor.tunerTrayOpen.load() && Access::tunerTray (*editor).isShowing(); }, 5000));
    pumpMessages (300); // any growth would have run by now
    EXPECT_EQ (window->getScreenBounds(), closedWindow)
        << window->getScreenBounds().toString() << ": the window grew or moved";
    expectTheTrayOverTheContentWithEveryReadoutOnScreen();
    EXPECT_TRUE (processor.pitchAnalyser.enabled.load());

    ASSERT_TRUE (DesktopInput::clickAt (Access::tunerTab (*editor).getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return ! processor.tunerTrayOpen.load(); }, 5000));
    pumpMessages (300);
    EXPECT_FALSE (Access::tunerTray (*editor).isVisible());
    EXPECT_EQ (editor->getHeight(), 772);
    EXPECT_EQ (window->getScreenBounds(), closedWindow) << window->getScreenBounds().toString();
    EXPECT_FALSE (processor.pitchAnalyser.enabled.load());

    // Opening again measures again and lays the tray over the content again.
    ASSERT_TRUE (DesktopInput::clickAt (Access::tunerTab (*editor).getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return Access::tunerTray (*editor).isShowing(); }, 5000));
    pumpMessages (300);
    expectTheTrayOverTheContentWithEveryReadoutOnScreen();
}

TEST_F (TrayOnASmallScreen, AnEditorRestoredWithTheTrayOpenGivesBackTheHeightItCannotUse)
{
    processor.tunerTrayOpen = true;
    showInWindow();

    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 772; }, 5000))
        << "the window stayed " << window->getHeight() << " pixels tall";
    pumpMessages (300);

    expectTheTrayOverTheContentWithEveryReadoutOnScreen();
}

TEST_F (TrayOnA1200HighScreen, TheWindowMovesUpJustEnoughToGrowForTheTrayAndShrinksWhenItCloses)
{
    constexpr int growth = 1024 - 772;

    ASSERT_NO_FATAL_FAILURE (showCentred());
    ASSERT_EQ (editor->getHeight(), 772);
    const auto closed = windowOnTheXScreen (*window);
    ASSERT_FALSE (closed.isEmpty()) << "X gave no geometry for the window";
    ASSERT_TRUE (usableArea.contains (closed)) << closed.toString();
    ASSERT_LE (closed.getHeight() + growth, usableArea.getHeight()) << "the grown window must fit the screen's height";
    ASSERT_GT (closed.getBottom() + growth, usableArea.getBottom()) << "grown in place it must end below the screen";

    ASSERT_TRUE (clickTheTab());
    ASSERT_TRUE (pumpUntil ([&] { return processor.tunerTrayOpen.load() && editor->getHeight() == 1024; }, 5000))
        << "the window stayed " << editor->getHeight() << " pixels tall: the tray was laid over the content";
    pumpMessages (300); // the window manager has placed the grown window by now

    const auto grown = windowOnTheXScreen (*window);
    EXPECT_EQ (grown.getHeight(), closed.getHeight() + growth) << grown.toString();
    EXPECT_EQ (grown.getBottom(), usableArea.getBottom()) << grown.toString() << ": not moved up just enough";
    EXPECT_GE (grown.getY(), usableArea.getY()) << grown.toString();
    EXPECT_EQ (grown.getX(), closed.getX()) << grown.toString();

    // Below the content, not over it.
    auto& tray = Access::tunerTray (*editor);
    EXPECT_TRUE (tray.isShowing());
    EXPECT_EQ (tray.getBounds(), juce::Rectangle<int> (28, 724, 844, 244)) << tray.getBounds().toString();
    expectEveryReadoutOnScreen();
    EXPECT_TRUE (processor.pitchAnalyser.enabled.load());

    // Closing shrinks the window and puts it back where it was.
    ASSERT_TRUE (clickTheTab());
    ASSERT_TRUE (pumpUntil ([&] { return ! processor.tunerTrayOpen.load() && editor->getHeight() == 772; }, 5000))
        << "the window stayed " << editor->getHeight() << " pixels tall";
    pumpMessages (300);
    const auto shrunk = windowOnTheXScreen (*window);
    EXPECT_EQ (shrunk, closed) << shrunk.toString();
    EXPECT_FALSE (tray.isVisible());

    // The next opening makes the same room again.
    ASSERT_TRUE (clickTheTab());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 1024; }, 5000));
    pumpMessages (300);
    EXPECT_EQ (windowOnTheXScreen (*window), grown);
}

TEST_F (TrayOnA1200HighScreen, AGrownWindowMovedBelowTheScreenFromOutsideIsNotMovedBack)
{
    showInWindow();
    ASSERT_TRUE (moveWindowFromOutside (*window, { window->getX(), 100 }));
    ASSERT_TRUE (pumpUntil ([&] { return window->getY() == 100; }, 5000));

    // Grown where it is: it fits there.
    ASSERT_TRUE (clickTheTab());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 1024; }, 5000));
    pumpMessages (300);
    const auto grown = windowOnTheXScreen (*window);
    ASSERT_EQ (grown.getY(), 100) << grown.toString();

    // Moved down so that it ends below the screen: that place is kept and the
    // tray goes over the content, in the closed height, to stay on the screen.
    ASSERT_TRUE (moveWindowFromOutside (*window, { window->getX(), 300 }));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 772; }, 5000))
        << "the window stayed " << editor->getHeight() << " pixels tall";
    pumpMessages (300);
    EXPECT_EQ (windowOnTheXScreen (*window).getY(), 300) << windowOnTheXScreen (*window).toString();
    expectTheTrayOverTheContentWithEveryReadoutOnScreen();
}
