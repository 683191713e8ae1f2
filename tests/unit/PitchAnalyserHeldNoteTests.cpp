// The tuner follows a note across frames: a held note keeps its name and
// octave while a looped sample's weak component under it or a note still
// ringing from before would pull single frames to a whole multiple of its
// period, and a note that really changes (an attack, or a slurred leap) is
// read as the new note. Each input is fed as the processor feeds the
// analyser, and every frame's reading is scored.

#include "engine/AmbrelPitchAnalyser.h"
#include "support/SoundfontNotes.h"
#include "support/TestTones.h"
#include "support/TunerReadings.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using TunerReadings::deviceRate;
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double frameSeconds = AmbrelPitchAnalyser::frameLength / deviceRate;

double decibels (double db) { return std::pow (10.0, db / 20.0); }

// A stretch of the input that should read one note.
struct Stretch
{
    double from, to; // seconds; scored are the frames lying wholly inside
    const char* expectedName;
};

struct Score
{
    int readings = 0;
    int right = 0;
    juce::String wrong;
};

Score scoreReadings (const std::vector<float>& mono, const std::vector<Stretch>& stretches)
{
    juce::String error;
    const auto readings = TunerReadings::read ({ mono, mono }, error);
    Score score;
    EXPECT_TRUE (error.isEmpty()) << error;

    for (const auto& timed : readings)
        for (const auto& stretch : stretches)
            if (timed.frameStartSeconds >= stretch.from - 1.0e-9 && timed.frameStartSeconds + frameSeconds <= stretch.to + 1.0e-9)
            {
                ++score.readings;
                if (timed.reading.valid && timed.reading.noteName == stretch.expectedName)
                    ++score.right;
                else
                    score.wrong << juce::String (timed.frameStartSeconds, 2) << "s:"
                                << (timed.reading.valid ? timed.reading.noteName : juce::String ("--")) << " ";
            }

    return score;
}

void expectMostlyRight (const char* what, const Score& score, int fewestReadings)
{
    std::printf ("%s: %d/%d right\n", what, score.right, score.readings);
    std::fflush (stdout);
    EXPECT_GE (score.readings, fewestReadings) << what;
    EXPECT_GE (score.right, 0.95 * score.readings) << what << " read wrong at " << score.wrong;
}

// A sampled note's loop holding several periods exactly: every component is a
// whole multiple of the loop's rate, so the waveform repeats every loop. The
// note's own partials fall as h^-0.3; the components under it come in when
// the loop starts, at once or growing over the loop's crossfade.
struct LoopComponent
{
    int multiple;      // of the loop's rate
    double level;      // amplitude, the note's fundamental being 1
};

std::vector<float> loopedNote (int loopSamples, int periodsInLoop, double seconds, double loopStartSeconds,
                               const std::vector<LoopComponent>& underTheNote, double fadeInSeconds = 0.0)
{
    const auto length = (size_t) std::lround (seconds * deviceRate);
    std::vector<float> out (length, 0.0f);
    juce::Random random (loopSamples);

    const auto add = [&] (int multiple, double level, size_t from, double fadeIn)
    {
        const double phase = 2.0 * pi * random.nextDouble();
        for (size_t i = from; i < length; ++i)
        {
            const double angle = 2.0 * pi * (double) ((i * (size_t) multiple) % (size_t) loopSamples) / loopSamples;
            const double grown = fadeIn > 0.0 ? juce::jmin (1.0, (double) (i - from) / (fadeIn * deviceRate)) : 1.0;
            out[i] += (float) (0.1 * level * grown * std::sin (angle + phase));
        }
    };

    const double loopHz = deviceRate / loopSamples;
    for (int h = 1; h * periodsInLoop * loopHz < 6000.0; ++h)
        add (h * periodsInLoop, 1.0 / std::pow (h, 0.3), 0, 0.0);

    for (const auto& component : underTheNote)
        add (component.multiple, component.level, (size_t) std::lround (loopStartSeconds * deviceRate), fadeInSeconds);

    return out;
}

// A harmonic tone whose frequency follows the given function of time, at an
// even level; the phase runs on continuously through changes.
std::vector<float> glidingTone (double seconds, const std::function<double (double)>& hz, const std::vector<double>& partials)
{
    const auto length = (size_t) std::lround (seconds * deviceRate);
    std::vector<float> out (length, 0.0f);
    double phase = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        double value = 0.0;
        for (size_t k = 0; k < partials.size(); ++k)
            value += partials[k] * std::sin ((double) (k + 1) * phase);
        out[i] = (float) (0.1 * value);
        phase = std::fmod (phase + 2.0 * pi * hz ((double) i / deviceRate) / deviceRate, 2.0 * pi);
    }

    return out;
}
} // namespace

//==============================================================================
// A held E4 whose loop, from 2 s on, spans two periods that differ: a
// component an octave below 23 dB under the fundamental, and the lower note's
// odd partials 32 dB under it. The waveform then repeats best at twice the
// period and the lower fundamental is there, but no note an octave lower was
// played.
TEST (PitchAnalyserHeldNote, LoopOverTwoPeriodsKeepsItsOctave)
{
    // 291 samples hold two periods of 329.9 Hz (E4 +1.5 cents).
    std::vector<LoopComponent> under { { 1, decibels (-23.0) } };
    for (int odd = 3; odd * deviceRate / 291 < 5000.0; odd += 2)
        under.push_back ({ odd, decibels (-32.0) });

    const auto note = loopedNote (291, 2, 6.0, 2.0, under);
    expectMostlyRight ("E4 looped over two periods", scoreReadings (note, { { 0.1, 6.0, "E4" } }), 60);
}

// A held C4 whose loop, from 0.8 s on, holds a component a twelfth below,
// growing over the loop's crossfade to -8 dB at 2 s: the waveform then
// repeats only at three periods, where the search alone finds its first dip.
// In one frame that component is as strong as a played note's partials.
TEST (PitchAnalyserHeldNote, TwelfthBelowInTheLoopKeepsTheNote)
{
    // 550 samples hold three periods of 261.8 Hz (C4 +1.2 cents).
    const auto note = loopedNote (550, 3, 4.0, 0.8, { { 1, decibels (-8.0) } }, 1.2);
    expectMostlyRight ("C4 with a twelfth below", scoreReadings (note, { { 0.1, 4.0, "C4" } }), 40);
}

//==============================================================================
// Notes 0.55 s long alternating an octave apart, each plucked (an exponential
// decay) and ringing on under the next, at the given level under it at its
// attack, until the one after that: at the upper note's attack, the lower note's fundamental is
// really there, and so is the upper note's own period.
struct AlternatingPair
{
    int lowerNote;
    const char* lowerName;
    const char* upperName;
    double ringingDb;
};

std::vector<float> alternatingNotes (const AlternatingPair& pair, int count, double slot, double leadIn)
{
    const auto length = (size_t) std::lround ((leadIn + (count + 1) * slot) * deviceRate);
    std::vector<float> out (length, 0.0f);
    // A plucked string's partials, the fundamental a little under the second.
    const std::vector<double> partials { 0.5, 1.0, 0.7, 0.5, 0.4, 0.3, 0.2, 0.15 };
    // Decaying so that at the next attack it lies ringingDb under that note.
    const double decaySeconds = slot / (pair.ringingDb / (20.0 * std::log10 (std::exp (1.0))));

    for (int n = 0; n < count; ++n)
    {
        const double hz = TestTones::noteFrequency (pair.lowerNote + (n % 2 == 0 ? 0 : 12));
        const auto onset = (size_t) std::lround ((leadIn + n * slot) * deviceRate);
        const auto end = juce::jmin (length, onset + (size_t) std::lround (2.0 * slot * deviceRate));

        for (size_t i = onset; i < end; ++i)
        {
            const double t = (double) (i - onset) / deviceRate;
            const double attack = juce::jmin (1.0, t / 0.003);
            const double envelope = attack * std::exp (-t / decaySeconds)
                                  * juce::jmin (1.0, (double) (end - i) / (0.01 * deviceRate));
            double value = 0.0;
            for (size_t k = 0; k < partials.size(); ++k)
                value += partials[k] * std::sin (2.0 * pi * hz * (double) (k + 1) * t);
            out[i] += (float) (0.1 * envelope * value);
        }
    }

    return out;
}

std::vector<Stretch> alternatingStretches (const AlternatingPair& pair, int count, double slot, double leadIn)
{
    std::vector<Stretch> stretches;
    for (int n = 0; n < count; ++n)
        stretches.push_back ({ leadIn + n * slot, leadIn + (n + 1) * slot, n % 2 == 0 ? pair.lowerName : pair.upperName });
    return stretches;
}

TEST (PitchAnalyserHeldNote, NoteAnOctaveAboveTheRingingOneReadsAsItself)
{
    constexpr double slot = 0.55, leadIn = 0.2;
    constexpr int count = 14;

    for (const auto& pair : { AlternatingPair { 45, "A2", "A3", 13.0 }, AlternatingPair { 40, "E2", "E3", 21.0 } })
    {
        const auto what = juce::String (pair.lowerName) + "/" + pair.upperName + " alternating, ringing "
                        + juce::String (pair.ringingDb) + " dB under";
        expectMostlyRight (what.toRawUTF8(),
                           scoreReadings (alternatingNotes (pair, count, slot, leadIn),
                                          alternatingStretches (pair, count, slot, leadIn)),
                           4 * count);
    }
}

// The same on a sampled steel-string guitar: each note held on under the next.
TEST (PitchAnalyserHeldNote, SampledGuitarAlternatingOctavesReadsEachNote)
{
    constexpr double slot = 0.55;
    constexpr int count = 14;
    constexpr int steelGuitar = 25;

    for (const auto& pair : { AlternatingPair { 45, "A2", "A3", 0.0 }, AlternatingPair { 40, "E2", "E3", 0.0 } })
    {
        std::vector<SoundfontNotes::Note> notes;
        for (int n = 0; n < count; ++n)
            notes.push_back ({ steelGuitar, pair.lowerNote + (n % 2 == 0 ? 0 : 12) });

        const auto folder = createUniqueTempFolder ("cantrel-alternating");
        const auto rendering = SoundfontNotes::render (notes, 2.0 * slot - 0.05, slot, deviceRate, folder,
                                                       SoundfontNotes::fluidR3Soundfont());
        folder.deleteRecursively();
        ASSERT_TRUE (rendering.error.isEmpty()) << rendering.error;
        ASSERT_EQ (rendering.noteOnSeconds.size(), notes.size());

        std::vector<float> mono (rendering.channels.front().size(), 0.0f);
        float peak = 0.0f;
        for (const auto& channel : rendering.channels)
            for (size_t i = 0; i < mono.size(); ++i)
                peak = juce::jmax (peak, std::abs (mono[i] += channel[i] / (float) rendering.channels.size()));
        for (auto& v : mono)
            v *= 0.8f / juce::jmax (peak, 1.0e-6f);

        std::vector<Stretch> stretches;
        for (int n = 0; n < count; ++n)
            stretches.push_back ({ rendering.noteOnSeconds[(size_t) n], rendering.noteOnSeconds[(size_t) n] + slot,
                                   n % 2 == 0 ? pair.lowerName : pair.upperName });

        const auto what = juce::String ("steel guitar ") + pair.lowerName + "/" + pair.upperName + " alternating";
        expectMostlyRight (what.toRawUTF8(), scoreReadings (mono, stretches), 4 * count);
    }
}

//==============================================================================
// A bowed string or a voice slurring an octave up and down: no attack, an
// even level, the period changing within 20 ms. From the first frame wholly
// after each change, the new note is read.
TEST (PitchAnalyserHeldNote, SlurredOctaveLeapsReadTheNewNote)
{
    const double e3 = TestTones::noteFrequency (52);
    constexpr double segment = 1.0, glide = 0.02;
    constexpr int segments = 5;

    const auto hz = [e3] (double t)
    {
        const int index = juce::jmin (segments - 1, (int) (t / segment));
        const double into = t - index * segment;
        const auto octaveOf = [] (int i) { return i % 2 == 0 ? 0.0 : 1.0; };
        const double from = index == 0 ? octaveOf (0) : octaveOf (index - 1);
        const double share = index == 0 ? 1.0 : juce::jmin (1.0, into / glide);
        return e3 * std::pow (2.0, from + (octaveOf (index) - from) * share);
    };

    const auto tone = glidingTone (segments * segment, hz, { 1.0, 0.5, 0.33, 0.25, 0.2, 0.17 });

    std::vector<Stretch> stretches;
    for (int i = 0; i < segments; ++i)
        stretches.push_back ({ i * segment + (i == 0 ? 0.1 : glide), (i + 1) * segment, i % 2 == 0 ? "E3" : "E4" });

    expectMostlyRight ("E3/E4 slurred", scoreReadings (tone, stretches), 45);
}
