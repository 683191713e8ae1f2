/*
 * Tests the editor on screen by sending real X input through xdotool and checking the result in
 * the processor's state. The fixture writes four 20-second sine songs into one library, prepares
 * the processor, and then opens and shows the editor. TearDown destroys the editor before
 * releasing the processor's resources. No audio device is used: transport time moves only when
 * playFor calls processBlock. Each test drives the window with mouse and key commands, then pumps
 * messages or polls with waitUntil until the effect appears.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The editor in a real window, driven by the window system's own input
// (xdotool's synthetic mouse and keys), checked through the processor.

using Access = CantrelEditorTestAccess;

namespace
{
// Runs xdotool through the shell with its output thrown away, and reports success only on a zero
// exit status. It then wakes the toolkit's event loop so the next pump dispatches the input it
// made.
bool xdotool (const juce::String& arguments)
{
    const bool ok = std::system (("xdotool " + arguments + " >/dev/null 2>&1").toRawUTF8()) == 0;
    wakeTheToolkitsEventLoop();
    return ok;
}

// Pumps events until the condition holds or the time is up.
template <typename Condition>
bool waitUntil (Condition condition, int milliseconds = 3000)
{
    // The condition is checked before each 20 ms pump, so a condition that is already true returns
    // at once without pumping.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (20);
    }
    return true;
}

struct EditorControlsWindow : ::testing::Test
{
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    CantrelPlayerAudioProcessor processor;
    TestTones::ScratchFolder scratch;
    // The editor refers to the processor, so TearDown resets it before releaseResources.
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;

    void SetUp() override
    {
        // The test setup installs xdotool; without it this test cannot prove anything.
        ASSERT_EQ (std::system ("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";

        // The titles start with A, B, C and D, so order() reads "ABCD" at the start and each
        // letter names exactly one song.
        std::vector<EditorTestSupport::SongSpec> songs;
        for (auto title : { "Alpha", "Bravo", "Charlie", "Delta" })
            songs.push_back ({ title, 20.0, EditorTestSupport::writeSineWav (scratch.getFolder(), title, 20.0) });

        EditorTestSupport::setLibraries (processor, { { "Practice", songs } }, 0, -1);
        processor.prepareToPlay (sampleRate, blockSize);

        // The editor is built only after prepareToPlay, so it starts against a prepared processor.
        editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        showOnScreen (*editor, 300);
        pumpMessages (50);
    }

    void TearDown() override
    {
        editor.reset();
        processor.releaseResources();
        pumpMessages (50);
    }

    // Lets the audio side run for a while, as the device callback would.
    void playFor (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // The block count is truncated: 2.0 s at 44100 Hz with 512-sample blocks gives (int)
        // (88200 / 512) = 172 blocks, about 1.997 s, slightly less than asked.
        for (int i = 0; i < (int) (seconds * sampleRate / blockSize); ++i)
        {
            // Each block starts silent, so every call renders from the same empty input.
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }

    // A point in the song list (list coordinates) in screen coordinates.
    juce::Point<int> onList (int x, int y)
    {
        return Access::songList (*editor).localPointToGlobal (juce::Point<int> (x, y));
    }

    juce::Point<int> rowMiddle (int row, int offsetFromTop = 12)
    {
        auto& list = Access::songList (*editor);
        // The x of 60 is inside the list; y is the row's top edge from getRowPosition plus the
        // offset, 12 px by default.
        return onList (60, list.getRowPosition (row, true).getY() + offsetFromTop);
    }

    // Gives "x y", the form xdotool's mousemove takes.
    static juce::String at (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); }

    bool key (const char* name)
    {
        const bool sent = xdotool (juce::String ("key ") + name);
        // The 150 ms pump lets the key reach the editor before the caller checks anything.
        pumpMessages (150);
        return sent;
    }

    juce::String order()
    {
        juce::String result;
        // The library is read under the processor's libraryLock, the same lock that guards its
        // songs.
        const juce::ScopedLock sl (processor.libraryLock);
        for (const auto& song : processor.library.libraries[0].songs)
            result << song.title.substring (0, 1);
        return result;
    }
};
} // namespace

TEST_F (EditorControlsWindow, ClickSpaceLoopKeysDragAndDoubleClick)
{
    // xdotool sends keys to the focused window, so every shortcut below depends on the editor
    // holding the focus.
    ASSERT_TRUE (editor->hasKeyboardFocus (false));

    // A click selects the song without playing it.
    ASSERT_TRUE (xdotool ("mousemove " + at (rowMiddle (1)) + " click 1"));
    EXPECT_TRUE (waitUntil ([this] { return processor.currentSongIndex.load() == 1; }));
    // The extra pump gives a wrong start of playback time to show up before isPlaying is checked.
    pumpMessages (200);
    EXPECT_FALSE (processor.isPlaying());
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    // Space plays, and the transport moves on as blocks are rendered.
    ASSERT_TRUE (key ("space"));
    EXPECT_TRUE (waitUntil ([this] { return processor.isPlaying(); }));
    // About 1.997 s of blocks is rendered here, so the position must pass 1.0 s.
    playFor (2.0);
    const double firstPosition = processor.getPositionSeconds();
    EXPECT_GT (firstPosition, 1.0);

    ASSERT_TRUE (key ("s"));
    waitUntil ([this] { return processor.loopStartSeconds.load() > 0.0; });
    // Exact equality holds because no block is rendered between reading firstPosition and pressing
    // "s".
    EXPECT_DOUBLE_EQ (processor.loopStartSeconds.load(), firstPosition);

    playFor (1.5);
    const double secondPosition = processor.getPositionSeconds();
    EXPECT_GT (secondPosition, firstPosition + 1.0);
    ASSERT_TRUE (key ("e"));
    waitUntil ([this] { return processor.loopEndSeconds.load() > 0.0; });
    EXPECT_DOUBLE_EQ (processor.loopEndSeconds.load(), secondPosition);
    EXPECT_TRUE (processor.isPlaying());

    // Drag the current row (Bravo) onto the lower half of the last row.
    ASSERT_TRUE (xdotool ("mousemove " + at (rowMiddle (1)) + " mousedown 1"));
    pumpMessages (100);
    // The pointer moves in eight equal steps from row 1's middle to 18 px below row 3's top. For
    // example, step 4 lands halfway between the two points.
    for (int step = 1; step <= 8; ++step)
    {
        const auto from = rowMiddle (1), to = rowMiddle (3, 18);
        const auto p = from + (to - from) * step / 8;
        ASSERT_TRUE (xdotool ("mousemove " + at (p)));
        pumpMessages (60);
    }
    // An insert index of 4 is past the last of the four rows, which matches the lower-half target.
    EXPECT_TRUE (waitUntil ([this] { return Access::songList (*editor).dropInsertIndex == 4; }));
    ASSERT_TRUE (xdotool ("mouseup 1"));
    waitUntil ([this] { return order() != "ABCD"; });
    pumpMessages (100);

    // Bravo moves from index 1 to the end, and the current song and the selection follow it to
    // index 3.
    EXPECT_EQ (order(), "ACDB");
    EXPECT_EQ (processor.currentSongIndex.load(), 3);
    EXPECT_EQ (Access::songList (*editor).getSelectedRow(), 3);
    EXPECT_EQ (Access::songList (*editor).dropInsertIndex, -1);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    // A double click restarts a song and plays it; the editor keeps the keys.
    ASSERT_TRUE (xdotool ("mousemove " + at (rowMiddle (0)) + " click --repeat 2 --delay 80 1"));
    EXPECT_TRUE (waitUntil ([this] { return processor.currentSongIndex.load() == 0; }));
    EXPECT_TRUE (waitUntil ([this] { return processor.isPlaying(); }));
    // No blocks have been rendered since the restart, so the position is still close to zero.
    EXPECT_LT (processor.getPositionSeconds(), 0.5);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    // The arrows move the current song, not the list's selection.
    ASSERT_TRUE (key ("Down"));
    waitUntil ([this] { return order() == "CADB"; });
    EXPECT_EQ (order(), "CADB");
    EXPECT_EQ (processor.currentSongIndex.load(), 1);
    EXPECT_EQ (Access::songList (*editor).getSelectedRow(), 1);
}

TEST_F (EditorControlsWindow, ARowDragReleasedOutsideTheListChangesNothingAndKeepsTheKeys)
{
    // This point is 40 px right of and 30 px above the list's top-left corner, so the release
    // happens outside the list.
    const auto outside = Access::songList (*editor).getScreenBounds().getTopLeft().translated (40, -30);

    ASSERT_TRUE (xdotool ("mousemove " + at (rowMiddle (1)) + " mousedown 1"));
    pumpMessages (100);
    for (int step = 1; step <= 8; ++step)
    {
        const auto from = rowMiddle (1);
        ASSERT_TRUE (xdotool ("mousemove " + at (from + (outside - from) * step / 8)));
        pumpMessages (60);
    }
    ASSERT_TRUE (xdotool ("mouseup 1"));
    pumpMessages (300);

    EXPECT_EQ (order(), "ABCD");
    EXPECT_EQ (Access::songList (*editor).dropInsertIndex, -1);
    EXPECT_TRUE (waitUntil ([this] { return editor->hasKeyboardFocus (false); }));

    // The shortcuts work at once, without another click.
    ASSERT_TRUE (key ("Down"));
    // A single Down with no click first must already reorder the songs, which shows the keys came
    // back to the editor.
    EXPECT_TRUE (waitUntil ([this] { return order() != "ABCD"; }));
}

TEST_F (EditorControlsWindow, KeysTypedIntoAKnobsValueBoxStayThere)
{
    ASSERT_TRUE (xdotool ("mousemove " + at (rowMiddle (0)) + " click 1"));
    waitUntil ([this] { return processor.currentSongIndex.load() == 0; });
    ASSERT_EQ (processor.currentSongIndex.load(), 0);
    Access::tick (*editor);

    juce::Label* valueBox = nullptr;
    // The last Label child of the speed knob is taken as its value box.
    for (auto* child : Access::speedKnob (*editor).getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;
    ASSERT_NE (valueBox, nullptr);

    valueBox->showEditor();
    pumpMessages (150);
    ASSERT_NE (valueBox->getCurrentTextEditor(), nullptr);
    ASSERT_TRUE (valueBox->getCurrentTextEditor()->hasKeyboardFocus (false));

    // Space and "l" typed into the open text editor must start neither playback nor the loop.
    ASSERT_TRUE (key ("space"));
    ASSERT_TRUE (key ("l"));
    EXPECT_FALSE (processor.isPlaying());
    EXPECT_FALSE (processor.loopEnabled.load());
    // Even a direct space press on the editor must go unhandled and leave playback stopped while
    // the value box is being edited.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_FALSE (processor.isPlaying());
}

TEST_F (EditorControlsWindow, PositionSliderSeeksWhileDraggedAndIgnoresTheWheel)
{
    ASSERT_TRUE (xdotool ("mousemove " + at (rowMiddle (2)) + " click 1"));
    ASSERT_TRUE (waitUntil ([this] { return processor.currentSongIndex.load() == 2; }));
    pumpMessages (200);
    Access::tick (*editor); // the slider's range becomes the song's 20 s

    const auto track = Access::positionSlider (*editor).getScreenBounds();
    // Maps a proportion across the slider's screen width at its vertical centre. With a 20 s
    // range, 0.75 is roughly 15 s, and the 12 to 18 s bounds below leave room around that.
    auto pointAt = [&track] (float proportion)
    { return juce::Point<int> (track.getX() + juce::roundToInt ((float) track.getWidth() * proportion), track.getCentreY()); };

    // A wheel turn moves the slider but does not seek.
    ASSERT_TRUE (xdotool ("mousemove " + at (pointAt (0.5f)) + " click 4 click 4 click 4"));
    pumpMessages (200);
    EXPECT_NEAR (processor.getPositionSeconds(), 0.0, 0.01);

    ASSERT_TRUE (xdotool ("mousemove " + at (pointAt (0.25f)) + " mousedown 1"));
    pumpMessages (100);
    ASSERT_TRUE (xdotool ("mousemove " + at (pointAt (0.75f))));
    // The seek is checked before mouseup, so the position must change while the drag is still in
    // progress.
    waitUntil ([this] { return processor.getPositionSeconds() > 12.0; });
    const double whileDragged = processor.getPositionSeconds();
    ASSERT_TRUE (xdotool ("mouseup 1"));
    pumpMessages (100);

    EXPECT_GT (whileDragged, 12.0);
    EXPECT_LT (whileDragged, 18.0);
    // Releasing the button must leave the position where the drag put it, within 10 ms.
    EXPECT_NEAR (processor.getPositionSeconds(), whileDragged, 0.01);
}
