// Song selection, moving, seeking and the transport operations of the processor.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <chrono>

using TestAudio::TempFolder;

namespace
{
// Three short songs at a low rate, so long durations stay small on disk.
struct ThreeSongs
{
    // Writes A, B and C and adds each as a song in that order, so the list starts as "ABC"; the
    // clamp test below expects each song to end at 200 seconds.
    ThreeSongs()
    {
        for (const auto* name : { "A", "B", "C" })
        {
            auto file = temp.getFile (juce::String (name) + ".wav");
            // A failed write is reported here but does not stop construction, so later
            // expectations on that song fail in turn.
            EXPECT_TRUE (TestAudio::writeSineWav (file, 100.0, 200.0, 1000.0, 1));
            files.add (file);
            h.addSong (file);
        }
    }

    // Returns a reference into the harness's active library, so tests that change songs through it
    // change the stored library itself.
    CantrelLibrary::Library& active() { return h->library.libraries[(size_t) h->library.activeLibrary]; }

    // Joins the song titles in list order; with titles A, B and C a move of A to the end reads
    // "BCA".
    juce::String order()
    {
        juce::String text;
        for (auto& song : active().songs)
            text << song.title;
        return text;
    }

    // Members are destroyed in reverse order, so the harness goes before the temporary folder
    // holding its files is removed.
    TempFolder temp;
    juce::Array<juce::File> files;
    PlaybackHarness h;
};
} // namespace

TEST (TransportOperations, SelectOutOfRangeOnlyStoresTheParameters)
{
    ThreeSongs s;
    // Song 0 is selected first so there is a current song to receive the parameter change.
    s.h->selectSong (0);
    const int version = s.h->libraryVersion.load();
    s.h.setParameter ("baseSpeed", 80.0f);

    // -1 and 3 fall just outside the three songs on either side; neither moves the selection or
    // bumps the library version, yet the earlier parameter still lands in song 0.
    for (int index : { -1, 3 })
    {
        s.h->selectSong (index);
        EXPECT_EQ (s.h->libraryVersion.load(), version);
        EXPECT_EQ (s.h->currentSongIndex.load(), 0);
        EXPECT_EQ (s.active().selectedSongIndex, 0);
    }
    EXPECT_FLOAT_EQ (s.active().songs[0].baseSpeed, 80.0f);
}

TEST (TransportOperations, SelectCopiesSettingsAndRestartsTheSong)
{
    ThreeSongs s;
    s.active().songs[1].volumeDb = -12.0f;
    s.active().songs[1].baseSpeed = 70.0f;
    s.active().songs[1].pitchSemitones = -3;
    s.active().songs[1].halfSpeed = true;

    // Song 0 is playing when the loop and the -3 dB volume are set, so the later checks show what
    // selecting another song resets.
    ASSERT_TRUE (s.h.loadAndPlay (0));
    s.h.setParameter ("songVolume", -3.0f);
    s.h.setParameter ("muteSong", 1.0f);
    s.h.render (10);
    s.h->loopStartSeconds = 1.0;
    s.h->loopEndSeconds = 2.0;
    s.h->loopEnabled = true;

    s.h->selectSong (1);
    EXPECT_FALSE (s.h->isPlaying());
    EXPECT_EQ (s.h->getPositionSeconds(), 0.0);
    EXPECT_FALSE (s.h->loopEnabled.load());
    EXPECT_EQ (s.h->loopEndSeconds.load(), 0.0);
    EXPECT_FLOAT_EQ (s.active().songs[0].volumeDb, -3.0f); // the previous song kept the old values

    // Reads raw parameter values, which are in the parameters' own units (dB, percent, semitones),
    // not normalised 0..1.
    auto raw = [&] (const char* id) { return s.h->parameters.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (raw ("songVolume"), -12.0f);
    EXPECT_FLOAT_EQ (raw ("baseSpeed"), 70.0f);
    EXPECT_FLOAT_EQ (raw ("pitchSemitones"), -3.0f);
    EXPECT_FLOAT_EQ (raw ("halfSpeed"), 1.0f);
    // Mute was set while song 0 played; song 1 never stored a mute, so the copied value is 0.
    EXPECT_FLOAT_EQ (raw ("muteSong"), 0.0f);

    // Selecting the current song while it plays reloads it stopped at 0.
    s.h.loadAndPlay (1);
    s.h.render (5);
    s.h->selectSong (1);
    // The reload is called directly here, so the check covers both the reselect and the loaded
    // source.
    s.h->loadCurrentSource();
    EXPECT_FALSE (s.h->isPlaying());
    EXPECT_EQ (s.h->getPositionSeconds(), 0.0);
    EXPECT_NE (s.h->readerSource, nullptr);
}

TEST (TransportOperations, MoveKeepsTheSelectionOnItsSong)
{
    // "changes" says whether the move counts: if it does, the version goes up by one and
    // currentSongIndex takes the new selection.
    struct Case { int from, to, selected; const char* order; int newSelection; bool changes; };
    // Example: moving 0 to 2 with B selected at 1 shifts B to 0, so the selection follows it to 0.
    // A move onto its own slot still counts; an index out of range changes nothing.
    const Case cases[] = {
        { 0, 2, 0, "BCA", 2, true }, { 0, 2, 1, "BCA", 0, true }, { 0, 2, 2, "BCA", 1, true },
        { 2, 0, 0, "CAB", 1, true }, { 2, 0, 2, "CAB", 0, true }, { 0, 2, -1, "BCA", -1, true },
        { 1, 1, 2, "ABC", 2, true }, { 0, 3, 0, "ABC", 0, false }, { -1, 0, 0, "ABC", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + " sel " + juce::String (c.selected));
        ThreeSongs s;
        s.active().selectedSongIndex = c.selected;
        // 7 is no song's index, so an unchanged 7 shows that the move left currentSongIndex alone.
        s.h->currentSongIndex = 7;
        const int version = s.h->libraryVersion.load();

        s.h->moveSong (c.from, c.to);
        EXPECT_EQ (s.order(), juce::String (c.order));
        EXPECT_EQ (s.active().selectedSongIndex, c.newSelection);
        EXPECT_EQ (s.h->currentSongIndex.load(), c.changes ? c.newSelection : 7);
        EXPECT_EQ (s.h->libraryVersion.load(), version + (c.changes ? 1 : 0));
    }
}

TEST (TransportOperations, PositionsAreClampedToTheSong)
{
    struct Case { const char* name; double start; bool seek; double value; double expected; };
    // Seeks are relative to the start: 100 - 10 gives 90, 195 + 10 clamps to 200, and NaN resolves
    // to 0.
    const Case cases[] = {
        { "before the start", 0.0, false, -5.0, 0.0 },
        { "past the end", 0.0, false, 1000.0, 200.0 },
        { "inside", 0.0, false, 42.5, 42.5 },
        { "seek past the end", 195.0, true, 10.0, 200.0 },
        { "seek before the start", 4.0, true, -10.0, 0.0 },
        { "seek inside", 100.0, true, -10.0, 90.0 },
        { "not a number", 50.0, false, std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };

    ThreeSongs s;
    // One load serves every case, so each case sets its own start position before acting.
    ASSERT_TRUE (s.h.loadAndPlay (0, false));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        s.h->setPositionSeconds (c.start);
        if (c.seek)
            s.h->seekBySeconds (c.value);
        else
            s.h->setPositionSeconds (c.value);
        EXPECT_NEAR (s.h->getPositionSeconds(), c.expected, 1.0e-6);
    }
}

// With no song selected, setting, seeking and play all leave the transport stopped at 0.
TEST (TransportOperations, WithoutASelectedSongPositionsStayAtZero)
{
    ThreeSongs s;
    s.h->setPositionSeconds (30.0);
    s.h->seekBySeconds (10.0);
    EXPECT_EQ (s.h->getPositionSeconds(), 0.0);
    s.h->play();
    EXPECT_FALSE (s.h->isPlaying());
}

TEST (TransportOperations, PauseKeepsThePositionAndStopRewinds)
{
    ThreeSongs s;
    ASSERT_TRUE (s.h.loadAndPlay (0));
    s.h.render (20);
    s.h->pause();
    EXPECT_FALSE (s.h->isPlaying());
    const double paused = s.h->getPositionSeconds();
    // Twenty rendered blocks move the position past 0.2 seconds before the pause.
    EXPECT_GT (paused, 0.2);
    s.h.render (5); // a stopped transport does not move
    EXPECT_EQ (s.h->getPositionSeconds(), paused);

    s.h->play();
    s.h.render (1);
    EXPECT_GT (s.h->getPositionSeconds(), paused);

    s.h->stop();
    EXPECT_EQ (s.h->getPositionSeconds(), 0.0);
    s.h->play();
    EXPECT_TRUE (s.h->isPlaying());
}

TEST (TransportOperations, StopReturnsAtOnceWithoutAnAudioCallback)
{
    // No block is processed: a transport that waited for the audio callback to
    // acknowledge would hang here for about a second per call.
    ThreeSongs s;
    ASSERT_TRUE (s.h.loadAndPlay (0));
    const auto start = std::chrono::steady_clock::now();
    s.h->stop();
    s.h->play();
    s.h->pause();
    s.h->play();
    s.h->selectSong (1);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE (s.h->isPlaying());
    // Five calls must finish within a quarter second together, far under a wait of about a second
    // per call.
    EXPECT_LT (std::chrono::duration<double> (elapsed).count(), 0.25);
}

TEST (TransportOperations, PlayWhenLoadedStartsOnlyAReadableSong)
{
    ThreeSongs s;
    s.h->selectSong (0);
    // The flag asks the load to start playback; a successful load starts it and clears the flag.
    s.h->playWhenLoaded = true;
    s.h->loadCurrentSource();
    EXPECT_TRUE (s.h->isPlaying());
    EXPECT_FALSE (s.h->playWhenLoaded.load());

    // A missing file and a file no format reads: nothing plays, the flag ends false.
    const auto garbage = s.temp.getFile ("garbage.wav");
    garbage.replaceWithText ("RIFF but not really");
    // The three cases are a missing file, a text file named .wav and the temporary folder itself.
    for (const auto& file : { s.temp.getFile ("missing.wav"), garbage, s.temp.get() })
    {
        SCOPED_TRACE (file.getFileName());
        s.h->selectSong (s.h.addSong (file, 10.0));
        s.h->playWhenLoaded = true;
        s.h->loadCurrentSource();
        EXPECT_FALSE (s.h->isPlaying());
        EXPECT_FALSE (s.h->playWhenLoaded.load());
        EXPECT_EQ (s.h->readerSource, nullptr);
        // Rendering with no reader source must still run without a failure.
        s.h.render (2); // blocks without a source stay silent and harmless
    }
}

TEST (TransportOperations, PitchIsClampedAndStoredInTheSong)
{
    ThreeSongs s;
    // With no song selected the parameter takes 5 unchanged and no song stores it.
    s.h->setPitchSemitones (5); // no song selected: only the parameter changes
    EXPECT_FLOAT_EQ (s.h->parameters.getRawParameterValue ("pitchSemitones")->load(), 5.0f);

    s.h->selectSong (2);
    // 20 is clamped to 12, which goes to both the parameter and song 2; song 0 keeps 0.
    s.h->setPitchSemitones (20);
    EXPECT_FLOAT_EQ (s.h->parameters.getRawParameterValue ("pitchSemitones")->load(), 12.0f);
    EXPECT_EQ (s.active().songs[2].pitchSemitones, 12);
    EXPECT_EQ (s.active().songs[0].pitchSemitones, 0);
}

TEST (TransportOperations, EndOfSongStopsTheTransport)
{
    TempFolder temp;
    const auto file = temp.getFile ("short.wav");
    // A 0.1-second file, so twenty rendered blocks run past its end and the transport must stop by
    // itself.
    ASSERT_TRUE (TestAudio::writeSineWav (file, 440.0, 0.1));
    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
    h.render (20);
    EXPECT_FALSE (h->isPlaying());
}
