/*
 * Tests the file-tuning analysis. Each case writes a synthetic tone, chord or broken file into a
 * scratch folder, passes it to analyseFileTuning and checks the result it returns. A successful
 * result must give cents within ±50 that match the expected deviation on the 100-cent circle, a
 * speed derived from those cents, no suggested pitch and the expected confidence label. A failure
 * must leave every field at its default and carry one of three exact messages. A thread-pool case
 * checks that an analysis whose job was told to stop ends as a failure.
 */
#include "engine/PluginProcessor.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using TestTones::Tone;
using Result = CantrelPlayerAudioProcessor::FileTuningResult;

// These three texts are compared with EXPECT_EQ, so they must match the analyser's messages
// character for character.
const juce::String unreadable ("The selected file could not be analysed.");
const juce::String noPitch ("No stable musical pitch was found.");
const juce::String incoherent ("The song did not contain a stable enough tuning reference.");

// Circular distance in cents: +50 and -50 are the same tuning.
double tuningDistance (double a, double b)
{
    // Adding 150 moves a zero difference to 50. For example, a = 49 and b = -49 gives 248, fmod
    // gives 48, and |48 - 50| = 2 cents. fmod keeps the sign of a negative argument, which happens
    // when a - b < -150, so the next line wraps such values into 0 to 100.
    const double d = std::fmod (a - b + 150.0, 100.0);
    return std::abs ((d < 0.0 ? d + 100.0 : d) - 50.0);
}

// Every failure gives the same neutral result: zero cents, speed 100, suggested pitch 0 and the
// confidence text "--".
void expectFailure (const Result& r, const juce::String& message)
{
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, message);
    EXPECT_EQ (r.detectedCents, 0.0f);
    EXPECT_EQ (r.tunedSpeed, 100.0f);
    EXPECT_EQ (r.suggestedPitch, 0);
    EXPECT_EQ (r.confidence, juce::String ("--"));
}

//==============================================================================
struct ToneFileCase
{
    const char* name;
    std::vector<Tone> tones;
    double rate;
    int numChannels;
    int numSamples;
    double expectedCents;
    // This tolerance is checked against tuningDistance, not against a plain difference, so a
    // reading just past the ±50 wrap still passes.
    double toleranceCents;
    const char* confidence;
};

class FileTuningTones : public ::testing::TestWithParam<ToneFileCase> {};

TEST_P (FileTuningTones, MeasuresTheDeviationFromConcertPitch)
{
    const auto& c = GetParam();
    TestTones::ScratchFolder folder;
    const auto signal = TestTones::render (c.tones, c.rate, c.numSamples);
    const auto file = folder.file (juce::String (c.name) + ".wav");
    // Every channel gets the same signal, so averaging the channels gives back the rendered
    // signal.
    ASSERT_TRUE (TestTones::writeAudioFile (file, std::vector<std::vector<float>> ((size_t) c.numChannels, signal), c.rate));

    const auto r = CantrelPlayerAudioProcessor::analyseFileTuning (file);

    ASSERT_TRUE (r.success) << c.name << ": " << r.message;
    EXPECT_TRUE (r.message.isEmpty());
    EXPECT_LE (std::abs (r.detectedCents), 50.0f);
    // For a452_9 the expected value is 50, and a detected -50 counts as distance 0 because of the
    // circular measure.
    EXPECT_LE (tuningDistance (r.detectedCents, c.expectedCents), c.toleranceCents) << c.name << " gave " << r.detectedCents;
    // The speed is a percentage that cancels the deviation. For +23.4 cents, 100 · 2^(-23.4/1200)
    // ≈ 98.66.
    EXPECT_NEAR (r.tunedSpeed, 100.0 * std::pow (2.0, -r.detectedCents / 1200.0), 1.0e-3);
    EXPECT_EQ (r.suggestedPitch, 0);
    EXPECT_EQ (r.confidence, juce::String (c.confidence)) << c.name;
}

// The notes of a chord, every one shifted by the same number of cents.
std::vector<Tone> chord (std::initializer_list<int> notes, double cents)
{
    std::vector<Tone> tones;
    for (int n : notes)
        tones.push_back (Tone { TestTones::noteFrequency (n, cents), 0.15, { 1.0, 0.5 } });
    return tones;
}

// Ten seconds at 44100 Hz.
constexpr int tenSeconds = 441000;

// For a446, 1200·log2(446/440) ≈ 23.4 cents. 452.9 Hz sits right at the +50 wrap.
// exactMinimumLength uses 32768 frames and must succeed, while a 32767-frame file must fail. The
// disagreeing cases expect a reading halfway between the two tones.
INSTANTIATE_TEST_SUITE_P (
    Files, FileTuningTones,
    ::testing::Values (
        ToneFileCase { "a440", { Tone { 440.0, 0.5 } }, 44100.0, 2, tenSeconds, 0.0, 0.5, "High" },
        ToneFileCase { "a446", { Tone { 446.0, 0.5 } }, 44100.0, 2, tenSeconds, 23.4, 0.5, "High" },
        ToneFileCase { "a452_9", { Tone { 452.9, 0.5 } }, 44100.0, 2, tenSeconds, 50.0, 1.0, "High" },
        ToneFileCase { "monoA446", { Tone { 446.0, 0.5 } }, 44100.0, 1, tenSeconds, 23.4, 0.5, "High" },
        ToneFileCase { "flatAt48k", { Tone { TestTones::noteFrequency (64, -31.0), 0.5 } }, 48000.0, 2, 480000, -31.0, 0.5, "High" },
        ToneFileCase { "at8k", { Tone { TestTones::noteFrequency (62, 12.0), 0.5 } }, 8000.0, 2, 80000, 12.0, 0.5, "High" },
        ToneFileCase { "exactMinimumLength", { Tone { 440.0, 0.5 } }, 44100.0, 2, 32768, 0.0, 0.5, "High" },
        ToneFileCase { "chordSharp17", chord ({ 48, 52, 55, 60, 64 }, 17.0), 44100.0, 2, tenSeconds, 17.0, 1.0, "High" },
        ToneFileCase { "chordFlat8", chord ({ 45, 57, 61, 64, 69 }, -8.0), 44100.0, 2, tenSeconds, -8.0, 1.0, "High" },
        ToneFileCase { "bassWeakFundamental", { Tone { TestTones::noteFrequency (40, -12.0), 0.5, { 0.2, 1.0, 0.7 } } },
                       44100.0, 2, tenSeconds, -12.0, 1.5, "High" },
        // Two equal tones that disagree by d cents have a coherence of about |cos(pi d / 100)|.
        ToneFileCase { "disagreeing38", { Tone { 440.0, 0.3 }, Tone { TestTones::noteFrequency (76, 38.0), 0.3 } },
                       44100.0, 2, tenSeconds, 19.0, 3.0, "Medium" },
        ToneFileCase { "disagreeing45", { Tone { 440.0, 0.3 }, Tone { TestTones::noteFrequency (76, 45.0), 0.3 } },
                       44100.0, 2, tenSeconds, 22.5, 5.0, "Low" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The channels are written as opposite signals, so if they are averaged the sum is silence, and
// the analysis has to report that no pitch was found.
TEST (FileTuning, ChannelsAreAveragedToMono)
{
    // Opposite channels cancel exactly in a float file: nothing is left to measure.
    TestTones::ScratchFolder folder;
    const auto tone = TestTones::sine (440.0, 0.5, 44100.0, 88200);
    std::vector<float> inverted (tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        inverted[i] = -tone[i];

    const auto file = folder.file ("cancelling.wav");
    // The 32 passed here gives the float file that the comment above relies on for exact
    // cancellation.
    ASSERT_TRUE (TestTones::writeAudioFile (file, { tone, inverted }, 44100.0, TestTones::FileKind::wav, 32));
    expectFailure (CantrelPlayerAudioProcessor::analyseFileTuning (file), noPitch);
}

//==============================================================================
TEST (FileTuning, FailsWithTheGivenMessages)
{
    TestTones::ScratchFolder folder;
    // 32767 frames is one fewer than the exactMinimumLength case, which succeeds, so this file
    // must fail as too short.
    const auto tone = TestTones::sine (440.0, 0.5, 44100.0, 32767);

    const auto tooShort = folder.file ("short.wav");
    ASSERT_TRUE (TestTones::writeAudioFile (tooShort, { tone, tone }, 44100.0));

    const auto silent = folder.file ("silent.wav");
    ASSERT_TRUE (TestTones::writeAudioFile (silent, { std::vector<float> (88200, 0.0f) }, 44100.0));

    // Four equal tones a quarter of a semitone apart point every way round the circle.
    const auto spread = folder.file ("spread.wav");
    const auto spreadSignal = TestTones::render ({ Tone { TestTones::noteFrequency (69, 0.0), 0.2 },
                                                   Tone { TestTones::noteFrequency (71, 25.0), 0.2 },
                                                   Tone { TestTones::noteFrequency (73, 50.0), 0.2 },
                                                   Tone { TestTones::noteFrequency (75, -25.0), 0.2 } },
                                                 44100.0, tenSeconds);
    ASSERT_TRUE (TestTones::writeAudioFile (spread, { spreadSignal }, 44100.0));

    const auto garbage = folder.file ("garbage.wav");
    juce::MemoryBlock noise (20000);
    // A fixed seed makes the garbage bytes the same on every run.
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (garbage.replaceWithData (noise.getData(), noise.getSize()));

    const auto textAsAudio = folder.file ("notes.flac");
    ASSERT_TRUE (textAsAudio.replaceWithText ("not audio at all"));

    const auto empty = folder.file ("empty.aiff");
    ASSERT_TRUE (empty.create());

    // A valid header that promises far more audio than the file holds: the
    // song is what the file holds, about 7500 frames, too short to analyse.
    const auto truncated = folder.file ("truncated.wav");
    {
        const auto longTone = TestTones::sine (440.0, 0.5, 44100.0, 441000);
        ASSERT_TRUE (TestTones::writeAudioFile (truncated, { longTone, longTone }, 44100.0));
        juce::MemoryBlock data;
        ASSERT_TRUE (truncated.loadFileAsData (data));
        // The header written above still promises ten seconds, but only the first 30000 bytes are
        // kept.
        ASSERT_TRUE (truncated.replaceWithData (data.getData(), 30000));
    }

    const struct
    {
        juce::File file;
        // This holds a reference, which stays valid because it points at the namespace-level
        // message constants.
        const juce::String& message;
    } cases[] = {
        { tooShort, unreadable },
        { silent, noPitch },
        { spread, incoherent },
        { garbage, unreadable },
        { textAsAudio, unreadable },
        { empty, unreadable },
        { truncated, unreadable },
        { folder.file ("missing.wav"), unreadable },
        { folder.getFolder(), unreadable },
    };

    for (const auto& c : cases)
    {
        // Labels any failed expectation with the file it came from.
        SCOPED_TRACE (c.file.getFileName().toStdString());
        expectFailure (CantrelPlayerAudioProcessor::analyseFileTuning (c.file), c.message);
    }
}

TEST (FileTuning, ReadsFlacLikeWav)
{
    TestTones::ScratchFolder folder;
    const auto signal = TestTones::sine (446.0, 0.5, 44100.0, 200000);
    const auto wav = folder.file ("tone.wav");
    const auto flac = folder.file ("tone.flac");
    ASSERT_TRUE (TestTones::writeAudioFile (wav, { signal, signal }, 44100.0));
    ASSERT_TRUE (TestTones::writeAudioFile (flac, { signal, signal }, 44100.0, TestTones::FileKind::flac));

    const auto a = CantrelPlayerAudioProcessor::analyseFileTuning (wav);
    const auto b = CantrelPlayerAudioProcessor::analyseFileTuning (flac);
    ASSERT_TRUE (a.success && b.success);
    EXPECT_FLOAT_EQ (a.detectedCents, b.detectedCents);
    // 23.4 cents sharp gives 100 · 2^(-23.4/1200) ≈ 98.66, as in the parameterised test.
    EXPECT_NEAR (a.tunedSpeed, 98.66f, 0.05f);
}

TEST (FileTuning, APoolJobAskedToStopEndsItsAnalysisWithoutAResult)
{
    TestTones::ScratchFolder folder;
    const auto signal = TestTones::sine (446.0, 0.5, 44100.0, 200000);
    const auto file = folder.file ("tone.wav");
    ASSERT_TRUE (TestTones::writeAudioFile (file, { signal, signal }, 44100.0));

    // The same file analysed by a running job and by one that was told to stop,
    // as the editor's pool tells it when the editor closes.
    Result results[2];
    // With a single thread the two jobs run one after the other on the same worker.
    juce::ThreadPool pool (1);
    for (const bool stop : { false, true })
        pool.addJob ([&results, &file, stop]
        {
            // The job raises its own exit flag before analysing, so the analysis sees the request
            // from its first check.
            if (stop)
                juce::ThreadPoolJob::getCurrentThreadPoolJob()->signalJobShouldExit();
            // Each job writes only its own slot, and the main thread reads the slots only after
            // the pool is empty.
            results[stop ? 1 : 0] = CantrelPlayerAudioProcessor::analyseFileTuning (file);
        });
    // Polls until no jobs remain in the pool; the results are read only after this.
    while (pool.getNumJobs() > 0)
        juce::Thread::sleep (5);

    EXPECT_TRUE (results[0].success);
    // A stopped analysis gives the same result as an unreadable file, not a partial reading.
    expectFailure (results[1], unreadable);
}
} // namespace
