// The note the tuner shows, from each frame's search and spectrum: the
// octave check, a held note kept while its partials stay as they were named,
// and let go once another note has taken over.

#include "engine/AmbrelPitchAnalyser.h"
#include "engine/HeldNoteFollower.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int frameLength = AmbrelPitchAnalyser::frameLength;
constexpr double pi = juce::MathConstants<double>::pi;

double decibels (double db) { return std::pow (10.0, db / 20.0); }

// A harmonic tone: the partials' amplitudes (1-based: partials[0] is the
// fundamental's), its level over time in seconds.
struct Partials
{
    double hz;
    std::vector<double> amplitudes;
    std::function<double (double)> level = [] (double) { return 1.0; };
};

std::vector<float> render (const std::vector<Partials>& tones, int frames)
{
    std::vector<float> out ((size_t) (frames * frameLength), 0.0f);
    for (const auto& tone : tones)
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double t = (double) i / rate;
            double value = 0.0;
            for (size_t k = 0; k < tone.amplitudes.size(); ++k)
                value += tone.amplitudes[k] * std::sin (2.0 * pi * tone.hz * (double) (k + 1) * t + 0.7 * (double) k);
            out[i] += (float) (0.05 * tone.level (t) * value);
        }
    return out;
}

struct Readings
{
    std::vector<float> shown, search;
};

// Each frame searched as the analyser does, then handed to one follower.
Readings follow (const std::vector<float>& signal)
{
    HeldNoteFollower follower;
    Readings readings;
    std::vector<float> dn (AmbrelPitchAnalyser::maxLag + 1);

    for (size_t start = 0; start + frameLength <= signal.size(); start += frameLength)
    {
        const float* x = signal.data() + start;
        const auto search = AmbrelPitchAnalyser::searchFrame (x, rate, dn.data());
        EXPECT_TRUE (search.accepted);
        readings.search.push_back (HeldNoteFollower::frequencyAtLag (dn.data(), search.lag, rate));
        readings.shown.push_back (follower.noteToShow ({ x, dn.data(), search.lag, search.tauMin, search.tauMax, search.dipFound, rate }));
    }

    return readings;
}

int note (float hz) { return AmbrelPitchAnalyser::calculateTuning (hz, 440.0f, 1.0f).midiNote; }

int framesReading (const std::vector<float>& readings, int midiNote, size_t from = 0)
{
    int count = 0;
    for (size_t i = from; i < readings.size(); ++i)
        count += note (readings[i]) == midiNote ? 1 : 0;
    return count;
}

const std::vector<double> plucked { 0.5, 1.0, 0.7, 0.5, 0.4, 0.3, 0.2, 0.15 };
} // namespace

// A low string whose fundamental and odd partials lie 20-26 dB under its
// even ones: the search dips first at half its period; the waveform repeats
// clearly better at the whole period and the fundamental is heard.
TEST (HeldNoteFollower, WeakFundamentalReadsItsOwnNote)
{
    const auto e2 = TestTones::noteFrequency (40);
    const auto readings = follow (render ({ { e2, { 0.05, 1.0, 0.1, 0.5, 0.05, 0.3 } } }, 12));

    EXPECT_EQ (framesReading (readings.search, 52), 12) << "the search alone reads the octave above";
    EXPECT_EQ (framesReading (readings.shown, 40), 12);
}

// A held C4 under which a looped sample's component a twelfth lower comes
// in, 8 dB under the C4's fundamental: the waveform then repeats clearly
// better at three periods and that fundamental is heard, so the octave check
// takes it; but the lower note has no partials of its own but that one.
const std::vector<double> bright { 1.0, 0.8, 0.7, 0.6, 0.5, 0.4, 0.35, 0.3 };

std::vector<float> twelfthBelowComingIn (int frames, int fromFrame)
{
    const auto c4 = TestTones::noteFrequency (60);
    const double from = fromFrame * frameLength / rate;
    return render ({ { c4, bright }, { c4 / 3.0, { decibels (-8.0) }, [=] (double t) { return t < from ? 0.0 : 1.0; } } }, frames);
}

TEST (HeldNoteFollower, ComponentUnderAHeldNoteKeepsIt)
{
    const auto readings = follow (twelfthBelowComingIn (12, 4));

    EXPECT_EQ (framesReading (readings.shown, 60), 12);
}

// The same component without a note held before it reads as the octave
// check reads it: the hold is what keeps the note.
TEST (HeldNoteFollower, WithoutAHeldNoteTheOctaveCheckDecides)
{
    const auto readings = follow (twelfthBelowComingIn (4, 0));
    EXPECT_EQ (framesReading (readings.shown, 41), 4);
}

// An A2 ringing on, decaying, when the A3 above it is played at full level:
// the A2's own partials fall far under the share they had when it was named,
// so it is let go and the A3 is shown, though the waveform still repeats at
// the A2's period and its fundamental is heard.
TEST (HeldNoteFollower, NoteDecayedUnderAnOctaveAboveIsLetGo)
{
    const auto a2 = TestTones::noteFrequency (45);
    const double onset = 4.0 * frameLength / rate;
    const auto readings = follow (render ({ { a2, plucked, [] (double t) { return std::exp (-t / 0.35); } },
                                            { 2.0 * a2, plucked, [=] (double t) { return t < onset ? 0.0 : std::exp (-(t - onset) / 0.35); } } },
                                          8));

    EXPECT_EQ (framesReading (readings.shown, 45), 4) << "the A2 alone";
    EXPECT_EQ (framesReading (readings.shown, 57, 5), 3) << "the A3 over it, from the first frame wholly after its attack";
}

// The same A2 struck again: its partials all rise together, their shares
// stay, and it reads itself.
TEST (HeldNoteFollower, NoteStruckAgainReadsItself)
{
    const auto a2 = TestTones::noteFrequency (45);
    const double again = 4.0 * frameLength / rate;
    const auto level = [=] (double t) { return t < again ? std::exp (-t / 0.35) : std::exp (-(t - again) / 0.35); };
    const auto readings = follow (render ({ { a2, plucked, level } }, 8));

    EXPECT_EQ (framesReading (readings.shown, 45), 8);
}

// A voice slurring down an octave at an even level: the lower note's own
// partials come up as a played note's, and the held note's partials leave
// the level they were named with.
TEST (HeldNoteFollower, SlurredLeapDownReadsTheNewNote)
{
    const auto e4 = TestTones::noteFrequency (64);
    const double leap = 4.0 * frameLength / rate;
    const std::vector<double> voice { 1.0, 0.5, 0.33, 0.25, 0.2, 0.17 };
    const auto readings = follow (render ({ { e4, voice, [=] (double t) { return t < leap ? 1.0 : 0.0; } },
                                            { e4 / 2.0, voice, [=] (double t) { return t < leap ? 0.0 : 1.0; } } },
                                          8));

    EXPECT_EQ (framesReading (readings.shown, 64), 4);
    EXPECT_EQ (framesReading (readings.shown, 52, 4), 4);
}

// Forgetting ends the hold: the next frame's own reading is named.
TEST (HeldNoteFollower, ForgettingNamesTheNextFrameAfresh)
{
    const auto signal = twelfthBelowComingIn (8, 4);
    HeldNoteFollower follower;
    std::vector<float> dn (AmbrelPitchAnalyser::maxLag + 1);
    const auto show = [&] (int frame)
    {
        const float* x = signal.data() + frame * frameLength;
        const auto search = AmbrelPitchAnalyser::searchFrame (x, rate, dn.data());
        return note (follower.noteToShow ({ x, dn.data(), search.lag, search.tauMin, search.tauMax, search.dipFound, rate }));
    };

    for (int frame = 0; frame < 6; ++frame)
        EXPECT_EQ (show (frame), 60) << frame;

    follower.forget();
    EXPECT_EQ (show (6), 41);
}
