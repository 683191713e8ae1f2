// What the musician hears at a song's end, on the recorded output of
// processBlock, on the straight and the stretched path alike: a loop that
// reaches the end keeps looping, a song without a loop stops there, and
// pressing Play once it has stopped there sounds nothing.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using TestAudio::TempFolder;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double songSeconds = 2.0;

struct Setting
{
    const char* name;
    float baseSpeed;
    bool half;
    int semitones;

    double speed() const { return (half ? 0.5 : 1.0) * baseSpeed / 100.0; }
    double markerHz() const { return 1000.0 * std::pow (2.0, semitones / 12.0); }
};

// The straight path and the stretched path, slower, faster and transposed;
// the slowest speed only where its long render pays.
const Setting settings[] = { { "100 %", 100.0f, false, 0 }, { "60 %", 60.0f, false, 0 },
                             { "125 %", 125.0f, false, 0 }, { "+5 st", 100.0f, false, 5 } };
const Setting slowest { "50 % half", 50.0f, true, 0 };

void apply (PlaybackHarness& h, const Setting& s)
{
    h.setParameter ("baseSpeed", s.baseSpeed);
    h.setParameter ("halfSpeed", s.half ? 1.0f : 0.0f);
    h.setParameter ("pitchSemitones", (float) s.semitones);
}

// A 1000 Hz burst at 1.1 s marks each pass through a loop from 1 s; a 300 Hz
// tone sounds from 1.5 s to the last sample, so the song's end is never silent.
// One frame more than whole seconds: an end that does not fall on a whole
// output sample at another file rate.
juce::File writeMarkedSong (const TempFolder& temp, double fileRate = rate)
{
    auto file = temp.getFile ("marked" + juce::String ((int) fileRate) + ".wav");
    const auto generator = [fileRate] (int, juce::int64 frame) -> float
    {
        const double t = (double) frame / fileRate;
        const double tau = 2.0 * juce::MathConstants<double>::pi;
        double v = 0.0;
        if (t >= 1.1 && t < 1.2)
            v += 0.4 * std::sin (tau * 1000.0 * (t - 1.1)) * std::sin (juce::MathConstants<double>::pi * (t - 1.1) / 0.1);
        if (t >= 1.5)
            v += 0.4 * std::sin (tau * 300.0 * t + 1.0); // its last sample is not 0
        return (float) v;
    };

    EXPECT_TRUE (TestAudio::writeWav (file, fileRate, 2, (juce::int64) (songSeconds * fileRate) + 1, generator, true));
    return file;
}

// Output sample indices at which the marker, heard at hz, rises out of
// silence: its amplitude over 20 ms windows (Hann), stepping 5 ms.
std::vector<int> markerOnsets (const juce::AudioBuffer<float>& audio, double hz)
{
    constexpr int window = 960, step = 240;
    std::vector<double> re (window), im (window);
    double windowSum = 0.0;
    for (int i = 0; i < window; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (window - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        re[(size_t) i] = w * std::cos (phase);
        im[(size_t) i] = w * std::sin (phase);
        windowSum += w;
    }

    std::vector<int> onsets;
    bool quiet = true;
    for (int start = 0; start + window <= audio.getNumSamples(); start += step)
    {
        const float* samples = audio.getReadPointer (0, start);
        double a = 0.0, b = 0.0;
        for (int i = 0; i < window; ++i)
        {
            a += re[(size_t) i] * samples[i];
            b += im[(size_t) i] * samples[i];
        }

        const double level = 2.0 * std::sqrt (a * a + b * b) / windowSum;
        if (quiet && level > 0.15)
        {
            onsets.push_back (start);
            quiet = false;
        }
        else if (level < 0.02)
        {
            quiet = true;
        }
    }
    return onsets;
}

float peak (const juce::AudioBuffer<float>& audio)
{
    return juce::jmax (audio.getMagnitude (0, 0, audio.getNumSamples()), audio.getMagnitude (1, 0, audio.getNumSamples()));
}

} // namespace

TEST (SongEndPlayback, LoopReachingTheSongsEndWrapsOnBothPaths)
{
    TempFolder temp;
    const auto file = writeMarkedSong (temp);

    // An end at the song's end, and one past it (a library duration longer
    // than the file, a restored loop): either wraps when the song ends.
    for (const double loopEnd : { songSeconds, songSeconds + 0.5 })
    {
        for (const auto& s : settings)
        {
            SCOPED_TRACE (juce::String (s.name) + ", loop 1 to " + juce::String (loopEnd) + " s");
            PlaybackHarness h;
            ASSERT_TRUE (h.loadAndPlay (h.addSong (file, songSeconds), false));
            apply (h, s);
            h->loopStartSeconds = 1.0;
            h->loopEndSeconds = loopEnd;
            h->loopEnabled = true;
            h->setPositionSeconds (1.0);
            h->play();

            // Long enough to hear the marker in the third pass.
            const double pass = (songSeconds - 1.0) / s.speed();
            const auto out = h.renderUntilStopped (2.0 * pass + 0.4 / s.speed() + 0.3);

            EXPECT_TRUE (h->isPlaying()) << "stopped after " << out.getNumSamples() / rate << " s";
            const auto onsets = markerOnsets (out, s.markerHz());
            EXPECT_EQ (onsets.size(), 3u);

            // Each pass lasts the song from the loop start to its end (and
            // the stretcher's start-up), not the silence up to an end beyond it.
            for (size_t i = 1; i < onsets.size(); ++i)
            {
                const double seconds = (onsets[i] - onsets[i - 1]) / rate;
                EXPECT_GT (seconds, pass - 0.02) << "pass " << i;
                EXPECT_LT (seconds, pass + 0.2) << "pass " << i;
            }
        }
    }
}

TEST (SongEndPlayback, WithoutALoopTheSongStopsAtItsEndOnBothPaths)
{
    TempFolder temp;
    const auto file = writeMarkedSong (temp);

    // Switched off with its points kept, switched on without points, and on
    // with both points past the song's end.
    struct LoopState { const char* name; bool enabled; double start, end; };
    const LoopState loops[] = { { "off, 1 to 2 s", false, 1.0, songSeconds }, { "on, no points", true, 0.0, 0.0 },
                                { "on, past the end", true, songSeconds + 0.5, songSeconds + 1.0 } };

    std::vector<Setting> withSlowest (std::begin (settings), std::end (settings));
    withSlowest.push_back (slowest);

    for (const auto& loop : loops)
    {
        for (const auto& s : withSlowest)
        {
            SCOPED_TRACE (juce::String (s.name) + ", loop " + loop.name);
            PlaybackHarness h;
            ASSERT_TRUE (h.loadAndPlay (h.addSong (file, songSeconds), false));
            apply (h, s);
            h->loopStartSeconds = loop.start;
            h->loopEndSeconds = loop.end;
            h->loopEnabled = loop.enabled;
            h->setPositionSeconds (1.0);
            h->play();

            const double pass = (songSeconds - 1.0) / s.speed();
            const auto out = h.renderUntilStopped (2.0 * pass + 0.5);

            EXPECT_FALSE (h->isPlaying());
            EXPECT_EQ (markerOnsets (out, s.markerHz()).size(), 1u);
            EXPECT_LT (out.getNumSamples() / rate, pass + 0.4);
            EXPECT_NEAR (h->getPositionSeconds(), songSeconds, 0.03);
        }
    }
}

TEST (SongEndPlayback, PlayAtTheEndSoundsNothingOnBothPaths)
{
    TempFolder temp;
    std::vector<Setting> withSlowest (std::begin (settings), std::end (settings));
    withSlowest.push_back (slowest);

    // A file at the device's rate, and one resampled to it.
    for (const double fileRate : { rate, 44100.0 })
    {
        const auto file = writeMarkedSong (temp, fileRate);

        for (const auto& s : withSlowest)
        {
            SCOPED_TRACE (juce::String (s.name) + ", file at " + juce::String (fileRate) + " Hz");
            PlaybackHarness h;
            ASSERT_TRUE (h.loadAndPlay (h.addSong (file, songSeconds), false));
            apply (h, s);
            h->setPositionSeconds (songSeconds - 0.3);
            h->play();

            const auto song = h.renderUntilStopped (0.3 / s.speed() + 1.0);
            ASSERT_FALSE (h->isPlaying());
            ASSERT_GT (peak (song), 0.3f) << "the song's end sounds";

            // Play pressed again, and once more after that.
            for (int press = 0; press < 2; ++press)
            {
                h->play();
                const auto again = h.render (10);
                const float stray = peak (again);
                EXPECT_EQ (stray, 0.0f) << "press " << press << ": "
                                        << juce::Decibels::gainToDecibels (stray / peak (song)) << " dB against the song";
                EXPECT_FALSE (h->isPlaying());
                EXPECT_NEAR (h->getPositionSeconds(), songSeconds, 0.03);
            }
        }
    }
}
