// Damaged sample values in a song file: not-a-number, infinite and absurdly
// large samples must not reach the stretcher, the resampler, the tuning
// analysis or the output, and must not outlast themselves.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

using TestAudio::TempFolder;

namespace
{
constexpr double fileRate = 48000.0;
constexpr float toneAmplitude = 0.1f; // a quiet song: RMS about 0.07

// A steady 440 Hz tone with one damaged sample (on both channels) at each of
// the given frames.
juce::File writeToneWithDamage (const TempFolder& temp, double seconds, const std::vector<std::pair<juce::int64, float>>& damage)
{
    auto file = temp.getFile ("damaged.wav");
    EXPECT_TRUE (TestAudio::writeWav (file, fileRate, 2, (juce::int64) (seconds * fileRate),
                                      [&damage] (int, juce::int64 i)
                                      {
                                          for (const auto& [frame, value] : damage)
                                              if (frame == i)
                                                  return value;
                                          return toneAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / fileRate);
                                      },
                                      true));
    return file;
}

const std::vector<std::pair<juce::int64, float>> oneOfEach {
    { (juce::int64) (0.5 * fileRate), std::numeric_limits<float>::quiet_NaN() },
    { (juce::int64) (1.0 * fileRate), std::numeric_limits<float>::infinity() },
    { (juce::int64) (1.5 * fileRate), 1.0e30f },
};

struct Level
{
    float lowestWindowRms = 1.0e9f, highestWindowRms = 0.0f, peak = 0.0f;
    int nonFinite = 0;
};

// Window RMS (100 ms windows, both channels) and peak over the rendered output.
Level measure (const juce::AudioBuffer<float>& out, int skipSamples)
{
    Level level;
    const int window = (int) (0.1 * fileRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* data = out.getReadPointer (ch);
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            if (! std::isfinite (data[i]))
                ++level.nonFinite;
            else
                level.peak = juce::jmax (level.peak, std::abs (data[i]));
        }

        for (int start = skipSamples; start + window <= out.getNumSamples(); start += window)
        {
            const auto rms = (float) TestAudio::rms (data + start, window);
            level.lowestWindowRms = juce::jmin (level.lowestWindowRms, rms);
            level.highestWindowRms = std::isfinite (rms) ? juce::jmax (level.highestWindowRms, rms) : 1.0e9f;
        }
    }
    return level;
}
// A source that bypasses the file checks: a tone with not-a-number samples
// from the given frame on for a few frames, as a decoder fault could deliver.
class RawToneReader : public juce::AudioFormatReader
{
public:
    RawToneReader (juce::int64 badFrame) : juce::AudioFormatReader (nullptr, "raw tone"), bad (badFrame)
    {
        sampleRate = fileRate;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) (4.0 * fileRate);
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                for (int i = 0; i < num; ++i)
                {
                    const auto frame = start + i;
                    const bool broken = frame >= bad && frame < bad + 16;
                    reinterpret_cast<float*> (dest[ch])[offset + i] =
                        broken ? std::numeric_limits<float>::quiet_NaN()
                               : toneAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) frame / fileRate);
                }
        return true;
    }

private:
    const juce::int64 bad;
};
} // namespace

// The song plays at unity gain, so its own level at the output is the tone's
// RMS; at 80 % the stretcher first writes its start-up silence.
TEST (HostileSamples, DamagedSamplesPlayAsTheSongAtStraightAndStretchedSpeed)
{
    TempFolder temp;
    const auto file = writeToneWithDamage (temp, 3.0, oneOfEach);
    const float songRms = toneAmplitude / std::sqrt (2.0f);

    for (const float speed : { 100.0f, 80.0f })
    {
        SCOPED_TRACE (speed);
        PlaybackHarness h (fileRate, 512);
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
        h.setParameter ("songVolume", 0.0f);
        h.setParameter ("baseSpeed", speed);

        // 2.4 s of output covers all three damaged samples at either speed.
        const auto first = measure (h.render (225), (int) (0.3 * fileRate));
        EXPECT_EQ (first.nonFinite, 0);
        EXPECT_LE (first.peak, 1.0f);
        EXPECT_GT (first.lowestWindowRms, 0.6f * songRms);
        EXPECT_LT (first.highestWindowRms, 1.5f * songRms);

        h->stop();
        h->play();
        const auto again = measure (h.render (94), (int) (0.3 * fileRate));
        std::cout << "[ figures  ] " << speed << " %: song RMS " << songRms << ", 100 ms windows " << first.lowestWindowRms
                  << " .. " << first.highestWindowRms << ", peak " << first.peak << "; after Stop and Play "
                  << again.lowestWindowRms << " .. " << again.highestWindowRms << "\n";
        EXPECT_EQ (again.nonFinite, 0);
        EXPECT_GT (again.lowestWindowRms, 0.6f * songRms);
        EXPECT_LT (again.highestWindowRms, 1.5f * songRms);
    }
}

// Damaged samples spread through the song, so that every analysis window
// meets some, still leave the tone's tuning readable.
TEST (HostileSamples, TuningAnalysisReadsThroughDamagedSamples)
{
    TempFolder temp;
    std::vector<std::pair<juce::int64, float>> damage;
    const float kinds[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1.0e30f };
    for (int k = 0; k < 60; ++k)
        damage.push_back ({ (juce::int64) k * 2400 + 7, kinds[k % 4] });

    const auto result = CantrelPlayerAudioProcessor::analyseFileTuning (writeToneWithDamage (temp, 3.0, damage));

    ASSERT_TRUE (result.success) << result.message;
    EXPECT_NEAR (result.detectedCents, 0.0f, 3.0f);
    EXPECT_EQ (result.confidence, "High");
}

// Should anything still hand the stretcher a value it cannot digest, it is
// started again, so the song comes back after a moment instead of staying
// lost (or, unguarded, turning into noise until the next stop).
TEST (HostileSamples, StretcherThatGoesBadStartsAgain)
{
    PlaybackHarness h (fileRate, 512);
    {
        const juce::ScopedLock sl (h->audioLock);
        h->readerSource = std::make_unique<juce::AudioFormatReaderSource> (new RawToneReader ((juce::int64) (0.5 * fileRate)), true);
        h->transport.setSource (h->readerSource.get(), 32768, &h->readerThread, fileRate, 2);
        h->transport.waitForReadAhead (4 * h.blockSize, 2000);
    }
    h.setParameter ("songVolume", 0.0f);
    h.setParameter ("baseSpeed", 80.0f);
    h->play();

    const auto out = h.render (225);
    const auto whole = measure (out, 0);
    EXPECT_EQ (whole.nonFinite, 0);
    EXPECT_LE (whole.peak, 1.0f);

    // The damage is heard about 0.63 s in; a second later the song is back.
    const int from = (int) (1.6 * fileRate);
    juce::AudioBuffer<float> later (2, out.getNumSamples() - from);
    for (int ch = 0; ch < 2; ++ch)
        later.copyFrom (ch, 0, out, ch, from, later.getNumSamples());
    EXPECT_GT (measure (later, 0).lowestWindowRms, 0.6f * toneAmplitude / std::sqrt (2.0f));
}
