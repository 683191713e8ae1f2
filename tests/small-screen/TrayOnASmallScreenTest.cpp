// The tuner tray on a 1440 x 900 screen: the window grown for the tray would
// run off the bottom, so the tray is laid over the editor's content and every
// readout stays on the screen, whether the tray is opened with its tab or the
// editor comes back with the tray already open.

#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/MessagePump.h"
#include "support/ScreenCapture.h"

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

struct TrayOnASmallScreen : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;
    std::unique_ptr<AppLikeWindow> window;
    juce::Rectangle<int> usableArea;

    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->totalArea, juce::Rectangle<int> (0, 0, 1440, 900)) << "not the laptop-sized screen";
        usableArea = display->userArea;
    }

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

    void expectTheTrayOverTheContentWithEveryReadoutOnScreen()
    {
        auto& tray = Access::tunerTray (*editor);
        auto& view = Access::tunerView (*editor);

        EXPECT_EQ (editor->getHeight(), 772) << "the window must keep its closed height";

        EXPECT_TRUE (tray.isShowing());
        EXPECT_EQ (tray.getBounds(), juce::Rectangle<int> (28, 312, 844, 404))
            << tray.getBounds().toString() << ": not laid over the content";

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
