/*
 * Tests the pitch analyser in two ways. analyseDirect fills one frame by hand and calls
 * analyseFrame on the calling thread. feed pushes device-sized blocks through captureBlock, so the
 * analyser's own thread builds the frames and publishes pitchHz and confidence, which waitForPitch
 * then polls. The parameterised suites cover detection of fundamentals, rejection of silence,
 * noise and invalid input, decimation per device rate, mixing input channels into inputLevel, and
 * the static calculateTuning note naming. The threaded tests call prepare and set enabled before
 * feeding, and they read every result from the analyser's atomics.
 */
#include "engine/AmbrelPitchAnalyser.h"
#include "support/LogCapture.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace
{
using TestTones::Tone;

// One published result pair, with clarity taken from the analyser's confidence. The detection
// suite expects clarity in (0.7, 1].
struct Reading
{
    float pitch;
    float clarity;
};

// Cents of detected above expected, computed as 1200·log2 of the ratio. For example, 445 against
// 440 gives about +19.6, and an octave gives 1200. Both values must be positive or the result is
// NaN or infinite.
double centsBetween (double detected, double expected) { return 1200.0 * std::log2 (detected / expected); }

// Runs the analysis directly on the 4096 samples of signal starting at offset.
Reading analyseDirect (AmbrelPitchAnalyser& analyser, const std::vector<float>& signal, double rate, int offset = 0)
{
    // The frame is filled with exactly frameLength samples starting at offset, so the caller must
    // supply at least offset + frameLength samples. The indexing is unchecked.
    auto frame = std::make_unique<AmbrelPitchAnalyser::AnalysisFrame>();
    for (int i = 0; i < AmbrelPitchAnalyser::frameLength; ++i)
        frame->samples[(size_t) i] = signal[(size_t) (offset + i)];
    frame->sampleRate = rate;
    // analyseFrame runs on this thread, so the atomics already hold this frame's result when it
    // returns. Unlike the captureBlock path, no polling is needed.
    analyser.analyseFrame (*frame);
    return { analyser.pitchHz.load(), analyser.confidence.load() };
}

// A fresh, enabled analyser with no prepare call. The rate reaches it only through the frame's
// sampleRate.
Reading analyseDirect (const std::vector<float>& signal, double rate)
{
    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;
    return analyseDirect (analyser, signal, rate);
}

// Hands the channels to the capture in device-sized blocks, as processBlock does.
void feed (AmbrelPitchAnalyser& analyser, const std::vector<std::vector<float>>& channels, int numInputs,
           int blockSize = 512)
{
    // Every channel is taken to be as long as the first. The last block may be shorter: 3000
    // samples in 512-sample blocks give five full blocks and one of 440.
    const int length = (int) channels.front().size();
    juce::AudioBuffer<float> block ((int) channels.size(), blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = juce::jmin (blockSize, length - start);
        // Only the last block shrinks. avoidReallocating keeps the memory, and the old content is
        // not kept because every channel is overwritten just after.
        block.setSize ((int) channels.size(), n, false, false, true);
        for (size_t ch = 0; ch < channels.size(); ++ch)
            block.copyFrom ((int) ch, 0, channels[ch].data() + start, n);
        // numInputs is passed apart from the buffer's channel count, as in processBlock, where the
        // buffer may also carry output channels.
        analyser.captureBlock (block, numInputs);
    }
}

// The analysis thread publishes asynchronously; wait for a reading.
bool waitForPitch (AmbrelPitchAnalyser& analyser, int timeoutMs = 3000)
{
    // Polls every 2 ms until the deadline, 3 s by default. Any positive pitch counts, so tests
    // that reuse an analyser zero pitchHz first or rely on prepare to reset it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (analyser.pitchHz.load() > 0.0f)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

//==============================================================================
struct DetectionCase
{
    const char* name;
    double rate;
    std::vector<Tone> tones;
    double expectedHz;
    // Largest allowed distance, in cents, between the reported pitch and expectedHz.
    double toleranceCents;
};

class PitchAnalyserDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P (PitchAnalyserDetection, FindsTheFundamental)
{
    const auto& c = GetParam();
    // Three frames of audio, so the largest offset still has a full frame: 8192 + 4096 = 12288 = 3
    // × 4096.
    const auto signal = TestTones::render (c.tones, c.rate, 3 * AmbrelPitchAnalyser::frameLength);

    // One analyser serves all offsets, so state kept from one frame to the next is exercised as
    // well.
    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;

    // Several frame positions, so vibrato is caught at different phases.
    for (int offset : { 0, 2048, 4096, 8192 })
    {
        const auto r = analyseDirect (analyser, signal, c.rate, offset);
        // ASSERT ends the case at the first offset with no pitch, since the cents check would
        // otherwise take log2 of zero.
        ASSERT_GT (r.pitch, 0.0f) << c.name << " at offset " << offset;
        EXPECT_NEAR (centsBetween (r.pitch, c.expectedHz), 0.0, c.toleranceCents) << c.name << " at offset " << offset;
        // The 0.7 floor sits just under the rejection suite's 0.71 upper bound, so no clarity
        // value satisfies both suites.
        EXPECT_GT (r.clarity, 0.7f) << c.name;
        EXPECT_LE (r.clarity, 1.0f) << c.name;
    }
}

// Each case is named by its name field through the lambda, so names may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (
    Signals, PitchAnalyserDetection,
    ::testing::Values (
        DetectionCase { "sine440at48k", 48000.0, { Tone { 440.0, 0.5 } }, 440.0, 0.3 },
        DetectionCase { "sine440at44k1", 44100.0, { Tone { 440.0, 0.5 } }, 440.0, 0.3 },
        DetectionCase { "sineASharp4", 48000.0, { Tone { 466.16, 0.3 } }, 466.16, 0.3 },
        DetectionCase { "lowE1", 48000.0, { Tone { 41.2, 0.5 } }, 41.2, 0.5 },
        DetectionCase { "nearLowestPitch", 48000.0, { Tone { 29.0, 0.5 } }, 29.0, 0.5 },
        DetectionCase { "highB6", 48000.0, { Tone { 1975.5, 0.5 } }, 1975.5, 2.0 },
        DetectionCase { "bassWeakFundamental", 48000.0, { Tone { 55.0, 0.5, { 0.15, 1.0, 0.7, 0.5, 0.3 } } }, 55.0, 1.0 },
        DetectionCase { "guitarLowE", 44100.0, { Tone { 82.41, 0.4, { 1.0, 0.8, 0.6, 0.5, 0.4, 0.3 } } }, 82.41, 1.0 },
        DetectionCase { "brightWeakFundamental", 48000.0, { Tone { 196.0, 0.4, { 0.1, 1.0, 0.9, 0.6, 0.4, 0.2 } } }, 196.0, 1.0 },
        // Fundamental and odd partials far under the even ones: the half period
        // already dips under the threshold.
        DetectionCase { "lowEFundamental26dBUnderSecond", 48000.0, { Tone { 82.41, 0.5, { 0.05, 1.0, 0.1, 0.5, 0.05, 0.3 } } }, 82.41, 1.0 },
        DetectionCase { "lowDThirdPartialOnTop", 48000.0, { Tone { 73.42, 0.5, { 0.05, 0.05, 1.0, 0.05, 0.05, 0.4 } } }, 73.42, 1.0 },
        DetectionCase { "vibrato15Cents", 48000.0, { Tone { 440.0, 0.4, { 1.0, 0.5, 0.25 }, 15.0, 5.5 } }, 440.0, 17.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RejectionCase
{
    const char* name;
    // Four frames long, though analyseDirect reads only the first frameLength samples.
    std::vector<float> signal;
    double rate;
    bool clarityZero; // silence and out-of-range give clarity 0 as well
};

class PitchAnalyserRejection : public ::testing::TestWithParam<RejectionCase> {};

TEST_P (PitchAnalyserRejection, ReportsNoPitch)
{
    const auto& c = GetParam();
    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;
    analyser.pitchHz = 123.0f; // a stale reading must be replaced
    analyser.confidence = 0.5f;

    const auto r = analyseDirect (analyser, c.signal, c.rate);
    // Must be exactly zero, overwriting the 123 Hz seeded above.
    EXPECT_EQ (r.pitch, 0.0f) << c.name;
    EXPECT_GE (r.clarity, 0.0f) << c.name;
    // Noise and too-low tones may keep some clarity, but it must stay under 0.71, just above the
    // 0.7 that detection requires.
    EXPECT_LT (r.clarity, 0.71f) << c.name;
    if (c.clarityZero)
        EXPECT_EQ (r.clarity, 0.0f) << c.name;
}

constexpr int fourFrames = 4 * AmbrelPitchAnalyser::frameLength;

// Takes the signal by value and returns the changed copy, so it can be used inline in a brace
// initialiser.
std::vector<float> withSampleAt (std::vector<float> signal, size_t index, float value)
{
    signal[index] = value;
    return signal;
}

// The NaN and infinity samples sit at index 700, inside the first 4096 samples that are analysed,
// so one bad value must void the whole frame. The 12 Hz sine must be rejected, while the detection
// suite accepts 29 Hz.
INSTANTIATE_TEST_SUITE_P (
    Signals, PitchAnalyserRejection,
    ::testing::Values (
        RejectionCase { "silence", std::vector<float> (fourFrames, 0.0f), 48000.0, true },
        // RMS 0.002 lies under the 0.0025 gate even though it is a clean tone.
        RejectionCase { "weakSine", TestTones::sine (440.0, 0.002 * std::sqrt (2.0), 48000.0, fourFrames), 48000.0, true },
        RejectionCase { "noise", TestTones::noise (0.3, fourFrames), 48000.0, false },
        RejectionCase { "belowLowestPitch", TestTones::sine (12.0, 0.5, 48000.0, fourFrames), 48000.0, false },
        RejectionCase { "zeroRate", TestTones::sine (440.0, 0.5, 48000.0, fourFrames), 0.0, true },
        RejectionCase { "negativeRate", TestTones::sine (440.0, 0.5, 48000.0, fourFrames), -48000.0, true },
        RejectionCase { "nanRate", TestTones::sine (440.0, 0.5, 48000.0, fourFrames),
                        std::numeric_limits<double>::quiet_NaN(), true },
        RejectionCase { "oneNanSample", withSampleAt (TestTones::sine (440.0, 0.5, 48000.0, fourFrames), 700,
                                                       std::numeric_limits<float>::quiet_NaN()), 48000.0, true },
        RejectionCase { "oneInfiniteSample", withSampleAt (TestTones::sine (440.0, 0.5, 48000.0, fourFrames), 700,
                                                            std::numeric_limits<float>::infinity()), 48000.0, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PitchAnalyser, SilenceGateLiesAtRms0Point0025)
{
    // A sine of peak a·√2 has an RMS of a. The two tones therefore have RMS 0.003 and 0.0024, one
    // on each side of the 0.0025 gate.
    const auto justAbove = TestTones::sine (440.0, 0.003 * std::sqrt (2.0), 48000.0, AmbrelPitchAnalyser::frameLength);
    EXPECT_NEAR (analyseDirect (justAbove, 48000.0).pitch, 440.0f, 0.2f);

    const auto justBelow = TestTones::sine (440.0, 0.0024 * std::sqrt (2.0), 48000.0, AmbrelPitchAnalyser::frameLength);
    EXPECT_EQ (analyseDirect (justBelow, 48000.0).pitch, 0.0f);
}

TEST (PitchAnalyser, AnalysisWhileSwitchedOffClearsTheReading)
{
    AmbrelPitchAnalyser analyser;
    analyser.enabled = false;
    analyser.pitchHz = 440.0f;
    analyser.confidence = 0.9f;

    // Even with a clean, loud tone in the frame, a disabled analyser must write zeros over the
    // stale 440 Hz and 0.9.
    const auto r = analyseDirect (analyser, TestTones::sine (440.0, 0.5, 48000.0, 4096), 48000.0);
    EXPECT_EQ (r.pitch, 0.0f);
    EXPECT_EQ (r.clarity, 0.0f);
}

//==============================================================================
struct RateCase
{
    double deviceRate;
    // Integer factor by which the device rate is divided. The cases map 88.2k and 96k to 2 and
    // 192k to 4, so analysisRate = deviceRate / decimation stays at 44.1k or 48k.
    int decimation;
    double analysisRate;
};

class PitchAnalyserDeviceRate : public ::testing::TestWithParam<RateCase> {};

TEST_P (PitchAnalyserDeviceRate, DecimatesAndStillFinds440)
{
    const auto& c = GetParam();
    AmbrelPitchAnalyser analyser;
    analyser.prepare (c.deviceRate);
    EXPECT_EQ (analyser.getDecimation(), c.decimation);
    EXPECT_DOUBLE_EQ (analyser.getAnalysisRate(), c.analysisRate);

    analyser.enabled = true;
    // One full decimated frame (frameLength × decimation) plus one extra 512-sample block. At 192
    // kHz that is 4096 × 4 + 512 = 16896 samples.
    const auto tone = TestTones::sine (440.0, 0.5, c.deviceRate, AmbrelPitchAnalyser::frameLength * c.decimation + 512);
    // Two identical channels with numInputs 2, so the averaged mono mix equals the tone itself.
    feed (analyser, { tone, tone }, 2);
    // inputLevel must match the RMS of the last captured block alone, not an average over the
    // whole stream.
    const std::vector<float> lastBlock (tone.end() - 512, tone.end());

    ASSERT_TRUE (waitForPitch (analyser)) << c.deviceRate;
    EXPECT_NEAR (analyser.pitchHz.load(), 440.0f, 0.2f) << c.deviceRate;
    EXPECT_GT (analyser.confidence.load(), 0.95f);
    EXPECT_NEAR (analyser.inputLevel.load(), TestTones::rms (lastBlock), 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (Rates, PitchAnalyserDeviceRate,
                          ::testing::Values (RateCase { 44100.0, 1, 44100.0 }, RateCase { 48000.0, 1, 48000.0 },
                                             RateCase { 88200.0, 2, 44100.0 }, RateCase { 96000.0, 2, 48000.0 },
                                             RateCase { 192000.0, 4, 48000.0 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.deviceRate); });

TEST (PitchAnalyser, NonsensicalDeviceRatesKeepFactorOne)
{
    AmbrelPitchAnalyser analyser;
    analyser.prepare (0.0);
    EXPECT_EQ (analyser.getDecimation(), 1);
    // A zero rate keeps factor 1 and is passed through unchanged as the analysis rate. NaN and
    // negative rates also fall back to factor 1.
    EXPECT_EQ (analyser.getAnalysisRate(), 0.0);

    analyser.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (analyser.getDecimation(), 1);

    analyser.prepare (-96000.0);
    EXPECT_EQ (analyser.getDecimation(), 1);
}

//==============================================================================
struct ChannelCase
{
    const char* name;
    // Channels in the buffer, which may be more or fewer than numInputs.
    int bufferChannels;
    int numInputs;
    std::vector<float> channelLevels; // a constant per channel
    float expectedLevel;              // negative: capture must not run
};

class PitchAnalyserChannels : public ::testing::TestWithParam<ChannelCase> {};

TEST_P (PitchAnalyserChannels, MixesTheFirstEightInputsToMono)
{
    const auto& c = GetParam();
    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;
    analyser.inputLevel = 7.0f; // sentinel: untouched when the capture stops early

    juce::AudioBuffer<float> block (c.bufferChannels, 256);
    block.clear();
    // The bound on both sizes covers the zero-channel case. Channels beyond channelLevels stay
    // cleared.
    for (int ch = 0; ch < c.bufferChannels && ch < (int) c.channelLevels.size(); ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), c.channelLevels[(size_t) ch], 256);

    // One 256-sample block of constants, so the expected level is the absolute value of the
    // averaged constant.
    analyser.captureBlock (block, c.numInputs);

    if (c.expectedLevel < 0.0f)
        EXPECT_EQ (analyser.inputLevel.load(), 7.0f) << c.name;
    else
        EXPECT_NEAR (analyser.inputLevel.load(), c.expectedLevel, 1.0e-6f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, PitchAnalyserChannels,
    ::testing::Values (
        ChannelCase { "mono", 1, 1, { 0.3f }, 0.3f },
        ChannelCase { "threeInputsAreAveraged", 3, 3, { 0.3f, 0.0f, 0.0f }, 0.1f },
        ChannelCase { "tenInputsUseFirstEight", 10, 10, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f }, 0.1f },
        ChannelCase { "outputsBeyondInputsIgnored", 4, 2, { 0.2f, 0.4f, 1.0f, 1.0f }, 0.3f },
        ChannelCase { "moreInputsThanBufferChannels", 2, 6, { 0.2f, 0.4f }, 0.3f },
        ChannelCase { "oppositeChannelsCancel", 2, 2, { 0.5f, -0.5f }, 0.0f },
        ChannelCase { "noInputs", 2, 0, { 0.5f, 0.5f }, -1.0f },
        ChannelCase { "bufferWithoutChannels", 0, 2, {}, -1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PitchAnalyser, SwitchedOffCaptureKeepsTheLastLevel)
{
    AmbrelPitchAnalyser analyser;
    analyser.inputLevel = 0.25f;
    juce::AudioBuffer<float> block (2, 128);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.9f, 128);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.9f, 128);

    // The analyser was never enabled, so captureBlock must leave the 0.25 level untouched even
    // with a 0.9 signal.
    analyser.captureBlock (block, 2);
    EXPECT_EQ (analyser.inputLevel.load(), 0.25f);

    juce::AudioBuffer<float> empty (2, 0);
    analyser.enabled = true;
    // Even when enabled, a zero-length block must also leave the level alone.
    analyser.captureBlock (empty, 2);
    EXPECT_EQ (analyser.inputLevel.load(), 0.25f);
}

//==============================================================================
TEST (PitchAnalyser, SwitchingOnAgainStartsAFreshFrame)
{
    AmbrelPitchAnalyser analyser;
    analyser.prepare (48000.0);
    analyser.enabled = true;

    // Most of a frame of one tone, then off (the capture sees one block), then on
    // with a different tone: the next frame must hold only the new tone.
    const auto before = TestTones::sine (300.0, 0.5, 48000.0, 3000);
    // 3000 samples is less than one 4096-sample frame, so no frame completes before the
    // switch-off.
    feed (analyser, { before }, 1);

    analyser.enabled = false;
    // One block captured while disabled. It and the partial 300 Hz frame must both be thrown away.
    feed (analyser, { TestTones::sine (300.0, 0.5, 48000.0, 512) }, 1);
    // Cleared by hand so that waitForPitch succeeds only on a reading published after this point.
    analyser.pitchHz = 0.0f;
    analyser.confidence = 0.0f;

    analyser.enabled = true;
    // Exactly one frame of 500 Hz. Had the earlier 3000 samples been kept, a frame would complete
    // after only 1096 new samples and hold mostly 300 Hz.
    feed (analyser, { TestTones::sine (500.0, 0.5, 48000.0, AmbrelPitchAnalyser::frameLength) }, 1);

    ASSERT_TRUE (waitForPitch (analyser));
    EXPECT_NEAR (analyser.pitchHz.load(), 500.0f, 0.3f);
}

TEST (PitchAnalyser, PrepareRestartsAndResetsTheOutputs)
{
    AmbrelPitchAnalyser analyser;
    analyser.prepare (48000.0);
    analyser.enabled = true;
    const auto tone = TestTones::sine (220.0, 0.5, 48000.0, AmbrelPitchAnalyser::frameLength);
    feed (analyser, { tone }, 1);
    ASSERT_TRUE (waitForPitch (analyser));

    // Preparing at a new rate must zero all three published atomics.
    analyser.prepare (96000.0);
    EXPECT_EQ (analyser.pitchHz.load(), 0.0f);
    EXPECT_EQ (analyser.confidence.load(), 0.0f);
    EXPECT_EQ (analyser.inputLevel.load(), 0.0f);

    // And it keeps working at the new rate after the restart.
    const auto faster = TestTones::sine (330.0, 0.5, 96000.0, 2 * AmbrelPitchAnalyser::frameLength);
    feed (analyser, { faster }, 1);
    ASSERT_TRUE (waitForPitch (analyser));
    EXPECT_NEAR (analyser.pitchHz.load(), 330.0f, 0.2f);
}

TEST (PitchAnalyser, FloodedCaptureDropsWholeFramesAndStopsCleanly)
{
    // Far more input than the thread can take at once: the capture drops
    // samples between frames, never inside one, so every reading is clean;
    // stopping (twice) and destroying while busy must return.
    // 68 x 1200 samples hold whole cycles of 440 Hz, so repeats join seamlessly.
    const auto tone = TestTones::sine (440.0, 0.5, 48000.0, 68 * 1200);
    // Records log output for the whole test, so the final check can look for any mention of a
    // killed thread.
    LogCapture log;

    for (int round = 0; round < 3; ++round)
    {
        // A fresh analyser each round, destroyed at the end of the loop body while its thread may
        // still be busy with the flood.
        AmbrelPitchAnalyser analyser;
        analyser.prepare (48000.0);
        analyser.enabled = true;
        // 81600 samples in 64-sample blocks, about 19.9 frames, pushed without waiting for the
        // thread.
        feed (analyser, { tone }, 1, 64);

        if (round == 0)
        {
            ASSERT_TRUE (waitForPitch (analyser));
            for (int i = 0; i < 10; ++i)
            {
                // Each further flood in 480-sample blocks is followed by a read taken while the
                // thread is still working. Every reading must stay within 0.2 Hz of 440.
                feed (analyser, { tone }, 1, 480);
                EXPECT_NEAR (analyser.pitchHz.load(), 440.0f, 0.2f);
            }
        }
        else
        {
            // Round 1 stops once and round 2 stops twice, to show that a repeated stopAnalysis
            // returns. Round 0 relies on the destructor alone.
            analyser.stopAnalysis();
            if (round == 2)
                analyser.stopAnalysis();
        }
    }

    // On failure, the captured log text is printed alongside.
    EXPECT_FALSE (log.mentionsAKill()) << log.text();
}

//==============================================================================
struct TuningCase
{
    float frequency;
    float reference;
    bool valid;
    const char* noteName;
    int midiNote;
    float cents;
    // Allowed error, in cents, for this case's expected cents.
    float centsTolerance;
};

class PitchAnalyserTuning : public ::testing::TestWithParam<TuningCase> {};

TEST_P (PitchAnalyserTuning, NamesTheNearestNote)
{
    const auto& c = GetParam();
    // calculateTuning is static and needs no analyser instance. The 0.8 confidence must come back
    // unchanged.
    const auto r = AmbrelPitchAnalyser::calculateTuning (c.frequency, c.reference, 0.8f);

    EXPECT_EQ (r.valid, c.valid);
    EXPECT_EQ (r.noteName, juce::String (c.noteName));
    EXPECT_EQ (r.midiNote, c.midiNote);
    EXPECT_NEAR (r.cents, c.cents, c.centsTolerance);
    EXPECT_EQ (r.confidence, 0.8f);
    // NaN never compares equal, so the echoed frequency is checked only for the other inputs.
    if (! std::isnan (c.frequency))
        EXPECT_EQ (r.frequencyHz, c.frequency);
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The cents are measured against the reference: 440 Hz with A4 = 450 gives 1200·log2(440/450) ≈
// −38.9, and 445 with A4 = 440 gives ≈ +19.6. MIDI 0 is C-1 at 8.1758 Hz and −1 is B-2, so the
// octave numbering must floor for negative notes. Invalid inputs expect an empty name, note 0 and
// 0 cents.
INSTANTIATE_TEST_SUITE_P (
    Notes, PitchAnalyserTuning,
    ::testing::Values (
        TuningCase { 440.0f, 440.0f, true, "A4", 69, 0.0f, 0.01f },
        TuningCase { 261.6256f, 440.0f, true, "C4", 60, 0.0f, 0.05f },
        TuningCase { 8.175799f, 440.0f, true, "C-1", 0, 0.0f, 0.05f },
        TuningCase { 7.7169f, 440.0f, true, "B-2", -1, 0.0f, 0.05f },
        TuningCase { 466.16f, 440.0f, true, "A#4", 70, 0.0f, 0.1f },
        TuningCase { 466.16f, 450.0f, true, "A#4", 70, -38.9f, 0.2f },
        TuningCase { 440.0f, 450.0f, true, "A4", 69, -38.9f, 0.2f },
        TuningCase { 445.0f, 440.0f, true, "A4", 69, 19.6f, 0.1f },
        TuningCase { 430.0f, 430.0f, true, "A4", 69, 0.0f, 0.01f },
        TuningCase { 82.41f, 440.0f, true, "E2", 40, 0.0f, 0.1f },
        TuningCase { 1975.5f, 440.0f, true, "B6", 95, 0.0f, 0.1f },
        TuningCase { 0.0f, 440.0f, false, "", 0, 0.0f, 0.0f },
        TuningCase { -440.0f, 440.0f, false, "", 0, 0.0f, 0.0f },
        TuningCase { inf, 440.0f, false, "", 0, 0.0f, 0.0f },
        TuningCase { nan, 440.0f, false, "", 0, 0.0f, 0.0f },
        TuningCase { 440.0f, 0.0f, false, "", 0, 0.0f, 0.0f },
        TuningCase { 440.0f, -440.0f, false, "", 0, 0.0f, 0.0f },
        TuningCase { 440.0f, nan, false, "", 0, 0.0f, 0.0f },
        // The ratio overflows single precision: no note rather than garbage.
        TuningCase { std::numeric_limits<float>::max(), 1.0e-30f, false, "", 0, 0.0f, 0.0f }));

TEST (PitchAnalyser, CentsStayWithinHalfASemitoneAndMatchTheName)
{
    // Steps of 0.37 %, about 6.4 cents each, from 20 Hz to 5 kHz, so every semitone is crossed
    // several times.
    for (float f = 20.0f; f < 5000.0f; f *= 1.0037f)
    {
        const auto r = AmbrelPitchAnalyser::calculateTuning (f, 442.0f, 1.0f);
        ASSERT_TRUE (r.valid);
        EXPECT_LE (std::abs (r.cents), 50.0f) << f;
        const int n = r.midiNote;
        // ((n % 12) + 12) % 12 keeps the index in 0 to 11, and n / 12 − 1 gives the octave, so 60
        // becomes C4. The name from calculateTuning must match this formula.
        EXPECT_EQ (r.noteName, juce::String (AmbrelPitchAnalyser::noteNames[((n % 12) + 12) % 12])
                                   + juce::String (n / 12 - 1))
            << f;
    }
}
} // namespace
