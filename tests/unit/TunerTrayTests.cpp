#include "editor/TunerTrayGeometry.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Access = CantrelEditorTestAccess;
using TunerTrayGeometry::chromeLayout;

namespace
{
std::vector<int> heightsFrom (int start, int target)
{
    std::vector<int> heights { start };
    while (heights.back() != target && heights.size() < 20)
        heights.push_back (TunerTrayGeometry::nextHeight (heights.back(), target));
    return heights;
}

// A host that never lets its child be taller than maxHeight: it sets any
// larger size straight back, as a window that refuses the size would.
struct ClampingHost : juce::Component
{
    int maxHeight = 772;

    void childBoundsChanged (juce::Component* child) override
    {
        if (child->getHeight() > maxHeight)
            child->setSize (child->getWidth(), maxHeight);
    }
};

struct TunerTray : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;

    void clickTab (CantrelPlayerAudioProcessorEditor& e) { Access::tunerTab (e).onClick(); }

    std::vector<int> tickUntilSettled (CantrelPlayerAudioProcessorEditor& e)
    {
        std::vector<int> heights { e.getHeight() };
        for (int i = 0; i < 10; ++i)
        {
            Access::tick (e);
            if (e.getHeight() != heights.back())
                heights.push_back (e.getHeight());
        }
        return heights;
    }
};
} // namespace

TEST (TunerTrayGeometry, AnimationStepsAndTheFinalSnap)
{
    EXPECT_EQ (heightsFrom (772, 1024), (std::vector<int> { 772, 836, 900, 964, 1024 }));
    EXPECT_EQ (heightsFrom (1024, 772), (std::vector<int> { 1024, 960, 896, 832, 772 }));
    EXPECT_EQ (TunerTrayGeometry::nextHeight (955, 1024), 1024); // 1019 would leave 5: snapped
    EXPECT_EQ (TunerTrayGeometry::nextHeight (950, 1024), 1014); // leaves 10: no snap
    EXPECT_EQ (TunerTrayGeometry::nextHeight (1020, 1024), 1024);
    EXPECT_EQ (TunerTrayGeometry::nextHeight (1024, 1024), 1024);
    // Turning round mid-way starts from wherever the height is.
    EXPECT_EQ (heightsFrom (900, 772), (std::vector<int> { 900, 836, 772 }));
}

TEST (TunerTrayGeometry, ChromeLayoutForEachTrayState)
{
    struct Case
    {
        int height;
        bool open, overlay;
        int tabY;
        bool trayVisible;
        juce::Rectangle<int> tray;
        std::optional<juce::Rectangle<int>> view;
    };

    const Case cases[] = {
        { 772, false, false, 724, false, { 28, 724, 844, 0 }, std::nullopt },
        { 836, true, false, 788, true, { 28, 724, 844, 56 }, juce::Rectangle<int> (0, 0, 844, 244) },
        { 1024, true, false, 976, true, { 28, 724, 844, 244 }, juce::Rectangle<int> (0, 0, 844, 244) },
        { 772, true, true, 724, true, { 28, 312, 844, 404 }, juce::Rectangle<int> (0, 160, 844, 244) },
        { 772, false, true, 724, false, { 28, 724, 844, 0 }, std::nullopt },
        // A clamped window in the overlay keeps the tab at the closed position.
        { 900, true, true, 724, true, { 28, 312, 844, 404 }, juce::Rectangle<int> (0, 160, 844, 244) },
        // The tray first shows at 797 (17 pixels), not at 796.
        { 796, true, false, 748, false, { 28, 724, 844, 0 }, std::nullopt },
        { 797, true, false, 749, true, { 28, 724, 844, 17 }, juce::Rectangle<int> (0, 0, 844, 244) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + (c.open ? " open" : " closed") + (c.overlay ? " overlay" : ""));
        const auto layout = chromeLayout (900, c.height, c.open, c.overlay);
        EXPECT_EQ (layout.tab, juce::Rectangle<int> (394, c.tabY, 112, 22));
        EXPECT_EQ (layout.trayVisible, c.trayVisible);
        EXPECT_EQ (layout.tray, c.tray);
        EXPECT_EQ (layout.view, c.view);
    }
}

TEST (TunerTrayGeometry, ReferenceAIsKeptInRange)
{
    const std::pair<float, float> table[] = {
        { std::numeric_limits<float>::quiet_NaN(), 440.0f },
        { std::numeric_limits<float>::infinity(), 440.0f },
        { -std::numeric_limits<float>::infinity(), 440.0f },
        { 460.0f, 450.0f },
        { 420.0f, 430.0f },
        { 441.3f, 441.3f },
    };

    for (const auto& [in, out] : table)
        EXPECT_FLOAT_EQ (TunerTrayGeometry::clampReferenceA (in), out) << in;
}

TEST (TunerTrayGeometry, AGrownWindowFitsOnlyWithinTheUsableAreaFromTopToBottom)
{
    struct Case
    {
        juce::Rectangle<int> window;
        int growth;
        juce::Rectangle<int> usable;
        bool fits;
    };

    const juce::Rectangle<int> laptop { 0, 0, 1440, 900 };
    const juce::Rectangle<int> laptopBelowAPanel { 0, 28, 1440, 872 };
    const juce::Rectangle<int> tall { 0, 0, 1600, 1400 };
    const Case table[] = {
        { { 270, 47, 900, 806 }, 252, laptop, false },       // 1058 tall: runs off the bottom
        { { 270, 0, 900, 806 }, 252, laptop, false },        // even at the very top
        { { 270, 47, 900, 806 }, 0, laptop, true },          // already grown or no growth
        { { 270, 0, 900, 806 }, 94, laptop, true },          // ends on the last row
        { { 270, 0, 900, 806 }, 95, laptop, false },         // one row further
        { { 270, 28, 900, 806 }, 66, laptopBelowAPanel, true },  // ends on the last row below the panel
        { { 270, 28, 900, 806 }, 67, laptopBelowAPanel, false }, // one row taller than the area
        { { 350, 297, 900, 806 }, 252, tall, true },         // centred on a tall screen: bottom 1355
        { { 350, 600, 900, 806 }, 252, tall, false },        // placed low on a tall screen
        { { 270, 0, 900, 1058 }, 0, laptop, false },         // restored already grown: too tall as it is
    };

    for (const auto& c : table)
        EXPECT_EQ (TunerTrayGeometry::grownWindowFits (c.window, c.growth, c.usable), c.fits)
            << c.window.toString() << " + " << c.growth << " in " << c.usable.toString();
}

TEST (TunerTrayGeometry, AWindowThatWouldEndBelowTheUsableAreaMovesUpJustEnoughIfTheAreaIsTallEnough)
{
    struct Case
    {
        juce::Rectangle<int> window;
        int growth;
        juce::Rectangle<int> usable;
        std::optional<int> top;
    };

    const juce::Rectangle<int> screen1200 { 0, 0, 1400, 1200 };
    const juce::Rectangle<int> belowAPanel { 0, 30, 1920, 1170 };
    const juce::Rectangle<int> laptop { 0, 0, 1440, 900 };
    const juce::Rectangle<int> secondScreen { 1400, 100, 1400, 1200 };
    const Case table[] = {
        { { 250, 197, 900, 806 }, 252, screen1200, 142 },          // centred: ends at 1255, moves up 55
        { { 250, 100, 900, 806 }, 252, screen1200, 100 },          // ends at 1158: stays
        { { 250, 142, 900, 806 }, 252, screen1200, 142 },          // ends on the last row: stays
        { { 250, 143, 900, 806 }, 252, screen1200, 142 },          // one row lower: up by one
        { { 250, 394, 900, 806 }, 0, screen1200, 394 },            // nothing to grow, ends on the last row
        { { 250, 197, 900, 806 }, 252, belowAPanel, 142 },         // to the area's bottom, not the screen's
        { { 250, 500, 900, 806 }, 364, belowAPanel, 30 },          // exactly the area's height: its top
        { { 250, 500, 900, 806 }, 365, belowAPanel, std::nullopt }, // one row taller than the area
        { { 270, 47, 900, 806 }, 252, laptop, std::nullopt },      // 1058 on a 900-high screen
        { { 1650, 600, 900, 806 }, 252, secondScreen, 242 },       // measured on its own screen
        { { 250, -20, 900, 806 }, 252, screen1200, -20 },          // placed above the top: not moved down
    };

    for (const auto& c : table)
        EXPECT_EQ (TunerTrayGeometry::topForGrownWindow (c.window, c.growth, c.usable), c.top)
            << c.window.toString() << " + " << c.growth << " in " << c.usable.toString();
}

TEST_F (TunerTray, OpeningGrowsTheWindowStepByStepAndSwitchesTheAnalyserOn)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    ASSERT_EQ (editor.getHeight(), 772);
    EXPECT_FALSE (Access::tunerTray (editor).isVisible());
    EXPECT_EQ (Access::tunerTab (editor).getBounds(), juce::Rectangle<int> (394, 724, 112, 22));

    clickTab (editor);
    EXPECT_TRUE (processor.tunerTrayOpen.load());
    EXPECT_EQ (editor.getHeight(), 836); // the click takes the first step itself
    EXPECT_TRUE (Access::tunerTray (editor).isVisible());
    EXPECT_TRUE (processor.pitchAnalyser.enabled.load());

    const auto heights = tickUntilSettled (editor);
    EXPECT_EQ (heights, (std::vector<int> { 836, 900, 964, 1024 }));
    EXPECT_EQ (Access::tunerTray (editor).getBounds(), juce::Rectangle<int> (28, 724, 844, 244));
    EXPECT_EQ (Access::tunerView (editor).getBounds(), juce::Rectangle<int> (0, 0, 844, 244));
    EXPECT_EQ (Access::tunerTab (editor).getY(), 976);

    // The tab stays above the tray.
    auto& children = editor.getChildren();
    EXPECT_GT (children.indexOf (&Access::tunerTab (editor)), children.indexOf (&Access::tunerTray (editor)));
}

TEST_F (TunerTray, ClosingShrinksTheWindowAndClearsStaleReadings)
{
    processor.tunerTrayOpen = true;
    CantrelPlayerAudioProcessorEditor editor (processor);
    ASSERT_EQ (editor.getHeight(), 1024);
    ASSERT_TRUE (processor.pitchAnalyser.enabled.load());

    processor.pitchAnalyser.pitchHz = 440.0f;
    processor.pitchAnalyser.confidence = 0.9f;
    processor.pitchAnalyser.inputLevel = 0.3f;

    clickTab (editor);
    EXPECT_FALSE (processor.tunerTrayOpen.load());
    EXPECT_FALSE (processor.pitchAnalyser.enabled.load());
    EXPECT_EQ (processor.pitchAnalyser.pitchHz.load(), 0.0f);
    EXPECT_EQ (processor.pitchAnalyser.confidence.load(), 0.0f);
    EXPECT_EQ (processor.pitchAnalyser.inputLevel.load(), 0.0f);

    EXPECT_EQ (tickUntilSettled (editor), (std::vector<int> { 960, 896, 832, 772 }));
    EXPECT_FALSE (Access::tunerTray (editor).isVisible());
    EXPECT_EQ (Access::tunerTab (editor).getY(), 724);
}

TEST_F (TunerTray, ACloseRequestFromTheViewClosesLikeTheTab)
{
    processor.tunerTrayOpen = true;
    CantrelPlayerAudioProcessorEditor editor (processor);
    Access::tunerView (editor).onCloseRequested();
    EXPECT_FALSE (processor.tunerTrayOpen.load());
    EXPECT_EQ (tickUntilSettled (editor).back(), 772);

    // A close request while already closed changes nothing.
    Access::tunerView (editor).onCloseRequested();
    EXPECT_FALSE (processor.tunerTrayOpen.load());
    EXPECT_EQ (tickUntilSettled (editor).back(), 772);
}

TEST_F (TunerTray, AClickDuringTheAnimationTurnsItRound)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    clickTab (editor);
    Access::tick (editor);
    ASSERT_EQ (editor.getHeight(), 900);

    clickTab (editor);
    EXPECT_EQ (editor.getHeight(), 836);
    EXPECT_EQ (tickUntilSettled (editor), (std::vector<int> { 836, 772 }));
    EXPECT_FALSE (processor.pitchAnalyser.enabled.load());
}

TEST_F (TunerTray, AHostRefusingTheSizeGetsTheTrayOverItsContent)
{
    ClampingHost host;
    host.setSize (900, 1100);
    CantrelPlayerAudioProcessorEditor editor (processor);
    host.addAndMakeVisible (editor);

    clickTab (editor);
    EXPECT_EQ (editor.getHeight(), 772);
    EXPECT_TRUE (Access::tunerTray (editor).isVisible());
    EXPECT_EQ (Access::tunerTray (editor).getBounds(), juce::Rectangle<int> (28, 312, 844, 404));
    EXPECT_EQ (Access::tunerView (editor).getBounds(), juce::Rectangle<int> (0, 160, 844, 244));
    EXPECT_EQ (Access::tunerTab (editor).getY(), 724);
    EXPECT_TRUE (processor.pitchAnalyser.enabled.load());

    // From now on the height is never touched again; the tray shows and hides at once.
    clickTab (editor);
    EXPECT_FALSE (Access::tunerTray (editor).isVisible());
    host.maxHeight = 1024;
    clickTab (editor);
    Access::tick (editor);
    EXPECT_EQ (editor.getHeight(), 772);
    EXPECT_TRUE (Access::tunerTray (editor).isVisible());
}

TEST_F (TunerTray, AHostAllowingPartOfTheGrowthFallsBackToTheOverlay)
{
    ClampingHost host;
    host.maxHeight = 880;
    host.setSize (900, 1100);
    CantrelPlayerAudioProcessorEditor editor (processor);
    host.addAndMakeVisible (editor);

    clickTab (editor);
    ASSERT_EQ (editor.getHeight(), 836);
    Access::tick (editor); // 900 is refused: clamped to 880
    Access::tick (editor); // 944 is refused: 880 stays, so the overlay takes over
    tickUntilSettled (editor);

    EXPECT_EQ (editor.getHeight(), 880);
    EXPECT_EQ (Access::tunerTab (editor).getY(), 724);
    EXPECT_EQ (Access::tunerTray (editor).getBounds(), juce::Rectangle<int> (28, 312, 844, 404));
}

TEST_F (TunerTray, TheViewsReferenceKnobIsClampedIntoTheProcessor)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    auto& view = Access::tunerView (editor);

    const std::pair<float, float> table[] = {
        { 441.3f, 441.3f }, { 460.0f, 450.0f }, { 420.0f, 430.0f },
        { std::numeric_limits<float>::quiet_NaN(), 440.0f }, { std::numeric_limits<float>::infinity(), 440.0f },
    };
    for (const auto& [in, stored] : table)
    {
        view.onReferenceChanged (in);
        EXPECT_FLOAT_EQ (processor.tunerReferenceA.load(), stored) << in;
    }
}

TEST_F (TunerTray, TheTickFeedsTheOpenTraysViewWithTheStoredReference)
{
    processor.tunerTrayOpen = true;
    processor.tunerReferenceA = 450.0f;
    CantrelPlayerAudioProcessorEditor editor (processor);

    processor.pitchAnalyser.pitchHz = 440.0f;
    processor.pitchAnalyser.confidence = 0.95f;
    processor.pitchAnalyser.inputLevel = 0.2f;
    Access::tick (editor);

    const auto& reading = CantrelTunerViewTestAccess::reading (Access::tunerView (editor));
    EXPECT_TRUE (reading.valid);
    EXPECT_EQ (reading.noteName, "A4");
    EXPECT_NEAR (reading.cents, -38.9f, 0.1f);
    EXPECT_FLOAT_EQ (CantrelTunerViewTestAccess::level (Access::tunerView (editor)), 0.2f);
}

// The application's window lays its editor out with the editor's own limits
// whenever the window changes size; a window manager holding the window
// larger (maximised) must not stretch the editor past its tray, while a
// smaller window still gets a smaller editor that the tray then grows again.
TEST_F (TunerTray, AHostMayShrinkTheEditorButNeverStretchItPastItsTray)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    const juce::Rectangle<int> maximisedContent { 0, 0, 1912, 1046 };

    editor.setBoundsConstrained (maximisedContent);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 772)) << "stretched with the tray closed";

    clickTab (editor);
    tickUntilSettled (editor);
    editor.setBoundsConstrained (maximisedContent);
    EXPECT_EQ (editor.getHeight(), 1024);

    clickTab (editor);
    for (int tick = 0; tick < 20 && editor.getHeight() != 772; ++tick)
    {
        Access::tick (editor);
        editor.setBoundsConstrained (maximisedContent); // the window answers every step
    }
    EXPECT_EQ (editor.getHeight(), 772) << "the closed tray kept a taller editor";
    EXPECT_EQ (Access::tunerTab (editor).getY(), 724);

    // A window given back a smaller size shrinks the editor; the open tray
    // then grows it to its height again.
    clickTab (editor);
    tickUntilSettled (editor);
    editor.setBoundsConstrained ({ 0, 0, 900, 772 });
    EXPECT_EQ (editor.getHeight(), 772);
    tickUntilSettled (editor);
    EXPECT_EQ (editor.getHeight(), 1024);
}
