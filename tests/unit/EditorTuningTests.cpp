/*
 * Tests the Tune It flow. A click clears the current song's old result, starts a background
 * analysis on the editor's analysisPool, and shows "Analyzing..." while the button is disabled.
 * The result is delivered through the message loop and written into the song the click was made
 * for, even after that song moves or the active library changes. It is dropped if the song was
 * removed or the editor is gone. When the analysed song is still the current one, the song's pitch
 * and the pitchSemitones parameter are reset. The fixture writes 1.5-second sine files into a
 * scratch folder and reads songs back under libraryLock.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;
using EditorTestSupport::SongSpec;

namespace
{
struct EditorTuning : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    TestTones::ScratchFolder scratch;

    // Writes a 1.5-second mono sine file at 44.1 kHz (66150 samples) named after the song, and
    // returns its path.
    juce::File tone (const juce::String& name, double frequency)
    {
        const auto file = scratch.file (name + ".wav");
        const double rate = 44100.0;
        TestTones::writeAudioFile (file, { TestTones::sine (frequency, 0.5, rate, (int) (1.5 * rate)) }, rate);
        return file;
    }

    // Returns a copy of the song taken under libraryLock, so later edits to the library do not
    // change it.
    CantrelLibrary::Song songAt (int library, int index)
    {
        const juce::ScopedLock sl (processor.libraryLock);
        return processor.library.libraries[(size_t) library].songs[(size_t) index];
    }

    float pitchParameter() { return processor.parameters.getRawParameterValue ("pitchSemitones")->load(); }

    // Invokes the button's onClick handler directly, without going through mouse events.
    static void clickTuneIt (CantrelPlayerAudioProcessorEditor& e) { Access::tuneItButton (e).onClick(); }

    // Runs the message loop until the analysis has come back (the button is
    // restored only by the delivery of the latest analysis).
    static bool waitForDelivery (CantrelPlayerAudioProcessorEditor& e)
    {
        // Polls up to 400 times, pumping the message loop for 25 ms each time, which is about 10
        // seconds. It returns false if the label never comes back to "Tune It".
        for (int i = 0; i < 400; ++i)
        {
            if (Access::tuneItButton (e).getButtonText() == "Tune It")
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
        }
        return false;
    }
};
} // namespace

TEST_F (EditorTuning, ASharpRecordingFillsTheCurrentSongAndResetsItsPitch)
{
    // A 446 Hz tone against a 440 Hz reference is 1200 · log2(446/440), about 23.4 cents sharp.
    // The matching tuned speed is 440/446, about 98.7 %.
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Sharp", 1.5, tone ("sharp", 446.0) } } } }, 0, 0);
    EditorTestSupport::setParameter (processor, "pitchSemitones", 3.0f);
    EditorTestSupport::editSelectedSong (processor, [] (CantrelLibrary::Song& s) { s.pitchSemitones = 3; });
    CantrelPlayerAudioProcessorEditor editor (processor);

    clickTuneIt (editor);
    EXPECT_EQ (Access::tuneItButton (editor).getButtonText(), "Analyzing...");
    EXPECT_FALSE (Access::tuneItButton (editor).isEnabled());
    Access::tick (editor);
    EXPECT_EQ (Access::tuningReadout (editor).getText(), "Analyzing");
    EXPECT_EQ (Access::confidenceReadout (editor).getText(), "...");
    // The tick re-enables the button during the analysis, and the readouts already show the
    // running state.
    EXPECT_TRUE (Access::tuneItButton (editor).isEnabled()); // the tick allows a second click

    ASSERT_TRUE (waitForDelivery (editor));
    EXPECT_TRUE (Access::tuneItButton (editor).isEnabled());

    const auto song = songAt (0, 0);
    EXPECT_TRUE (song.tuningAnalysed);
    EXPECT_NEAR (song.detectedCents, 23.4f, 0.5f);
    EXPECT_NEAR (song.tunedSpeed, 98.7f, 0.1f);
    EXPECT_EQ (song.suggestedPitch, 0);
    EXPECT_EQ (song.pitchSemitones, 0);
    EXPECT_EQ (song.confidence, "High");
    // The song's pitch of 3 and the pitchSemitones parameter are both reset to 0 because the
    // analysed song is still current.
    EXPECT_EQ (pitchParameter(), 0.0f);

    Access::tick (editor);
    EXPECT_TRUE (Access::tuningReadout (editor).getText().endsWith (" cents sharp"));
    EXPECT_NEAR (Access::tuningReadout (editor).getText().getFloatValue(), 23.4f, 0.5f);
    EXPECT_EQ (Access::suggestedPitchReadout (editor).getText(), "0 st");
    EXPECT_EQ (Access::confidenceReadout (editor).getText(), "High");
}

// A click on a deleted file, a folder, or no current song must leave the button, libraryVersion
// and the job pool unchanged.
TEST_F (EditorTuning, AMissingFileOrNoSongDoesNothing)
{
    const auto gone = tone ("gone", 440.0);
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Gone", 1.5, gone }, { "Folder", 1.5, scratch.getFolder() } } } },
                                     0, 0);
    EditorTestSupport::editSelectedSong (processor, [] (CantrelLibrary::Song& s)
    {
        s.tuningAnalysed = true;
        s.detectedCents = -7.0f;
        s.confidence = "Medium";
    });
    // The file is deleted after the song entry exists, so the song keeps a path that no longer
    // points to a file.
    gone.deleteFile();
    CantrelPlayerAudioProcessorEditor editor (processor);

    const auto checkNothingHappens = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        const int version = processor.libraryVersion.load();
        clickTuneIt (editor);
        EXPECT_EQ (Access::tuneItButton (editor).getButtonText(), "Tune It");
        EXPECT_EQ (processor.libraryVersion.load(), version);
        EXPECT_EQ (Access::analysisPool (editor).getNumJobs(), 0);
    };

    checkNothingHappens ("deleted file");
    EXPECT_TRUE (songAt (0, 0).tuningAnalysed);
    // A refused click also keeps the song's earlier result instead of clearing it.
    EXPECT_FLOAT_EQ (songAt (0, 0).detectedCents, -7.0f);

    processor.selectSong (1);
    checkNothingHappens ("a folder");

    processor.currentSongIndex = -1;
    checkNothingHappens ("no current song");
}

TEST_F (EditorTuning, AResultFollowsItsSongWhenTheSongIsMoved)
{
    EditorTestSupport::setLibraries (processor,
                                     { { "Default",
                                         { { "Sharp", 1.5, tone ("sharp", 446.0) },
                                           { "Two", 1.5, tone ("two", 440.0) },
                                           { "Three", 1.5, tone ("three", 440.0) } } } },
                                     0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    clickTuneIt (editor);
    // The delivery can only run from the message loop, so the move lands first.
    processor.moveSong (0, 2);
    ASSERT_TRUE (waitForDelivery (editor));

    EXPECT_FALSE (songAt (0, 0).tuningAnalysed);
    EXPECT_FALSE (songAt (0, 1).tuningAnalysed);
    EXPECT_TRUE (songAt (0, 2).tuningAnalysed);
    EXPECT_EQ (songAt (0, 2).title, "Sharp");
    EXPECT_NEAR (songAt (0, 2).detectedCents, 23.4f, 0.5f);
}

TEST_F (EditorTuning, AResultForARemovedSongIsDropped)
{
    EditorTestSupport::setLibraries (processor,
                                     { { "Default",
                                         { { "Sharp", 1.5, tone ("sharp", 446.0) },
                                           { "Other", 1.5, tone ("other", 440.0) } } } },
                                     0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    // The song being analysed is erased and the next song becomes current before the result can be
    // delivered.
    clickTuneIt (editor);
    {
        const juce::ScopedLock sl (processor.libraryLock);
        auto& library = processor.library.libraries[0];
        library.songs.erase (library.songs.begin());
        library.selectedSongIndex = 0;
    }
    processor.currentSongIndex = 0;
    ++processor.libraryVersion;
    const int versionAfterRemoval = processor.libraryVersion.load();

    ASSERT_TRUE (waitForDelivery (editor));
    EXPECT_EQ (songAt (0, 0).title, "Other");
    // The result must not land on "Other", which took the removed song's index and keeps the
    // default "--" confidence.
    EXPECT_FALSE (songAt (0, 0).tuningAnalysed);
    EXPECT_EQ (songAt (0, 0).confidence, "--");
    // Dropping the result must not bump libraryVersion.
    EXPECT_EQ (processor.libraryVersion.load(), versionAfterRemoval);
}

TEST_F (EditorTuning, AResultStaysWithItsLibraryAfterASwitch)
{
    EditorTestSupport::setLibraries (processor,
                                     { { "Practice", { { "Sharp", 1.5, tone ("sharp", 446.0) } } },
                                       { "Gigs", { { "Other", 1.5, tone ("other", 440.0) } } } },
                                     0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    // The active library is switched before delivery; the result must still reach song 0 of the
    // first library.
    clickTuneIt (editor);
    {
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.activeLibrary = 1;
        processor.library.libraries[1].selectedSongIndex = 0;
    }
    processor.currentSongIndex = 0;
    EditorTestSupport::setParameter (processor, "pitchSemitones", 5.0f);

    ASSERT_TRUE (waitForDelivery (editor));
    EXPECT_TRUE (songAt (0, 0).tuningAnalysed);
    EXPECT_NEAR (songAt (0, 0).detectedCents, 23.4f, 0.5f);
    EXPECT_FALSE (songAt (1, 0).tuningAnalysed);
    // The analysed song is not the current one now: the pitch is left alone.
    EXPECT_EQ (pitchParameter(), 5.0f);
}

// A second click for another song replaces the first analysis; only the newer result may be
// written.
TEST_F (EditorTuning, ASecondClickSupersedesTheFirstAnalysis)
{
    EditorTestSupport::setLibraries (processor,
                                     { { "Default",
                                         { { "Sharp", 1.5, tone ("sharp", 446.0) },
                                           { "True", 1.5, tone ("true", 440.0) } } } },
                                     0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    clickTuneIt (editor);
    processor.selectSong (1);
    // The first click already cleared song 0's result, and the superseded analysis must not
    // restore it.
    clickTuneIt (editor);
    ASSERT_TRUE (waitForDelivery (editor));
    // Both jobs ran; let any straggling delivery arrive too.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_FALSE (songAt (0, 0).tuningAnalysed); // keeps its cleared result
    EXPECT_TRUE (songAt (0, 1).tuningAnalysed);
    // The 440 Hz tone matches the reference, so about 0 cents is expected.
    EXPECT_NEAR (songAt (0, 1).detectedCents, 0.0f, 0.5f);
}

TEST_F (EditorTuning, AResultArrivingAfterTheEditorIsGoneChangesNothing)
{
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Sharp", 1.5, tone ("sharp", 446.0) } } } }, 0, 0);
    const int versionBefore = processor.libraryVersion.load();
    {
        // The editor is destroyed right after the click, before any delivery can run from the
        // message loop.
        CantrelPlayerAudioProcessorEditor editor (processor);
        clickTuneIt (editor);
    }
    const int versionAfterClick = processor.libraryVersion.load();
    EXPECT_EQ (versionAfterClick, versionBefore + 1); // the click cleared the old result

    // The message loop gets 500 ms for a late delivery; none may change the song or the version.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_FALSE (songAt (0, 0).tuningAnalysed);
    EXPECT_EQ (processor.libraryVersion.load(), versionAfterClick);
}
