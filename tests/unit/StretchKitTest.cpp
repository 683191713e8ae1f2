// The stretcher layer on its own: exact sample counts, steady output over
// minutes with jittering input counts, aligned start, and clean resets.
#include "platform/StretchKit.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Feeds a sine the way the playback path does: output chunks of a fixed size,
// input counts from a carried fractional position.
struct SineFeeder
{
    explicit SineFeeder (StretchKit& k, int chunkSize = 512) : kit (k), chunk (chunkSize)
    {
        input.assign (2, std::vector<float> ((size_t) (4 * chunk + 16)));
        output.assign (2, std::vector<float> ((size_t) chunk));
    }

    // Returns the rendered left channel.
    std::vector<float> run (double speed, int chunks, float amplitude = 0.5f, double frequency = 440.0)
    {
        std::vector<float> rendered;
        for (int c = 0; c < chunks; ++c)
        {
            const double need = carry + chunk * speed;
            const int count = std::max (1, (int) std::floor (need + 1e-9));
            carry = need - count;
            for (int i = 0; i < count; ++i, ++frame)
                input[0][(size_t) i] = input[1][(size_t) i]
                    = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) frame / 48000.0);

            const float* in[2] = { input[0].data(), input[1].data() };
            float* out[2] = { output[0].data(), output[1].data() };
            kit.process (in, count, out, chunk);
            rendered.insert (rendered.end(), output[0].begin(), output[0].end());
        }
        return rendered;
    }

    StretchKit& kit;
    int chunk;
    double carry = 0.0;
    juce::int64 frame = 0;
    std::vector<std::vector<float>> input, output;
};

struct SteadyCase
{
    double speed;
    float transpose;
    int chunk;
};

// Names the case in test listings instead of its bytes.
void PrintTo (const SteadyCase& c, std::ostream* os)
{
    *os << "speed " << c.speed << ", transpose " << c.transpose << ", chunks of " << c.chunk;
}

// One process per speed: each case stretches 45 s of audio, which takes a
// while under the sanitizers, and separate cases run side by side.
struct StretchKitSteadyOutput : ::testing::TestWithParam<SteadyCase> {};

std::string steadyCaseName (const ::testing::TestParamInfo<SteadyCase>& info)
{
    const auto& c = info.param;
    return "Speed" + std::to_string (juce::roundToInt (c.speed * 100)) + "Transpose"
         + std::to_string (juce::roundToInt (c.transpose * 100)) + "Chunk" + std::to_string (c.chunk);
}
} // namespace

TEST_P (StretchKitSteadyOutput, ForMinutesWithoutRunningDry)
{
    const auto c = GetParam();
    StretchKit kit (1);
    kit.presetDefault (2, 48000.0f);
    kit.setTransposeFactor (c.transpose);
    SineFeeder feeder (kit, c.chunk);

    const int chunks = (int) (45.0 * 48000.0 / c.chunk); // 45 s: long enough to drift dry uncorrected
    const auto out = feeder.run (c.speed, chunks);
    EXPECT_EQ ((int) out.size(), chunks * c.chunk);
    EXPECT_EQ (kit.getUnderrunCount(), 0);
    EXPECT_NEAR (kit.getAppliedTimeRatio(), 1.0 / c.speed, 0.006 / c.speed);
}

INSTANTIATE_TEST_SUITE_P (EverySpeed, StretchKitSteadyOutput,
                          ::testing::Values (SteadyCase { 0.25, 0.5f, 512 }, SteadyCase { 0.5, 1.0f, 256 },
                                             SteadyCase { 0.9, 1.5f, 512 }, SteadyCase { 1.1, 0.89f, 1024 },
                                             SteadyCase { 1.25, 2.0f, 128 }),
                          steadyCaseName);

TEST (StretchKit, StartsAlignedAfterAShortSilence)
{
    // A transposition visited before a reset must not shift the next start:
    // the stretcher's resampler carries state across resets.
    struct Case { double speed; float earlierTranspose; };
    for (const auto c : { Case { 1.0, 0.0f }, Case { 0.25, 0.0f }, Case { 1.0, 1.5f }, Case { 1.0, 3.0f } })
    {
        SCOPED_TRACE (juce::String (c.speed) + " after x" + juce::String (c.earlierTranspose));
        StretchKit kit (1);
        kit.presetDefault (2, 48000.0f);
        if (c.earlierTranspose > 0.0f)
        {
            SineFeeder before (kit);
            kit.setTransposeFactor (c.earlierTranspose);
            before.run (1.0, 50);
            kit.setTransposeFactor (1.0f);
            before.run (1.0, 50);
            kit.reset();
        }
        SineFeeder feeder (kit);
        const auto out = feeder.run (c.speed, 200);

        const auto silence = kit.getStartupSilenceSamples();
        EXPECT_GT (silence, 0);
        EXPECT_LT (silence, c.speed < 1.0 ? 0.3 * 48000 : 0.15 * 48000);
        for (juce::int64 i = 0; i < silence; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f);

        // The first sound is the start of the input, not a fade from the middle
        // of a window: it follows the input sine's phase from frame 0.
        if (c.speed == 1.0)
        {
            double dot = 0.0, norm = 0.0;
            for (int i = 0; i < 4800; ++i)
            {
                const double expected = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (i + 2400) / 48000.0);
                dot += expected * out[(size_t) (silence + 2400 + i)];
                norm += expected * expected;
            }
            EXPECT_GT (dot / norm, 0.8);
        }
    }
}

TEST (StretchKit, ResetLeavesNoOldAudio)
{
    StretchKit kit (1);
    kit.presetDefault (2, 48000.0f);
    kit.setTransposeFactor (1.2f);
    SineFeeder feeder (kit);
    feeder.run (0.75, 200, 0.9f);

    kit.reset();
    const auto after = feeder.run (0.75, 100, 0.0f);
    float peak = 0.0f;
    for (float v : after)
        peak = std::max (peak, std::abs (v));
    EXPECT_LT (peak, 1.0e-6f);
}

TEST (StretchKit, NonFiniteOrOutOfRangeTransposeKeepsPitchSane)
{
    for (float factor : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 0.0f })
    {
        SCOPED_TRACE (factor);
        StretchKit kit (1);
        kit.presetDefault (2, 48000.0f);
        kit.setTransposeFactor (factor);
        SineFeeder feeder (kit);
        const auto out = feeder.run (1.0, 300);
        const int skip = 48000;
        const double hz = TestAudio::zeroCrossingFrequency (out.data() + skip, (int) out.size() - skip, 48000.0);
        EXPECT_NEAR (TestAudio::centsBetween (hz, 440.0), 0.0, 1.0);
    }
}

TEST (StretchKit, ProcessBeforePresetIsHarmless)
{
    StretchKit kit (1);
    std::vector<float> in (100, 0.5f), out (64, 1.0f);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[1] = { out.data() };
    kit.process (inputs, 100, outputs, 64);
    EXPECT_EQ (kit.getChannels(), 0); // nothing configured, nothing touched
    EXPECT_EQ (out[0], 1.0f);
}

TEST (StretchKit, SpeedAndTranspositionChangesWhilePlayingNeverRunDry)
{
    StretchKit kit (1);
    kit.presetDefault (2, 48000.0f);
    SineFeeder feeder (kit);

    struct Step { double speed; float transpose; };
    for (const auto step : { Step { 0.75, 1.0f }, Step { 1.1, 1.19f }, Step { 0.5, 0.89f }, Step { 1.25, 1.0f },
                             Step { 0.25, 1.5f }, Step { 0.9, 1.0f }, Step { 1.0, 0.75f } })
    {
        SCOPED_TRACE (step.speed);
        kit.setTransposeFactor (step.transpose);
        feeder.run (step.speed, 470); // 5 s each
        EXPECT_EQ (kit.getUnderrunCount(), 0);
        EXPECT_NEAR (kit.getAppliedTimeRatio(), 1.0 / step.speed, 0.006 / step.speed);
    }
}
