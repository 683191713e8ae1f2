/*
 * Tests the editor's timer tick, which copies processor state into the editor's controls and
 * readouts. Each test fills the processor's libraries through EditorTestSupport and sometimes
 * writes processor fields directly. It then builds an editor, calls Access::tick, and checks
 * labels, toggle states, enablement and knob values. The fixture owns one processor and a scratch
 * folder that exists between SetUp and TearDown. Some tests reuse one editor across several ticks,
 * so each tick must overwrite whatever the previous tick wrote.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;
using EditorTestSupport::SongSpec;

namespace
{
// Fixture shared by the tick tests. Tests that build their editor inside a scoped block destroy it
// before the test ends, so each tick must overwrite what an earlier tick wrote.
struct EditorTimer : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    // The TemporaryFile is used only to obtain an unused path; SetUp turns that path into a
    // directory.
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        // The directory is created here rather than at construction, so TearDown's recursive
        // delete always removes what SetUp made.
        folder = folderName.getFile();
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Builds count placeholder songs titled "Song 1", "Song 2" and so on, with lengths of 60 + i
    // seconds. For example, songs (7) gives index 3 a length of 63 seconds, which is the "1:03"
    // expected later.
    std::vector<SongSpec> songs (int count)
    {
        std::vector<SongSpec> result;
        for (int i = 0; i < count; ++i)
            result.push_back ({ "Song " + juce::String (i + 1), 60.0 + i });
        return result;
    }

    // The ten controls that need a current song; tests expect them all disabled without one and
    // all enabled with one.
    std::vector<juce::Component*> songControls (CantrelPlayerAudioProcessorEditor& e)
    {
        return { &Access::playButton (e),      &Access::stopButton (e),     &Access::halfSpeedButton (e),
                 &Access::positionSlider (e),  &Access::volumeKnob (e),     &Access::speedKnob (e),
                 &Access::pitchKnob (e),       &Access::tuneItButton (e),   &Access::loopButton (e),
                 &Access::removeSongButton (e) };
    }
};
} // namespace

// formatTime rounds to whole seconds with halves going to the even neighbour: 0.5 gives 0, 1.5 and
// 2.5 give 2, and 59.5 gives 60, shown as "1:00". Negative input clamps to "0:00". Minutes never
// roll into hours, so 3600 s is "60:00" and 6000 s is "100:00".
TEST (EditorTime, FormatsRoundedWholeSeconds)
{
    const std::pair<double, const char*> table[] = {
        { 0.0, "0:00" },   { 65.4, "1:05" },  { 754.2, "12:34" }, { 3600.0, "60:00" }, { -3.0, "0:00" },
        { 0.5, "0:00" },   { 1.5, "0:02" },   { 2.5, "0:02" },    { 59.5, "1:00" },    { 59.4, "0:59" },
        { 6000.0, "100:00" },
    };

    for (const auto& [seconds, text] : table)
        EXPECT_EQ (CantrelPlayerAudioProcessorEditor::formatTime (seconds), text) << seconds;
}

// Speed is shown with two decimals and a percent sign. Pitch is a signed whole number of
// semitones, with zero written without a sign.
TEST (EditorKnobTexts, SpeedAndPitchValueTexts)
{
    EXPECT_EQ (CantrelPlayerAudioProcessorEditor::speedValueText (100.0), "100.00%");
    EXPECT_EQ (CantrelPlayerAudioProcessorEditor::speedValueText (87.5), "87.50%");
    EXPECT_EQ (CantrelPlayerAudioProcessorEditor::pitchValueText (3.0), "+3 st");
    EXPECT_EQ (CantrelPlayerAudioProcessorEditor::pitchValueText (0.0), "0 st");
    EXPECT_EQ (CantrelPlayerAudioProcessorEditor::pitchValueText (-12.0), "-12 st");
}

// Every song control is expected to be off and the readouts to show placeholders, while the
// library and list controls stay usable.
TEST_F (EditorTimer, WithoutACurrentSongEverySongControlIsDisabledAndTheReadoutsSayNoSong)
{
    // Both "no selection" and "an index but an empty library" count as no song.
    const std::pair<int, int> cases[] = { { 3, -1 }, { 0, 2 } };

    for (const auto& [count, current] : cases)
    {
        // The selection passed here is -1. The next line then forces the case's index, so the {0,
        // 2} case points past an empty library.
        EditorTestSupport::setLibraries (processor, { { "Default", songs (count) } }, 0, -1);
        processor.currentSongIndex = current;
        CantrelPlayerAudioProcessorEditor editor (processor);
        Access::tick (editor);

        SCOPED_TRACE (count);
        EXPECT_EQ (Access::tuningReadout (editor).getText(), "No song");
        EXPECT_EQ (Access::suggestedPitchReadout (editor).getText(), "--");
        EXPECT_EQ (Access::confidenceReadout (editor).getText(), "--");
        EXPECT_EQ (Access::timeLabel (editor).getText(), "0:00  /  0:00");
        // With no song the slider range is expected to end at 0.01, not 0, with the value at 0.
        EXPECT_DOUBLE_EQ (Access::positionSlider (editor).getMaximum(), 0.01);
        EXPECT_DOUBLE_EQ (Access::positionSlider (editor).getValue(), 0.0);

        for (auto* c : songControls (editor))
            EXPECT_FALSE (c->isEnabled()) << c->getName();

        EXPECT_FALSE (Access::setLoopStartButton (editor).isEnabled());
        EXPECT_FALSE (Access::setLoopEndButton (editor).isEnabled());

        // The library and list controls keep their own enablement.
        for (juce::Component* c : { (juce::Component*) &Access::previousSongButton (editor),
                                    (juce::Component*) &Access::nextSongButton (editor),
                                    (juce::Component*) &Access::addSongButton (editor),
                                    (juce::Component*) &Access::libraryBox (editor),
                                    (juce::Component*) &Access::songList (editor) })
            EXPECT_TRUE (c->isEnabled());
    }
}

// Each row gives processor inputs and the three readout texts plus Tune It enablement the tick
// must produce.
TEST_F (EditorTimer, TuningReadoutsFollowTheSongAndTheAnalysisState)
{
    struct Case
    {
        bool running, hasSong, analysed;
        float cents;
        int suggested;
        const char* confidence;
        const char* tuning;
        const char* pitch;
        const char* confidenceText;
    };

    // A running analysis overrides everything with "Analyzing" and "...", even with no song.
    // Otherwise an analysed song shows the magnitude of the cents to one decimal with flat or
    // sharp: -12.34 gives "12.3 cents flat", 7.06 gives "7.1 cents sharp", and 0 counts as sharp.
    // An unanalysed song shows "Not analyzed". Tune It follows only whether there is a song, even
    // while an analysis runs.
    const Case cases[] = {
        { true, true, true, -12.34f, 2, "High", "Analyzing", "...", "..." },
        { true, false, false, 0.0f, 0, "--", "Analyzing", "...", "..." },
        { false, true, true, -12.34f, 2, "High", "12.3 cents flat", "+2 st", "High" },
        { false, true, true, 0.0f, 0, "Low", "0.0 cents sharp", "0 st", "Low" },
        { false, true, true, 7.06f, -1, "Medium", "7.1 cents sharp", "-1 st", "Medium" },
        { false, true, false, 5.0f, 3, "High", "Not analyzed", "--", "--" },
        { false, false, false, 0.0f, 0, "--", "No song", "--", "--" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tuning);
        // Song index 1 is selected when the case has a song, so editSelectedSong edits that entry.
        EditorTestSupport::setLibraries (processor, { { "Default", songs (2) } }, 0, c.hasSong ? 1 : -1);
        if (c.hasSong)
            EditorTestSupport::editSelectedSong (processor, [&] (CantrelLibrary::Song& song)
            {
                song.tuningAnalysed = c.analysed;
                song.detectedCents = c.cents;
                song.suggestedPitch = c.suggested;
                song.confidence = c.confidence;
            });

        CantrelPlayerAudioProcessorEditor editor (processor);
        // The running flag is set before the tick because the tick decides the readouts from it.
        Access::setAnalysisRunning (editor, c.running);
        Access::tick (editor);

        EXPECT_EQ (Access::tuningReadout (editor).getText(), c.tuning);
        EXPECT_EQ (Access::suggestedPitchReadout (editor).getText(), c.pitch);
        EXPECT_EQ (Access::confidenceReadout (editor).getText(), c.confidenceText);
        EXPECT_EQ (Access::tuneItButton (editor).isEnabled(), c.hasSong);
    }
}

// The loop readout has three states. With the loop off it shows "Loop is off". With the loop on
// and the end not after the start (10 to 10, or 12 to 3) it shows "Set loop points". With a valid
// loop it shows formatTime of both ends, so 5.4 to 65.6 gives "0:05  to  1:06".
TEST_F (EditorTimer, LoopReadoutAndLoopButtonsFollowTheLoop)
{
    struct Case
    {
        bool enabled;
        double start, end;
        const char* text;
    };

    const Case cases[] = {
        { false, 0.0, 0.0, "Loop is off" },
        { false, 5.0, 9.0, "Loop is off" },
        { true, 0.0, 0.0, "Set loop points" },
        { true, 10.0, 10.0, "Set loop points" },
        { true, 12.0, 3.0, "Set loop points" },
        { true, 5.4, 65.6, "0:05  to  1:06" },
    };

    // One editor serves every case, so each tick must rewrite the readout and the button states
    // from the current loop fields.
    EditorTestSupport::setLibraries (processor, { { "Default", songs (1) } }, 0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    for (const auto& c : cases)
    {
        processor.loopEnabled = c.enabled;
        processor.loopStartSeconds = c.start;
        processor.loopEndSeconds = c.end;
        Access::tick (editor);

        EXPECT_EQ (Access::loopReadout (editor).getText(), c.text);
        // The loop button always stays enabled while a song is selected; only the set-start and
        // set-end buttons follow the loop flag.
        EXPECT_EQ (Access::loopButton (editor).getToggleState(), c.enabled);
        EXPECT_EQ (Access::setLoopStartButton (editor).isEnabled(), c.enabled);
        EXPECT_EQ (Access::setLoopEndButton (editor).isEnabled(), c.enabled);
        EXPECT_TRUE (Access::loopButton (editor).isEnabled());
    }

    // The tick only reads the loop.
    EXPECT_TRUE (processor.loopEnabled.load());
    // These values come from the last case, so they show that the tick left the processor's loop
    // fields as written.
    EXPECT_DOUBLE_EQ (processor.loopStartSeconds.load(), 5.4);
}

// Parameters are set before the editor exists, so the first tick alone must carry them into the
// knobs and buttons.
TEST_F (EditorTimer, SongCountAndKnobsShowTheProcessor)
{
    EditorTestSupport::setLibraries (processor, { { "Default", songs (7) } }, 0, 3);
    EditorTestSupport::setParameter (processor, "songVolume", -12.5f);
    EditorTestSupport::setParameter (processor, "baseSpeed", 87.5f);
    EditorTestSupport::setParameter (processor, "pitchSemitones", -5.0f);
    EditorTestSupport::setParameter (processor, "halfSpeed", 1.0f);

    CantrelPlayerAudioProcessorEditor editor (processor);
    Access::tick (editor);

    // The count label pairs the library's song count with a fixed total, "7 / 100".
    EXPECT_EQ (Access::songCountLabel (editor).getText(), "7 / 100");
    // The float parameters are compared within 1e-4 to allow for their float storage.
    EXPECT_NEAR (Access::volumeKnob (editor).getValue(), -12.5, 1e-4);
    EXPECT_NEAR (Access::speedKnob (editor).getValue(), 87.5, 1e-4);
    EXPECT_DOUBLE_EQ (Access::pitchKnob (editor).getValue(), -5.0);
    EXPECT_TRUE (Access::halfSpeedButton (editor).getToggleState());
    // Song index 3 from songs (7) is 63 seconds long, so the total reads "1:03" and the slider
    // range ends at 63.
    EXPECT_EQ (Access::timeLabel (editor).getText(), "0:00  /  1:03");
    EXPECT_DOUBLE_EQ (Access::positionSlider (editor).getMaximum(), 63.0);

    for (auto* c : songControls (editor))
        EXPECT_TRUE (c->isEnabled()) << c->getName();
}

// Records, for every value-change callback on the three knobs and the position slider, whether the
// editor's updatingControls guard was set when it fired.
TEST_F (EditorTimer, WritesIntoControlsHappenUnderTheEchoGuard)
{
    EditorTestSupport::setLibraries (processor, { { "Default", songs (2) } }, 0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    std::vector<bool> guardSeen;
    for (auto* knob : { &Access::volumeKnob (editor), &Access::speedKnob (editor), &Access::pitchKnob (editor),
                        &Access::positionSlider (editor) })
        knob->onValueChange = [&] { guardSeen.push_back (Access::updatingControls (editor)); };

    EditorTestSupport::setParameter (processor, "songVolume", 3.0f);
    EditorTestSupport::setParameter (processor, "baseSpeed", 110.0f);
    EditorTestSupport::setParameter (processor, "pitchSemitones", 4.0f);
    // If the tick sends no notifications, guardSeen stays empty and the loop below checks nothing.
    // Any callback that does fire must see the guard set.
    Access::tick (editor);

    // The tick writes without notification; any echo that did arrive would see the guard.
    for (const bool seen : guardSeen)
        EXPECT_TRUE (seen);
    // The guard must be cleared once the tick returns, or later user edits would be taken as
    // echoes.
    EXPECT_FALSE (Access::updatingControls (editor));
    EXPECT_DOUBLE_EQ (Access::pitchKnob (editor).getValue(), 4.0);

    // A user's change arrives outside the guard.
    Access::volumeKnob (editor).setValue (-20.0, juce::sendNotificationSync);
    // The synchronous setValue guarantees at least one recorded call; its entry must show the
    // guard unset.
    ASSERT_FALSE (guardSeen.empty());
    EXPECT_FALSE (guardSeen.back());
}

// While a knob's text box is being edited, the tick must not overwrite that knob's value, but
// other knobs still follow their parameters.
TEST_F (EditorTimer, KnobBeingTypedIntoKeepsItsValue)
{
    EditorTestSupport::setLibraries (processor, { { "Default", songs (1) } }, 0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);
    Access::tick (editor);

    juce::Label* box = nullptr;
    // The knob's text box is found as a Label child of the slider; if several match, the last one
    // is used.
    for (auto* child : Access::speedKnob (editor).getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);

    EditorTestSupport::setParameter (processor, "baseSpeed", 70.0f);
    EditorTestSupport::setParameter (processor, "songVolume", 0.0f);
    Access::tick (editor);
    // Speed keeps its earlier value of 100 while the box is open. Volume, which is not being
    // edited, takes the new 0.
    EXPECT_NEAR (Access::speedKnob (editor).getValue(), 100.0, 1e-4);
    EXPECT_NEAR (Access::volumeKnob (editor).getValue(), 0.0, 1e-4);

    // Passing true closes the editor and discards the typed text, so the next tick is free to
    // write 70 into the knob.
    box->hideEditor (true);
    Access::tick (editor);
    EXPECT_NEAR (Access::speedKnob (editor).getValue(), 70.0, 1e-4);
}

TEST_F (EditorTimer, PlayingSongShowsPauseAndItsPosition)
{
    // A 70-second tone is written and loaded so the total reads "1:10". The position of 65.4 s
    // shows as "1:05" and sits within 0.01 on the slider.
    const auto file = EditorTestSupport::writeSineWav (folder, "tone", 70.0);
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Tone", 70.0, file } } } }, 0, 0);
    processor.loadCurrentSource();
    processor.setPositionSeconds (65.4);

    CantrelPlayerAudioProcessorEditor editor (processor);
    Access::tick (editor);
    // The tone is only loaded, not started, so the button reads "Play" and is untoggled.
    EXPECT_EQ (Access::playButton (editor).getButtonText(), "Play");
    EXPECT_FALSE (Access::playButton (editor).getToggleState());
    EXPECT_EQ (Access::timeLabel (editor).getText(), "1:05  /  1:10");
    EXPECT_NEAR (Access::positionSlider (editor).getValue(), 65.4, 0.01);
    EXPECT_DOUBLE_EQ (Access::positionSlider (editor).getMaximum(), 70.0);

    processor.play();
    Access::tick (editor);
    EXPECT_EQ (Access::playButton (editor).getButtonText(), "Pause");
    EXPECT_TRUE (Access::playButton (editor).getToggleState());

    // A busy audio lock shows the state the audio thread last published, not a
    // momentary stop at 0:00.
    {
        // The helper thread holds audioLock and spins until release. If the tick waited for that
        // lock the test would hang, because release is only set after the tick returns.
        std::atomic<bool> held { false }, release { false };
        std::thread audio ([&]
        {
            const juce::ScopedLock sl (processor.audioLock);
            held = true;
            while (! release)
                std::this_thread::yield();
        });
        // Waits until the lock is really held, so the tick below runs while it is taken.
        while (! held)
            std::this_thread::yield();

        Access::tick (editor);
        release = true;
        audio.join();
    }
    EXPECT_EQ (Access::playButton (editor).getButtonText(), "Pause");
    EXPECT_EQ (Access::timeLabel (editor).getText(), "1:05  /  1:10");

    processor.pause();
    Access::tick (editor);
    EXPECT_EQ (Access::playButton (editor).getButtonText(), "Play");
}

// The box and list must be rebuilt whenever libraryVersion changes, while keeping the processor's
// current song and loop untouched.
TEST_F (EditorTimer, LibraryChangesRebuildTheBoxAndListWithoutReselectingTheSong)
{
    EditorTestSupport::setLibraries (processor, { { "Default", songs (2) }, { "Jazz", songs (3) } }, 1, 2);
    processor.loopEnabled = true;
    processor.loopStartSeconds = 1.0;
    processor.loopEndSeconds = 4.0;

    CantrelPlayerAudioProcessorEditor editor (processor);
    auto& box = Access::libraryBox (editor);
    auto& list = Access::songList (editor);

    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "Default");
    // Combo-box item IDs are library index + 1, so Jazz at index 1 has ID 2 and is the selected
    // ID.
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), "Jazz");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Jazz");
    EXPECT_EQ (list.getModel()->getNumRows(), 3);
    EXPECT_EQ (list.getSelectedRow(), 2);
    // The flag being false after construction means list selection changes are not left muted.
    EXPECT_FALSE (list.suppressSelectionChange);

    // A change made elsewhere shows on the next tick.
    {
        // The edit is made under libraryLock and announced only by bumping libraryVersion. The
        // tick compares that version with lastLibraryVersion to decide whether to rebuild.
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.libraries.push_back ({ "Rock", {}, -1 });
        processor.library.libraries[1].songs.erase (processor.library.libraries[1].songs.begin());
        processor.library.libraries[1].selectedSongIndex = 0;
    }
    processor.currentSongIndex = 0;
    ++processor.libraryVersion;

    Access::tick (editor);
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (2), "Rock");
    // Removing the first of Jazz's three songs leaves two rows, with row 0 selected to match the
    // processor.
    EXPECT_EQ (list.getModel()->getNumRows(), 2);
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_EQ (Access::lastLibraryVersion (editor), processor.libraryVersion.load());

    // Re-selecting the current row did not select the song again (that would clear the loop).
    EXPECT_TRUE (processor.loopEnabled.load());
    EXPECT_DOUBLE_EQ (processor.loopEndSeconds.load(), 4.0);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);
}

// The tuner view receives the analyser's readings only when tunerTrayOpen is set.
TEST_F (EditorTimer, TunerReadingsReachTheViewOnlyWhileTheTrayIsShown)
{
    processor.pitchAnalyser.pitchHz = 440.0f;
    processor.pitchAnalyser.confidence = 0.9f;
    processor.pitchAnalyser.inputLevel = 0.3f;

    {
        // This editor is scoped so it is destroyed before the second one is built against the same
        // processor.
        CantrelPlayerAudioProcessorEditor editor (processor);
        Access::tick (editor);
        EXPECT_FALSE (CantrelTunerViewTestAccess::reading (Access::tunerView (editor)).valid);
    }

    processor.tunerTrayOpen = true;
    processor.tunerReferenceA = 442.0f;
    // The analyser values are written again before the second editor is built.
    processor.pitchAnalyser.pitchHz = 440.0f;
    processor.pitchAnalyser.confidence = 0.9f;
    processor.pitchAnalyser.inputLevel = 0.3f;
    CantrelPlayerAudioProcessorEditor editor (processor);
    Access::tick (editor);

    const auto& reading = CantrelTunerViewTestAccess::reading (Access::tunerView (editor));
    EXPECT_TRUE (reading.valid);
    EXPECT_EQ (reading.noteName, "A4");
    // With the reference A at 442 Hz, a 440 Hz reading is 1200 · log2(440/442), about -7.85 cents,
    // still named A4.
    EXPECT_NEAR (reading.cents, 1200.0 * std::log2 (440.0 / 442.0), 0.05);
    EXPECT_FLOAT_EQ (CantrelTunerViewTestAccess::level (Access::tunerView (editor)), 0.3f);
}
