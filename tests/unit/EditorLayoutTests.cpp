/*
 * Checks the player editor's layout and painting against fixed numbers. Each test builds an editor
 * over the fixture's processor. It then either reads child bounds through the test-access helper,
 * or paints the editor alone into an image and probes single ARGB pixels at chosen points.
 * Processor state set before construction, such as the open tuner tray, decides the window height,
 * while parameters set later are read on the next paint.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
// Holds one processor per test; each test builds its editor on it, after setting any processor
// state the editor must see at construction.
struct EditorLayout : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;

    // Paints into a transparent image the editor's size, so every probe sees only what paint()
    // draws; a point that paint() leaves untouched reads as zero.
    juce::Image render (CantrelPlayerAudioProcessorEditor& editor)
    {
        // Only the editor's own painting: the children would cover the probes.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }
};

// Returns the pixel as one 0xAARRGGBB value, so each expectation compares alpha and colour in a
// single number.
juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
} // namespace

TEST_F (EditorLayout, EveryControlHasItsFixedBoundsWithTheTrayClosedOrOpen)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    // The heights include 1024, the tray-open height asserted in a later test; every control in
    // the table must keep the same bounds at each height.
    for (const int height : { 772, 1024, 836 })
    {
        editor.setSize (900, height);
        // Tags any failure with the height being checked.
        SCOPED_TRACE (height);

        const std::pair<juce::Component*, juce::Rectangle<int>> table[] = {
            { &Access::deleteLibraryButton (editor), { 628, 40, 36, 36 } },
            { &Access::newLibraryButton (editor), { 668, 40, 36, 36 } },
            { &Access::libraryBox (editor), { 708, 40, 138, 36 } },
            { &Access::songCountLabel (editor), { 690, 120, 156, 20 } },
            { &Access::songList (editor), { 54, 146, 792, 112 } },
            { &Access::previousSongButton (editor), { 54, 270, 38, 38 } },
            { &Access::nextSongButton (editor), { 98, 270, 38, 38 } },
            { &Access::addSongButton (editor), { 570, 270, 132, 38 } },
            { &Access::removeSongButton (editor), { 712, 270, 134, 38 } },
            { &Access::playButton (editor), { 54, 328, 120, 38 } },
            { &Access::stopButton (editor), { 184, 328, 104, 38 } },
            { &Access::halfSpeedButton (editor), { 298, 328, 116, 38 } },
            { &Access::timeLabel (editor), { 666, 328, 180, 38 } },
            { &Access::volumeKnob (editor), { 58, 393, 92, 82 } },
            { &Access::positionSlider (editor), { 164, 409, 682, 30 } },
            { &Access::speedKnob (editor), { 56, 523, 168, 184 } },
            { &Access::pitchKnob (editor), { 232, 523, 168, 184 } },
            { &Access::tuneItButton (editor), { 416, 523, 188, 36 } },
            { &Access::tuningReadout (editor), { 426, 591, 168, 16 } },
            { &Access::suggestedPitchReadout (editor), { 426, 631, 168, 16 } },
            { &Access::confidenceReadout (editor), { 426, 671, 168, 16 } },
            { &Access::loopButton (editor), { 648, 517, 90, 34 } },
            { &Access::setLoopStartButton (editor), { 648, 558, 92, 34 } },
            { &Access::setLoopEndButton (editor), { 750, 558, 92, 34 } },
            { &Access::loopReadout (editor), { 648, 603, 194, 34 } },
        };

        // Streams the component's name and ID with a failure, since a bounds mismatch alone does
        // not say which control it was.
        for (const auto& [component, bounds] : table)
            EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getComponentID();

        // Only the tuner tab follows the height, 48 px above the bottom: at 772 its top is at y
        // 724, and at 1024 it is at y 976.
        EXPECT_EQ (Access::tunerTab (editor).getBounds(), juce::Rectangle<int> (394, height - 48, 112, 22));
        EXPECT_EQ (Access::playButton (editor).getComponentID(), "play-button");
    }
}

TEST_F (EditorLayout, PlaybackLineShowsHalfTheBaseSpeedWithTwoDecimals)
{
    // Each expected text is half the speed rounded to two decimals: 125 gives 62.5, shown as
    // 62.50, and 87.37 gives 43.685, shown as 43.69.
    const std::pair<float, const char*> table[] = { { 100.0f, "PLAYBACK 50.00%" },
                                                    { 125.0f, "PLAYBACK 62.50%" },
                                                    { 50.0f, "PLAYBACK 25.00%" },
                                                    { 87.37f, "PLAYBACK 43.69%" } };

    for (const auto& [speed, text] : table)
        EXPECT_EQ (CantrelPlayerAudioProcessorEditor::playbackLineText (speed), text);
}

TEST_F (EditorLayout, PaintShowsThePanelsFrameAndCornerPatch)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    // Painted at the size the editor takes on construction.
    const auto image = render (editor);

    EXPECT_EQ (pixel (image, 4, 4), 0xff000000u);        // window
    EXPECT_EQ (pixel (image, 20, 300), 0xff000000u);
    // x 10 lies inside the frame's left edge, which is 3 px wide around x 10.5, while x 4 and x 20
    // on either side read the window colour.
    EXPECT_EQ (pixel (image, 10, 300), 0xffb87333u);     // frame, 3 px around x 10.5
    EXPECT_EQ (pixel (image, 450, 10), 0xffb87333u);
    EXPECT_EQ (pixel (image, 590, 95), 0xff754824u);     // header panel
    EXPECT_EQ (pixel (image, 612, 600), 0xff4a382c);     // speed & pitch panel
    EXPECT_EQ (pixel (image, 420, 700), 0xff090909u);    // readout box
    EXPECT_EQ (pixel (image, 700, 690), 0xff2d4148u);    // loop panel

    // The corner wordmark's patch breaks the frame's bottom edge.
    EXPECT_EQ (pixel (image, 745, 761), 0xff000000u);
    // The same row shows the frame colour at x 300, away from the patch, so y 761 lies on the
    // bottom edge.
    EXPECT_EQ (pixel (image, 300, 761), 0xffb87333u);
}

TEST_F (EditorLayout, TallWindowMovesOnlyTheFrameAndCornerWordmark)
{
    // Set before the editor is built, because the open tray is what makes it take the 1024 px
    // height asserted next.
    processor.tunerTrayOpen = true;
    CantrelPlayerAudioProcessorEditor editor (processor);
    ASSERT_EQ (editor.getHeight(), 1024);
    const auto image = render (editor);

    // The frame's bottom edge now runs at y 1013, 11 px above the 1024 px bottom. y 761 shows the
    // window colour, the patch still breaks the edge at x 745, and the header panel is unchanged.
    EXPECT_EQ (pixel (image, 300, 1013), 0xffb87333u);
    EXPECT_EQ (pixel (image, 745, 1013), 0xff000000u);
    EXPECT_EQ (pixel (image, 300, 761), 0xff000000u);
    EXPECT_EQ (pixel (image, 590, 95), 0xff754824u);
}

TEST_F (EditorLayout, MissingWordmarksLeaveEverythingElsePaintedAndTheFrameWhole)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    // Emptying both wordmarks must not stop the rest of paint(): the panels keep their colours and
    // the frame is drawn without a patch.
    Access::ambrelWordmark (editor).reset();
    Access::creamWordmark (editor).reset();
    const auto image = render (editor);

    // With no corner wordmark there is no patch, so x 745 on the bottom edge shows the frame
    // colour.
    EXPECT_EQ (pixel (image, 745, 761), 0xffb87333u);
    EXPECT_EQ (pixel (image, 100, 50), 0xff754824u);     // where the header wordmark would be
    EXPECT_EQ (pixel (image, 700, 690), 0xff2d4148u);
}

TEST_F (EditorLayout, HalfSpeedLineIsPaintedOnlyInHalfSpeedMode)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    // Counts the pixels in a 188 by 14 box (x 416–603, y 491–504) that differ from the panel
    // colour; each call repaints, so it sees the current parameter.
    const auto countLinePixels = [&]
    {
        const auto image = render (editor);
        int count = 0;
        for (int y = 491; y < 505; ++y)
            for (int x = 416; x < 604; ++x)
                count += pixel (image, x, y) != 0xff4a382cu ? 1 : 0;
        return count;
    };

    // With halfSpeed at its initial value nothing is drawn in the box; after setting it to 1, more
    // than 20 pixels there must differ.
    EXPECT_EQ (countLinePixels(), 0);
    EditorTestSupport::setParameter (processor, "halfSpeed", 1.0f);
    EXPECT_GT (countLinePixels(), 20);
}
