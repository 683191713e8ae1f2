// The tuner's analysis thread never allocates either: a frame is analysed with
// what the analyser made when it was built, also when the octave check looks
// at the frame's spectrum and when consecutive frames follow a held note
// through an attack.
#include "engine/AmbrelPitchAnalyser.h"
#include "realtime/AllocationCounter.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST (AnalysisThreadAllocations, NoneWhileAFrameIsAnalysedOrItsSpectrumExamined)
{
    using TestTones::Tone;
    constexpr double rate = 48000.0;

    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;
    auto frame = std::make_unique<AmbrelPitchAnalyser::AnalysisFrame>();
    frame->sampleRate = rate;

    struct Case
    {
        const char* what;
        std::vector<float> samples;
        float expectedHz;
    };
    // The weak-fundamental E2 first dips at half its period, so the octave
    // check computes the spectrum and takes the period.
    const Case cases[] = {
        { "sine A4", TestTones::sine (440.0, 0.5, rate, AmbrelPitchAnalyser::frameLength), 440.0f },
        { "weak-fundamental E2",
          TestTones::render ({ Tone { 82.41, 0.5, { 0.05, 1.0, 0.1, 0.5, 0.05, 0.3 } } }, rate, AmbrelPitchAnalyser::frameLength),
          82.41f },
    };

    // Frames are analysed on a toolkit thread, as the tuner's analysis thread
    // is: such a thread is known to the toolkit from its start, so asking
    // whether it is being stopped costs nothing.
    struct AnalysingThread : juce::Thread
    {
        AnalysingThread (AmbrelPitchAnalyser& a, AmbrelPitchAnalyser::AnalysisFrame& f)
            : juce::Thread ("counted analysis"), analyser (a), frame (f) {}

        void run() override
        {
            AllocationCounter::take();
            AllocationCounter::countOnThisThread (true);
            analyser.analyseFrame (frame);
            AllocationCounter::countOnThisThread (false);
            allocations = AllocationCounter::take();
        }

        AmbrelPitchAnalyser& analyser;
        AmbrelPitchAnalyser::AnalysisFrame& frame;
        std::atomic<long> allocations { -1 };
    };

    for (const auto& c : cases)
    {
        std::copy (c.samples.begin(), c.samples.end(), frame->samples.begin());

        AnalysingThread thread (analyser, *frame);
        ASSERT_TRUE (thread.startThread());
        ASSERT_TRUE (thread.waitForThreadToExit (30000));

        EXPECT_EQ (thread.allocations.load(), 0) << c.what;
        EXPECT_NEAR (analyser.pitchHz.load(), c.expectedHz, c.expectedHz * 0.01f) << c.what;
    }

    // Consecutive frames: a weak-fundamental E2 held, then an E3 struck over it
    // while it rings on 13 dB under, and held.
    constexpr int frames = 8, struckAtFrame = 4;
    constexpr int length = frames * AmbrelPitchAnalyser::frameLength;
    const auto e2 = TestTones::render ({ Tone { 82.41, 0.5, { 0.05, 1.0, 0.1, 0.5, 0.05, 0.3 } } }, rate, length);
    const auto e3 = TestTones::render ({ Tone { 164.81, 0.5, { 1.0, 0.5, 0.3 } } }, rate, length);
    std::vector<float> played (e2.begin(), e2.end());
    const int struck = struckAtFrame * AmbrelPitchAnalyser::frameLength + 1000;
    for (int i = struck; i < length; ++i)
        played[(size_t) i] = 0.22f * e2[(size_t) i] + e3[(size_t) (i - struck)];

    for (int f = 0; f < frames; ++f)
    {
        std::copy (played.begin() + f * AmbrelPitchAnalyser::frameLength,
                   played.begin() + (f + 1) * AmbrelPitchAnalyser::frameLength, frame->samples.begin());
        frame->sequence = (std::uint32_t) (100 + f);

        AnalysingThread thread (analyser, *frame);
        ASSERT_TRUE (thread.startThread());
        ASSERT_TRUE (thread.waitForThreadToExit (30000));

        EXPECT_EQ (thread.allocations.load(), 0) << "consecutive frame " << f;
        const float expected = f <= struckAtFrame ? 82.41f : 164.81f;
        if (f != struckAtFrame)
            EXPECT_NEAR (analyser.pitchHz.load(), expected, expected * 0.01f) << "consecutive frame " << f;
    }
}
