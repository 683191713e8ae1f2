/*
 * Checks that the editor's tick leaves the position slider's value alone while the mouse button is
 * held on it, yet still updates the slider's maximum from the song's duration. MouseOnEditor feeds
 * raw events through the editor's window peer, advancing its own clock by 10 on each event so the
 * toolkit sees them in order and as separate events.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
// Mouse events straight into the editor's window, in editor coordinates.
struct MouseOnEditor
{
    explicit MouseOnEditor (juce::Component& c) : window (c) {}

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 10;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    // Starts from the real clock and is only ever advanced by `send`.
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST (EditorPositionSlider, TickLeavesADraggedSliderAloneButKeepsItsRangeCurrent)
{
    // The temporary file's unique path is used as a folder and removed by hand at the end.
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();

    CantrelPlayerAudioProcessor processor;
    const auto file = EditorTestSupport::writeSineWav (folder, "tone", 70.0);
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Tone", 70.0, file } } } }, 0, 0);
    processor.loadCurrentSource();

    {
        CantrelPlayerAudioProcessorEditor editor (processor);
        editor.setTopLeftPosition (20, 20);
        editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor.setVisible (true);
        pumpMessages (200);
        ASSERT_NE (editor.getPeer(), nullptr);

        auto& slider = Access::positionSlider (editor);
        MouseOnEditor mouse (editor);
        // 120 pixels right of the slider's centre, so the value taken on press is above 1.
        const auto grip = slider.getBounds().toFloat().getCentre().translated (120.0f, 0.0f);

        mouse.send (grip, {});
        mouse.send (grip, juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE (slider.isMouseButtonDown());
        const auto dragged = slider.getValue();
        ASSERT_GT (dragged, 1.0);

        // While the button is down the tick changes the range, not the value.
        EditorTestSupport::editSelectedSong (processor, [] (CantrelLibrary::Song& song) { song.duration = 80.0; });
        Access::tick (editor);
        EXPECT_DOUBLE_EQ (slider.getValue(), dragged);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), 80.0);

        // A move with no buttons releases the press; the next tick then snaps the value back to
        // the playback position.
        mouse.send (grip, {});
        ASSERT_FALSE (slider.isMouseButtonDown());
        Access::tick (editor);
        EXPECT_NEAR (slider.getValue(), processor.getPositionSeconds(), 0.01);
    }

    folder.deleteRecursively();
}
