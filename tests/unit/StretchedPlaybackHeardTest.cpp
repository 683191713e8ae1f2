// Stretched playback as the musician hears it, on the recorded output of
// processBlock: the fade-in after a switch into the stretched path shapes the
// first sound, loops and loop points follow what is heard rather than what the
// stretcher has read, and a song plays to its own end.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using TestAudio::TempFolder;

namespace
{
// Writes test songs of short windowed sine beeps at known song times, plays them through
// PlaybackHarness block by block, and judges the recorded output by how loud each beep's frequency
// is. toneLevel measures one frequency over a Hann window, and loudestTone scans it across a range
// in 20 ms steps. setSpeed turns a test case into the three playback parameters, and speedOf gives
// the song seconds played per output second. The tests use speedOf to size render lengths and to
// turn output samples back into song time. Each case builds its own harness and temp folder, so no
// state carries between cases.
constexpr double rate = 48000.0;
// The tests take each processOne block to hold this many frames, and every output offset and block
// count below is worked out from it.
constexpr int blockSize = 512;

// A beep starts at `seconds` of song time and lasts beepSeconds at `hz`.
struct Beep
{
    double seconds;
    double hz;
};

// 40 ms sine bursts with 2 ms raised-cosine edges at known song times, on silence.
constexpr double beepSeconds = 0.04;
constexpr float beepAmplitude = 0.5f;

// The generator ignores the channel and returns the first listed beep whose 40 ms span covers the
// frame's time, so both channels are equal. The beeps are captured by value, so the generator
// keeps its own copy.
juce::File writeBeeps (const TempFolder& temp, double lengthSeconds, std::vector<Beep> beeps)
{
    auto file = temp.getFile ("beeps.wav");
    const auto generator = [beeps] (int, juce::int64 frame) -> float
    {
        const double t = (double) frame / rate;
        for (const auto& beep : beeps)
        {
            const double local = t - beep.seconds;
            if (local < 0.0 || local >= beepSeconds)
                continue;

            const double edge = 0.002;
            // The ramp rises from 0 to 1 over the first 2 ms and falls over the last 2 ms. For
            // example, at local = 0.001 the ramp is 0.5, and the window on the next line is 0.5 -
            // 0.5·cos(π/2) = 0.5.
            const double ramp = local < edge ? local / edge : (beepSeconds - local < edge ? (beepSeconds - local) / edge : 1.0);
            const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * ramp);
            return (float) (beepAmplitude * window * std::sin (2.0 * juce::MathConstants<double>::pi * beep.hz * local));
        }
        return 0.0f;
    };

    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE (TestAudio::writeWav (file, rate, 2, (juce::int64) (lengthSeconds * rate), generator, true));
    return file;
}

// Amplitude of the given frequency over n samples (Hann window).
double toneLevel (const float* samples, int n, double hz)
{
    // Correlates the windowed samples with a cosine and a sine at hz, which gives one Fourier bin
    // at any frequency. Doubling and dividing by the window sum turns this into peak amplitude, so
    // a steady 0.5 sine at hz reads about 0.5. n must exceed 1.
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        re += w * samples[i] * std::cos (phase);
        im -= w * samples[i] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

// Loudest level of the frequency over 20 ms windows, stepping 5 ms, in [from, to).
double loudestTone (const juce::AudioBuffer<float>& audio, int from, int to, double hz)
{
    // 960 and 240 samples are 20 ms and 5 ms at 48 kHz. Windows that would run past `to` are
    // skipped, so a range shorter than 960 samples gives 0.
    constexpr int window = 960, step = 240;
    double loudest = 0.0;
    for (int i = from; i + window <= to; i += step)
        loudest = juce::jmax (loudest, toneLevel (audio.getReadPointer (0, i), window, hz));
    return loudest;
}

void setSpeed (PlaybackHarness& h, float baseSpeed, bool half, int semitones = 0)
{
    h.setParameter ("baseSpeed", baseSpeed);
    h.setParameter ("halfSpeed", half ? 1.0f : 0.0f);
    h.setParameter ("pitchSemitones", (float) semitones);
}

// For example, (75, false) gives 0.75 and (100, true) gives 0.5.
double speedOf (float baseSpeed, bool half)
{
    return (half ? 0.5 : 1.0) * baseSpeed / 100.0;
}
} // namespace

TEST (StretchedPlaybackHeard, LoopPlaysEveryBeepUpToItsEndInEveryCycle)
{
    TempFolder temp;
    // The loop 10–12 s holds all three beeps. The last one ends at 11.99 s, just before the loop
    // end, so a cycle cut short by the stretcher's read-ahead loses it.
    const std::vector<Beep> beeps { { 10.0, 500.0 }, { 11.0, 1000.0 }, { 11.95, 2000.0 } };
    const auto file = writeBeeps (temp, 14.0, beeps);

    struct Case { float baseSpeed; bool half; };
    for (const auto c : { Case { 50.0f, false }, Case { 75.0f, false }, Case { 100.0f, true } })
    {
        const double speed = speedOf (c.baseSpeed, c.half);
        SCOPED_TRACE ("speed " + juce::String (speed));
        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 14.0), false));
        setSpeed (h, c.baseSpeed, c.half);
        h->loopStartSeconds = 10.0;
        h->loopEndSeconds = 12.0;
        h->loopEnabled = true;
        h->setPositionSeconds (10.0);
        h->play();

        // Four cycles and a little: each is 2 s of song plus the stretcher's start-up.
        const int blocks = (int) std::ceil ((4.0 * 2.0 / speed + 1.0) * rate / blockSize);
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        std::vector<int> cycleStarts { 0 };
        double lastTransport = h->transport.getCurrentPosition();

        for (int b = 0; b < blocks; ++b)
        {
            const auto& one = h.processOne();
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, one, ch, 0, blockSize);

            const double transport = h->transport.getCurrentPosition();
            // A falling transport position marks a loop wrap, and the output index of the block
            // after it begins the next cycle.
            if (transport < lastTransport)
                cycleStarts.push_back ((b + 1) * blockSize); // the wrap came after this block
            lastTransport = transport;
        }

        // Only the intervals between recorded wraps are checked, and the tail after the last wrap
        // is not. A level above 0.25 is half the beep amplitude.
        ASSERT_GE (cycleStarts.size(), 4u);
        for (size_t cycle = 0; cycle + 1 < cycleStarts.size(); ++cycle)
        {
            for (const auto& beep : beeps)
            {
                const double level = loudestTone (out, cycleStarts[cycle], cycleStarts[cycle + 1], beep.hz);
                EXPECT_GT (level, 0.25) << "cycle " << cycle << ", beep at " << beep.seconds << " s";
            }
        }
    }
}

TEST (StretchedPlaybackHeard, PositionForSetStartAndEndIsTheSongTimeOfTheBeepHeard)
{
    TempFolder temp;
    const std::vector<double> beepTimes { 1.0, 2.5, 4.0, 5.5 };
    std::vector<Beep> beeps;
    for (auto t : beepTimes)
        beeps.push_back ({ t, 1000.0 });
    const auto file = writeBeeps (temp, 7.0, beeps);

    // The speed knob may also move while the song plays (after the first beep).
    struct Case { float baseSpeed; int semitones; float laterSpeed; };
    const Case cases[] = { { 50.0f, 0, 50.0f }, { 75.0f, 0, 75.0f }, { 100.0f, 2, 100.0f }, { 125.0f, 0, 125.0f },
                           { 50.0f, 0, 125.0f }, { 125.0f, 0, 60.0f }, { 75.0f, 0, 50.0f } };
    for (const auto& c : cases)
    {
        double speed = c.baseSpeed / 100.0;
        SCOPED_TRACE ("speed " + juce::String (speed) + " then " + juce::String (c.laterSpeed / 100.0f) + ", "
                      + juce::String (c.semitones) + " st");
        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 7.0), false));
        setSpeed (h, c.baseSpeed, false, c.semitones);
        h->play();

        // "Set start" and "Set end" store getPositionSeconds at the press; the
        // press comes at the end of the block in which the beep begins.
        size_t heard = 0;
        // Starts high so that the very first sound counts as an onset. Afterwards, an onset needs
        // 0.2 s of quiet, which separates the beeps since they are 1.5 s of song apart.
        int quietSamples = blockSize * 100;
        // Sized by the slower of the two speeds so that the beep at 5.5 s is reached even after a
        // change.
        const int blocks = (int) std::ceil ((6.5 / juce::jmin (speed, c.laterSpeed / 100.0) + 0.5) * rate / blockSize);

        for (int b = 0; b < blocks && heard < beepTimes.size(); ++b)
        {
            const auto& one = h.processOne();
            const float* left = one.getReadPointer (0);
            int onset = -1;
            for (int i = 0; i < blockSize; ++i)
            {
                if (std::abs (left[i]) > 0.05f)
                {
                    if (quietSamples > (int) (0.2 * rate))
                        onset = i;
                    quietSamples = 0;
                }
                else
                {
                    ++quietSamples;
                }
            }

            if (onset < 0)
                continue;

            const double stored = h->getPositionSeconds();
            // Song time from the onset to the end of the block, at the speed in effect. For
            // example, onset 112 at speed 0.5 gives 400·0.5/48000 ≈ 0.0042 s, so the beep at 2.5 s
            // expects about 2.5042.
            const double songSinceOnset = (blockSize - onset) * speed / rate;
            const double expected = beepTimes[heard] + songSinceOnset;
            EXPECT_NEAR (stored, expected, 0.020) << "beep at " << beepTimes[heard] << " s";
            ++heard;

            // The change follows each heard beep, and `speed` is updated so the next beep's
            // conversion uses the new rate.
            h.setParameter ("baseSpeed", c.laterSpeed);
            speed = c.laterSpeed / 100.0;
        }

        EXPECT_EQ (heard, beepTimes.size());
    }
}

TEST (StretchedPlaybackHeard, SwitchIntoTheStretchedPathFadesInTheFirstSound)
{
    TempFolder temp;
    const auto file = temp.getFile ("a440.wav");
    ASSERT_TRUE (TestAudio::writeSineWav (file, 440.0, 6.0, rate, 2, 0.5f));

    struct Case { const char* name; float baseSpeed; bool half; int semitones; };
    for (const auto c : { Case { "100 % to half speed", 100.0f, true, 0 }, Case { "pitch 0 to +2", 100.0f, false, 2 } })
    {
        SCOPED_TRACE (c.name);
        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 6.0)));
        // At 100 % and no transposition the stretched path is bypassed; the assertion makes sure
        // the switch below really leaves that state.
        h.render (40);
        ASSERT_TRUE (h->stretch.bypassed);

        setSpeed (h, c.baseSpeed, c.half, c.semitones);
        const auto out = h.render (60);
        EXPECT_FALSE (h->stretch.bypassed);

        const float* left = out.getReadPointer (0);
        int firstSound = 0;
        // First sample above 1e-4, taken as where the stretched path becomes audible.
        while (firstSound < out.getNumSamples() && std::abs (left[firstSound]) < 1.0e-4f)
            ++firstSound;
        ASSERT_LT (firstSound + 1920, out.getNumSamples());

        // Compares the first 1 ms (48 samples) with 20–40 ms later. A fade-in keeps the start
        // under a quarter of the steady level, while a hard start of the 0.5 sine would not.
        const double firstMillisecond = TestAudio::rms (left + firstSound, 48);
        const double later = TestAudio::rms (left + firstSound + 960, 960); // 20 to 40 ms on
        EXPECT_GT (later, 0.25);
        EXPECT_LT (firstMillisecond, 0.25 * later) << "first sound at sample " << firstSound;
    }
}

TEST (StretchedPlaybackHeard, SongPlaysToItsOwnEndAtReducedSpeed)
{
    TempFolder temp;
    const double length = 3.0;
    // The last beep at 2.95 s ends at 2.99 s, right at the song's end, so it is heard only if
    // playback reaches the end.
    const auto file = writeBeeps (temp, length, { { 1.5, 1000.0 }, { length - 0.05, 2000.0 } });

    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, length), false));
    setSpeed (h, 75.0f, false);
    h->setPositionSeconds (1.0);
    h->play();

    // Far more than the 2 s of song need at 75 %; keep what comes out until
    // the transport stops by itself.
    const auto out = h.renderUntilStopped (6.0);
    const int played = out.getNumSamples() / blockSize;

    EXPECT_FALSE (h->isPlaying());
    EXPECT_GT (loudestTone (out, 0, played * blockSize, 1000.0), 0.25);
    EXPECT_GT (loudestTone (out, 0, played * blockSize, 2000.0), 0.25) << "the last beep";

    // It stops once the end has been heard, not a stretcher's delay before or long after.
    EXPECT_NEAR (h->getPositionSeconds(), length, 0.03);
    // 2 s of song at 0.75 take about 2.67 s, and 0.5 s is allowed for the stretcher's latency.
    EXPECT_LT (played * blockSize / rate, (length - 1.0) / 0.75 + 0.5);
}

TEST (StretchedPlaybackHeard, SongWithoutFramesStopsAtOnceOnTheStretchedPath)
{
    TempFolder temp;
    const auto file = temp.getFile ("empty.wav");
    // Zero frames: the song has length 0 and the stretched path gets no input at all.
    ASSERT_TRUE (TestAudio::writeWav (file, rate, 2, 0, [] (int, juce::int64) { return 0.0f; }, true));

    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 0.0)));
    setSpeed (h, 75.0f, false);

    // Four blocks are enough, since stopping must come at once rather than after a stretcher
    // delay.
    h.render (4);
    EXPECT_FALSE (h->isPlaying());
    EXPECT_NEAR (h->getPositionSeconds(), 0.0, 0.001);
}
