// Times how long each of the system's threads takes to end when it is
// stopped while busy, and counts the threads the toolkit killed and the waits
// that ran past their patience (both announced in the log):
// - the editor's tuning-analysis worker: editors opened and closed idle (as a
//   test that opens many editors does), and closed while "Tune It" opens a
//   long compressed song;
// - the reader thread: the processor destroyed while the reader decodes a
//   compressed song after jumps;
// - the analysis thread: stopped while it analyses frame after frame.
// Run it beside other work to see a busy machine.
// Arguments: [scale of the counts] [a 10-minute AAC song to use].

#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"
#include "support/EditorTestAccess.h"
#include "support/LogCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using Access = CantrelEditorTestAccess;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

void report (const char* what, std::vector<double> times, const LogCapture& log)
{
    std::sort (times.begin(), times.end());
    const auto lines = juce::StringArray::fromLines (log.text());
    int kills = 0, overruns = 0;
    for (const auto& line : lines)
    {
        kills += line.containsIgnoreCase ("killing thread") ? 1 : 0;
        overruns += line.contains ("has not ended within") ? 1 : 0;
    }

    std::printf ("%-48s n=%3d  median %8.1f ms  max %8.1f ms  killed %d  waits past patience %d\n", what,
                 (int) times.size(), times[times.size() / 2], times.back(), kills, overruns);
    std::fflush (stdout);
}

// One library holding the song, selected.
void holdSong (CantrelPlayerAudioProcessor& processor, const juce::File& file)
{
    {
        const juce::ScopedLock sl (processor.libraryLock);
        CantrelLibrary::Library library;
        library.name = "Practice";
        CantrelLibrary::Song song;
        song.title = "Long";
        song.duration = 600.0;
        song.file = file;
        library.songs.push_back (song);
        library.selectedSongIndex = 0;
        processor.library.libraries = { library };
        processor.library.activeLibrary = 0;
    }

    processor.currentSongIndex = 0;
    ++processor.libraryVersion;
}

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

void idleEditors (int cycles)
{
    LogCapture log;
    CantrelPlayerAudioProcessor processor;
    std::vector<double> times;

    for (int i = 0; i < cycles; ++i)
    {
        auto editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        const auto start = nowMs();
        editor.reset();
        times.push_back (nowMs() - start);
    }

    report ("editor closed, worker idle", times, log);
}

void editorsClosedWhileTuning (const juce::File& song, int cycles)
{
    LogCapture log;
    CantrelPlayerAudioProcessor processor;
    holdSong (processor, song);
    std::vector<double> times;

    for (int i = 0; i < cycles; ++i)
    {
        auto editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        Access::tuneItButton (*editor).onClick();
        juce::Thread::sleep (50 + 40 * (i % 5)); // somewhere inside opening the song
        const auto start = nowMs();
        editor.reset();
        times.push_back (nowMs() - start);
        pump (5);
    }

    report ("editor closed while Tune It opens a long song", times, log);
}

void processorsDestroyedWhileReading (const juce::File& song, int cycles)
{
    LogCapture log;
    std::vector<double> times;

    for (int i = 0; i < cycles; ++i)
    {
        auto processor = std::make_unique<CantrelPlayerAudioProcessor>();
        holdSong (*processor, song);
        processor->prepareToPlay (44100.0, 512);
        processor->loadCurrentSource();

        // Jumps keep the reader decoding from a new place.
        for (int jump = 0; jump < 5; ++jump)
        {
            processor->setPositionSeconds (37.0 * (i * 5 + jump) + 11.0);
            juce::Thread::sleep (3);
        }

        const auto start = nowMs();
        processor.reset();
        times.push_back (nowMs() - start);
    }

    report ("processor destroyed while the reader decodes", times, log);
}

void analysisStoppedWhileBusy (int cycles)
{
    LogCapture log;
    AmbrelPitchAnalyser analyser;
    juce::AudioBuffer<float> block (1, 4096);
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0));

    std::vector<double> times;
    for (int i = 0; i < cycles; ++i)
    {
        analyser.prepare (48000.0);
        analyser.enabled = true;
        for (int n = 0; n < 8; ++n)
        {
            analyser.captureBlock (block, 1);
            juce::Thread::sleep (1);
        }

        const auto start = nowMs();
        analyser.stopAnalysis();
        times.push_back (nowMs() - start);
    }

    report ("analysis thread stopped while analysing", times, log);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int scale = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 1;

    // Encoding takes long on a busy machine: a song made earlier can be given.
    compressed_fixtures::TemporaryFolder folder;
    auto song = folder.getChild ("long.m4a");

    if (argc > 2)
    {
        song = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    }
    else
    {
        auto signal = compressed_fixtures::makeSignal (2, 44100 * 600, 44100.0);
        if (! compressed_fixtures::makeEncodedFile (song, signal, 44100.0, { "-c:a", "aac", "-b:a", "64k" }))
        {
            std::printf ("could not encode the test song (is ffmpeg installed?)\n");
            return 1;
        }
    }

    {
        juce::AudioFormatManager formats;
        registerCantrelPlayerAudioFormats (formats);
        const auto start = nowMs();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (song));
        std::printf ("opening the 10-minute AAC song alone: %.1f ms\n", nowMs() - start);
    }

    idleEditors (100 * scale);
    editorsClosedWhileTuning (song, 10 * scale);
    processorsDestroyedWhileReading (song, 20 * scale);
    analysisStoppedWhileBusy (100 * scale);
    return 0;
}
