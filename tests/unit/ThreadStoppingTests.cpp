#include "platform/CompressedAudioFormats.h"
#include "platform/ThreadStopping.h"
#include "support/CompressedAudioFixtures.h"
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

// Each of the system's threads is stopped while it is busy: it must see the
// request, end by itself and leave nothing half done. A thread the toolkit
// kills announces it through the log, so every test watches the log.

namespace
{
void spinFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::yield();
}

// Waits for the flag, at most 30 s, so that a thread that never gets there
// fails its test instead of holding up the run.
bool waitUntil (const std::atomic<bool>& flag)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (! flag.load())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

// A step that outlasts the patience is waited for and reported, never cut
// short; a thread that sees the request ends quietly.
TEST (ThreadStopping, AThreadIsWaitedForAndReportedWhenItOutlastsThePatience)
{
    struct Worker : juce::Thread
    {
        explicit Worker (int stepMs) : juce::Thread ("stopping test worker"), step (stepMs) {}
        ~Worker() override { stopThread (-1); }

        void run() override
        {
            running = true;
            if (step > 0)
                spinFor (step); // a long step without a look at the request
            while (! threadShouldExit())
                wait (-1);
            finished = true;
        }

        const int step;
        std::atomic<bool> running { false }, finished { false };
    };

    struct Case { int stepMs; bool endsInTime; };
    for (const auto c : { Case { 0, true }, Case { 400, false } })
    {
        SCOPED_TRACE ("step " + juce::String (c.stepMs) + " ms");
        LogCapture log;
        Worker worker (c.stepMs);
        worker.startThread();
        ASSERT_TRUE (waitUntil (worker.running));

        EXPECT_EQ (ThreadStopping::stopWithoutForce (worker, c.endsInTime ? 10000 : 50), c.endsInTime);
        EXPECT_TRUE (worker.finished.load());
        EXPECT_FALSE (worker.isThreadRunning());
        EXPECT_FALSE (log.mentionsAKill()) << log.text();

        if (c.endsInTime)
            EXPECT_TRUE (log.isEmpty()) << log.text();
        else
            EXPECT_TRUE (log.text().contains ("\"stopping test worker\" has not ended within 50 ms")
                         && log.text().contains ("\"stopping test worker\" ended after")) << log.text();
    }
}

// The pool's own destructor kills a worker that has not ended half a second
// after the jobs are gone; a worker still busy then (here: freeing a job that
// takes long to free; on a busy machine: not yet scheduled again) would be
// killed and its pool freed under it. Closing the editor waits for it instead.
TEST (ThreadStopping, ClosingTheEditorWaitsForThePoolWorkerToEndByItself)
{
    struct SlowToFreeJob : juce::ThreadPoolJob
    {
        SlowToFreeJob (std::atomic<bool>& s, std::atomic<bool>& f) : juce::ThreadPoolJob ("slow to free"), started (s), freed (f) {}

        ~SlowToFreeJob() override
        {
            spinFor (1200);
            freed = true;
        }

        JobStatus runJob() override
        {
            started = true;
            while (! shouldExit())
                juce::Thread::sleep (1);
            return jobHasFinished;
        }

        std::atomic<bool>& started;
        std::atomic<bool>& freed;
    };

    LogCapture log;
    CantrelPlayerAudioProcessor processor;
    std::atomic<bool> started { false }, freed { false };
    {
        CantrelPlayerAudioProcessorEditor editor (processor);
        CantrelEditorTestAccess::analysisPool (editor).addJob (new SlowToFreeJob (started, freed), true);
        ASSERT_TRUE (waitUntil (started));
    }

    EXPECT_TRUE (freed.load());
    EXPECT_FALSE (log.mentionsAKill()) << log.text();
}

// The reader thread is asked to stop before its song is taken away, so a read
// under way ends at once instead of holding the closing processor up.
TEST (ThreadStopping, DestroyingTheProcessorStopsTheReaderInsideARead)
{
    // A song whose reads past the start (after the transport's prefill, so
    // that loading returns) take until the reading thread is asked to stop,
    // or at most a few seconds.
    struct Flags
    {
        std::atomic<bool> reading { false }, sawStop { false };
    };

    struct SlowReader : juce::AudioFormatReader
    {
        SlowReader (juce::InputStream* in, Flags& f) : juce::AudioFormatReader (in, "slow"), flags (f)
        {
            sampleRate = 44100.0;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            numChannels = 2;
            lengthInSamples = 44100 * 60;
        }

        bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int numSamples) override
        {
            if (start >= 16384)
            {
                flags.reading = true;
                const auto end = juce::Time::getMillisecondCounter() + 4000;
                while (juce::Time::getMillisecondCounter() < end && ! flags.sawStop)
                {
                    flags.sawStop = juce::Thread::currentThreadShouldExit();
                    juce::Thread::sleep (1);
                }
            }

            for (int ch = 0; ch < numDest; ++ch)
                if (dest[ch] != nullptr)
                    juce::zeromem (dest[ch] + startOffset, sizeof (int) * (size_t) numSamples);
            return true;
        }

        Flags& flags;
    };

    struct SlowFormat : juce::AudioFormat
    {
        explicit SlowFormat (Flags& f) : juce::AudioFormat ("Slow test audio", ".slow"), flags (f) {}
        juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
        juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
        {
            if (in->readString() == "slow")
                return new SlowReader (in, flags);
            if (deleteStreamIfOpeningFails)
                delete in;
            return nullptr;
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

        Flags& flags;
    };

    compressed_fixtures::TemporaryFolder folder;
    const auto file = folder.getChild ("song.slow");
    // Opening refuses a compressed file that claims more frames than its bytes
    // can hold, so the file is as large as a real minute of audio could be.
    {
        juce::MemoryOutputStream bytes;
        bytes.writeString ("slow");
        bytes.writeRepeatedByte (0, 64 * 1024);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    LogCapture log;
    Flags flags;
    auto processor = std::make_unique<CantrelPlayerAudioProcessor>();
    processor->formatManager.registerFormat (new SlowFormat (flags), false);
    EditorTestSupport::setLibraries (*processor, { { "Practice", { { "Slow", 60.0, file } } } }, 0, 0);
    processor->prepareToPlay (44100.0, 512);
    processor->loadCurrentSource();
    ASSERT_TRUE (waitUntil (flags.reading)) << "the song's reads never reached the slow part";

    processor.reset();

    EXPECT_TRUE (flags.sawStop.load());
    EXPECT_FALSE (log.mentionsAKill()) << log.text();
}

// Most of a frame's analysis is one long loop: a thread that is being stopped
// leaves the frame there and publishes nothing, while the same frame analysed
// on a thread that goes on gives its pitch.
TEST (ThreadStopping, TheAnalysisLeavesAFrameUnfinishedWhenItsThreadIsStopping)
{
    struct Analysing : juce::Thread
    {
        Analysing (AmbrelPitchAnalyser& a, AmbrelPitchAnalyser::AnalysisFrame& f, bool stop)
            : juce::Thread ("analysing"), analyser (a), frame (f), stopFirst (stop) {}

        void run() override
        {
            if (stopFirst)
                signalThreadShouldExit();
            analyser.analyseFrame (frame);
        }

        AmbrelPitchAnalyser& analyser;
        AmbrelPitchAnalyser::AnalysisFrame& frame;
        const bool stopFirst;
    };

    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;
    AmbrelPitchAnalyser::AnalysisFrame frame;
    frame.sampleRate = 48000.0;
    for (int i = 0; i < AmbrelPitchAnalyser::frameLength; ++i)
        frame.samples[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0);

    for (const bool stopping : { true, false })
    {
        SCOPED_TRACE (stopping ? "stopping" : "going on");
        analyser.pitchHz = -1.0f;
        Analysing thread (analyser, frame, stopping);
        thread.startThread();
        ASSERT_TRUE (thread.waitForThreadToExit (60000));

        if (stopping)
            EXPECT_EQ (analyser.pitchHz.load(), -1.0f);
        else
            EXPECT_NEAR (analyser.pitchHz.load(), 220.0f, 0.5f);
    }
}

// A compressed song read on a thread that is being stopped is given up rather
// than decoded to the end (opening a long song scans all of it; a jump may
// decode a whole segment); what it had decoded stays exact for later reads.
TEST (ThreadStopping, ACompressedSongGivesUpOnAStoppingThreadAndStaysExact)
{
    compressed_fixtures::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    registerCantrelPlayerAudioFormats (formats);

    for (const auto* name : { "song.m4a", "song.mp3" })
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChild (name);
        auto signal = compressed_fixtures::makeSignal (2, 44100 * 12, 44100.0);
        ASSERT_TRUE (compressed_fixtures::makeEncodedFile (file, signal, 44100.0,
                                                           juce::String (name).endsWith ("mp3")
                                                               ? juce::StringArray { "-c:a", "libmp3lame" }
                                                               : juce::StringArray { "-c:a", "aac" }));

        std::unique_ptr<juce::AudioFormatReader> reference (formats.createReaderFor (file));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (reader, nullptr);

        constexpr int start = 44100 * 8, count = 8192;
        juce::AudioBuffer<float> expected (2, count), whileStopping (2, count), afterwards (2, count);
        reference->read (&expected, 0, count, start, true, true);
        ASSERT_GT (expected.getMagnitude (0, count), 0.1f);

        struct StoppingReader : juce::Thread
        {
            StoppingReader() : juce::Thread ("stopping reader") {}
            void run() override
            {
                signalThreadShouldExit();
                reader->read (buffer, 0, buffer->getNumSamples(), start, true, true);
                opened.reset (formats->createReaderFor (file));
            }

            juce::AudioFormatReader* reader = nullptr;
            juce::AudioBuffer<float>* buffer = nullptr;
            juce::AudioFormatManager* formats = nullptr;
            juce::File file;
            std::unique_ptr<juce::AudioFormatReader> opened;
        } stopping;

        stopping.reader = reader.get();
        stopping.buffer = &whileStopping;
        stopping.formats = &formats;
        stopping.file = file;
        stopping.startThread();
        ASSERT_TRUE (stopping.waitForThreadToExit (60000));

        EXPECT_EQ (whileStopping.getMagnitude (0, count), 0.0f);
        EXPECT_EQ (stopping.opened, nullptr);

        reader->read (&afterwards, 0, count, start, true, true);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (afterwards.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * count), 0);
    }
}
