// The tuner against its own frame search, on what a musician plays: notes
// rendered at test time from several sample sets (strings tuned one by one,
// legato intervals, octave pairs, re-strikes, tremolo, vibrato, slides and
// bends, held notes) and synthetic tones (a note swelling in over a decaying
// one, slurred leaps in a reverberant room, sung glides). Every frame is fed
// as the capture completes it, and each row prints the share of readings the
// tuner names right beside the share the frame's search alone names right.
// A row fails where the tuner falls under 95 % while the search alone reaches
// it, and the rows marked as held must reach it whatever the search does.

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
using SoundfontNotes::PlayedNote;
using SoundfontNotes::SampleSet;
using TunerReadings::deviceRate;

constexpr double pi = juce::MathConstants<double>::pi;
// Length of one analyser frame in seconds, used to check that a frame lies wholly inside a
// stretch.
constexpr double frameSeconds = AmbrelPitchAnalyser::frameLength / deviceRate;
constexpr float silenceGate = 0.0025f; // the analyser's
constexpr double settleSeconds = 0.3;   // readings count from this long after a note starts
// Share of scored frames that must read right, applied under the conditions checked in
// checkPerformance.
constexpr double requiredShare = 0.95;

namespace Program
{
// Program numbers passed with each played note to the sample-set renderer.
constexpr int nylonGuitar = 24, steelGuitar = 25, fretlessBass = 35;
}

// Fills a table of 128 note names on first use by asking the analyser to name each note's exact
// frequency against A = 440, so labels use the analyser's own spelling; the returned pointer
// points into that static table.
const char* noteName (int midiNote)
{
    static juce::StringArray names;
    if (names.isEmpty())
        for (int n = 0; n < 128; ++n)
            names.add (AmbrelPitchAnalyser::calculateTuning ((float) TestTones::noteFrequency (n), 440.0f, 1.0f).noteName);
    return names[midiNote].toRawUTF8();
}

// A span of a performance and the note every frame lying wholly inside it should read.
struct Stretch
{
    double from, to; // seconds; scored are the frames lying wholly inside
    int midiNote;
};

// One printed and checked line of the table: its label and the stretches scored for it, which may
// cover several notes.
struct Row
{
    juce::String label;
    std::vector<Stretch> stretches;
    bool held = false; // must read right whatever the search alone does
};

// One input holding several rows one after another, with silence between.
struct Performance
{
    std::vector<PlayedNote> notes; // for a sample set
    std::vector<float> mono;       // or made here
    std::vector<Row> rows;
    // Time in seconds at which the next row starts; the first row starts after half a second of
    // silence, and each add function moves it on.
    double end = 0.5;
};

//==============================================================================
// Rows played on a sample set.
void addRow (Performance& p, const juce::String& label, bool held, const std::vector<PlayedNote>& notes,
             const std::vector<Stretch>& stretches)
{
    // Notes and stretches are given relative to the row's start and shifted here by p.end, so
    // consecutive rows never overlap.
    const double start = p.end;
    double last = start;
    for (auto note : notes)
    {
        note.onSeconds += start;
        note.offSeconds += start;
        // The row ends at its latest release, which need not be the last note's.
        last = juce::jmax (last, note.offSeconds);
        p.notes.push_back (note);
    }

    // Sampled rows take held from the caller; synthetic rows are never held.
    Row row { label, {}, held };
    for (auto s : stretches)
        row.stretches.push_back ({ s.from + start, s.to + start, s.midiNote });
    p.rows.push_back (row);
    p.end = last + 1.5; // the release dies away under the gate
}

// One note after another, each slot seconds after the last and held ring
// seconds into the next, each scored from 0.3 s after its start until the next.
void addSequence (Performance& p, const juce::String& label, bool held, int program, const std::vector<int>& midiNotes,
                  double slot, double ring)
{
    std::vector<PlayedNote> notes;
    std::vector<Stretch> stretches;
    for (size_t i = 0; i < midiNotes.size(); ++i)
    {
        // Note i starts at i*slot and sounds for slot plus ring; with slot 2.0 and ring 0.5, note
        // 1 sounds from 2.0 to 4.5 s, overlapping note 2 by half a second, and is scored from 2.3
        // to 4.0 s.
        const double on = (double) i * slot;
        notes.push_back ({ program, midiNotes[i], on, on + slot + ring });
        stretches.push_back ({ on + settleSeconds, on + slot, midiNotes[i] });
    }
    addRow (p, label, held, notes, stretches);
}

std::vector<std::pair<double, double>> vibrato (double seconds, double cents, double hz)
{
    // Pitch-wheel points every 10 ms, in cents, for a sine vibrato; e.g. 35 cents at 5.5 Hz swings
    // between +35 and -35 cents about 5.5 times a second.
    std::vector<std::pair<double, double>> bend;
    for (double t = 0.0; t < seconds; t += 0.01)
        bend.push_back ({ t, cents * std::sin (2.0 * pi * hz * t) });
    return bend;
}

// A change of pitch from one note to another over the given time, by the wheel.
std::vector<std::pair<double, double>> slide (double at, double seconds, double cents)
{
    // A zero bend at time 0 and again at the slide's start, then a linear ramp in 10 ms steps to
    // the full bend; the 1e-9 slack keeps the final point at t = seconds despite accumulated
    // rounding in t.
    std::vector<std::pair<double, double>> bend { { 0.0, 0.0 } };
    for (double t = 0.0; t <= seconds + 1.0e-9; t += 0.01)
        bend.push_back ({ at + t, cents * juce::jmin (1.0, t / seconds) });
    return bend;
}

// Each group of a sample set is rendered and checked as its own test case.
enum class Group { tuning, intervals, pairs, strings, bends };

// Freepats sets carry no soundfont file, so they are told apart by the flag before the files are
// compared.
bool isSet (const SampleSet& set, const juce::File& soundfont) { return ! set.freepats && set.soundfont == soundfont; }

void addSampledRows (Performance& p, Group group, const SampleSet& set)
{
    using namespace SoundfontNotes;
    const bool fluid = isSet (set, fluidR3Soundfont());
    // Rows in the strings group are marked held for these sets, so there they must reach the share
    // whatever the search does.
    const bool weakFundamentalSet = fluid || isSet (set, museScoreGeneralLiteSoundfont()) || isSet (set, csoundGeneralMidiSoundfont());

    switch (group)
    {
        case Group::tuning:
        {
            // Open strings plucked in turn, each ringing on into the next.
            const std::vector<int> up { 40, 45, 50, 55, 59, 64 };
            const std::vector<int> down (up.rbegin(), up.rend());
            // Each order is played with every string ringing 0.1 s and then 0.5 s into the next;
            // only non-Freepats sets hold these rows to the share.
            for (double ring : { 0.1, 0.5 })
            {
                addSequence (p, "nylon strings up, ringing " + juce::String (ring) + " s", ! set.freepats, Program::nylonGuitar, up, 2.0, ring);
                addSequence (p, "nylon strings down, ringing " + juce::String (ring) + " s", ! set.freepats, Program::nylonGuitar, down, 2.0, ring);
            }
            break;
        }

        case Group::intervals:
        {
            // Legato: the first string let go as the second is played,
            // ringing on 0.1 s, or ringing half a second into it.
            const std::vector<std::pair<int, int>> pairs { { 40, 45 }, { 45, 40 }, { 52, 45 }, { 45, 52 }, { 50, 45 },
                                                           { 45, 50 }, { 40, 47 }, { 47, 40 }, { 40, 59 }, { 59, 40 } };
            // First note from 0 to 1 s plus the ring, second from 1 to 2.5 s; with scoring from
            // 0.3 s after each start, a 0.5 s ring leaves the first note still sounding over the
            // second stretch's first 0.2 s.
            for (double ring : { 0.1, 0.5 })
                for (const auto& [first, second] : pairs)
                    addRow (p, juce::String ("nylon ") + noteName (first) + " to " + noteName (second) + " legato, ringing " + juce::String (ring) + " s",
                            false, { { Program::nylonGuitar, first, 0.0, 1.0 + ring }, { Program::nylonGuitar, second, 1.0, 2.5 } },
                            { { settleSeconds, 1.0, first }, { 1.0 + settleSeconds, 2.5, second } });
            break;
        }

        case Group::pairs:
        {
            // Twelve notes 0.55 s apart, each string stopped as the next is
            // struck, or ringing on under it. Stopped octaves on FluidR3's
            // guitars and freepats' nylon guitar must read right whatever the
            // search does.
            const bool guitarOctavesHeld = fluid || set.freepats;
            // heldStopped and heldRinging say whether a pair's each-stopped row and its ringing
            // row must reach the share regardless of the search.
            struct Pair { int program; const char* instrument; int lower, upper; bool heldStopped, heldRinging; };
            for (const auto& pair : { Pair { Program::steelGuitar, "steel", 45, 57, fluid, fluid }, Pair { Program::steelGuitar, "steel", 40, 52, fluid, fluid },
                                      Pair { Program::nylonGuitar, "nylon", 45, 57, guitarOctavesHeld, fluid },
                                      Pair { Program::nylonGuitar, "nylon", 50, 62, guitarOctavesHeld, false },
                                      Pair { Program::nylonGuitar, "nylon", 45, 52, false, false },
                                      Pair { Program::fretlessBass, "fretless bass", 38, 50, false, false } })
            {
                std::vector<int> notes;
                // Twelve notes alternating lower, upper, starting on the lower.
                for (int n = 0; n < 12; ++n)
                    notes.push_back (n % 2 == 0 ? pair.lower : pair.upper);
                const auto name = juce::String (pair.instrument) + " " + noteName (pair.lower) + "/" + noteName (pair.upper) + " alternating";
                // With slot 0.55 and a 0.3 s settle, each note is scored over only its last 0.25
                // s.
                addSequence (p, name + ", each stopped", pair.heldStopped, pair.program, notes, 0.55, 0.0);
                addSequence (p, name + ", ringing 0.5 s", pair.heldRinging, pair.program, notes, 0.55, 0.5);
            }
            break;
        }

        case Group::strings:
        {
            // Both guitars get the same string rows.
            for (const auto& [program, instrument] : { std::pair { Program::steelGuitar, "steel" }, std::pair { Program::nylonGuitar, "nylon" } })
            {
                for (int note : { 40, 38 })
                {
                    const auto name = juce::String (instrument) + " " + noteName (note);
                    // A single note scored from 0.3 s to its release at 3 s.
                    addRow (p, name + " held", weakFundamentalSet, { { program, note, 0.0, 3.0 } }, { { settleSeconds, 3.0, note } });
                    // The note restarts at 0.32 s and scoring begins 0.3 s after the restart, so
                    // the first strike itself is never scored.
                    addRow (p, name + " struck again after 0.32 s", weakFundamentalSet,
                            { { program, note, 0.0, 0.32 }, { program, note, 0.32, 2.5 } }, { { 0.32 + settleSeconds, 2.5, note } });
                    addRow (p, name + " with vibrato", weakFundamentalSet, { { program, note, 0.0, 3.0, vibrato (3.0, 35.0, 5.5) } },
                            { { settleSeconds, 3.0, note } });
                }

                // A D3 re-strike, held for no sample set.
                addRow (p, juce::String (instrument) + " D3 struck again after 0.32 s", false,
                        { { program, 50, 0.0, 0.32 }, { program, 50, 0.32, 2.5 } }, { { 0.32 + settleSeconds, 2.5, 50 } });

                for (int note : { 40, 45 })
                {
                    // Picked every 0.08 to 0.15 s.
                    std::vector<PlayedNote> notes;
                    double t = 0.0;
                    for (int n = 0; t < 2.0; ++n)
                    {
                        // (n*5)%8 runs 0,5,2,7,4,1,6,3 and repeats, so gaps step through sevenths
                        // of 0.07 s between 0.08 and 0.15 s; each pick sounds 0.02 s past the
                        // next, and the loop stops once t reaches 2 s, so the stretch runs up to
                        // the last pick's start.
                        const double gap = 0.08 + 0.07 * ((n * 5) % 8) / 7.0;
                        notes.push_back ({ program, note, t, t + gap + 0.02 });
                        t += gap;
                    }
                    addRow (p, juce::String (instrument) + " " + noteName (note) + " tremolo", false, notes, { { settleSeconds, t, note } });
                }
            }

            // Sustained notes: a sampled note holds on its loop.
            for (int note : { 64, 67, 60 })
                addRow (p, juce::String ("nylon ") + noteName (note) + " held", set.freepats, { { Program::nylonGuitar, note, 0.0, 3.0 } },
                        { { settleSeconds, 3.0, note } });
            break;
        }

        case Group::bends:
        {
            // Slides up and down, held before and after.
            struct Slide { int from, semitones; double seconds; };
            // Each slide holds the note 1 s, ramps the bend over seconds, then holds to 2.5 s plus
            // the ramp; e.g. 45 up 12 in 0.5 s scores 45 from 0.3 to 1.0 s and 57 from 1.8 to 3.0
            // s.
            for (const auto& s : { Slide { 45, 12, 0.5 }, Slide { 57, -12, 0.5 }, Slide { 45, 7, 0.15 }, Slide { 52, -7, 0.3 },
                                   Slide { 45, 19, 1.0 }, Slide { 64, -19, 1.0 } })
                addRow (p, juce::String ("steel ") + noteName (s.from) + " sliding to " + noteName (s.from + s.semitones), false,
                        { { Program::steelGuitar, s.from, 0.0, 2.5 + s.seconds, slide (1.0, s.seconds, 100.0 * s.semitones) } },
                        { { settleSeconds, 1.0, s.from }, { 1.0 + s.seconds + settleSeconds, 2.5 + s.seconds, s.from + s.semitones } });

            // Bends of one and two semitones over 0.2 s starting at 1 s; the bent note is scored
            // from 1.5 s to 2.5 s.
            for (int semitones : { 1, 2 })
                addRow (p, juce::String ("steel G3 bent up ") + juce::String (semitones), false,
                        { { Program::steelGuitar, 55, 0.0, 2.5, slide (1.0, 0.2, 100.0 * semitones) } },
                        { { settleSeconds, 1.0, 55 }, { 1.2 + settleSeconds, 2.5, 55 + semitones } });

            // A vibrato of 30 cents either way stays within 50 cents of the note, so its name
            // should never change.
            for (int note : { 55, 59, 64 })
                addRow (p, juce::String ("steel ") + noteName (note) + " with vibrato", false,
                        { { Program::steelGuitar, note, 0.0, 3.0, vibrato (3.0, 30.0, 5.0) } }, { { settleSeconds, 3.0, note } });
            break;
        }
    }
}

//==============================================================================
// Synthetic rows: harmonic tones whose frequency and level follow functions
// of time, the phase running on continuously.
struct Voice
{
    // hz and level take seconds since the voice began; partials are amplitudes of harmonics 1, 2,
    // 3 and so on.
    std::function<double (double)> hz;
    std::function<double (double)> level;
    std::vector<double> partials;
};

void addVoice (std::vector<float>& out, double from, double to, const Voice& voice)
{
    const auto first = (size_t) std::lround (from * deviceRate);
    // Sample range of the voice, clipped to the buffer's end; if from lies at or past the end,
    // nothing is written.
    const auto last = juce::jmin (out.size(), (size_t) std::lround (to * deviceRate));
    double phase = 0.0;

    for (size_t i = first; i < last; ++i)
    {
        // Time runs from the voice's own start, so hz and level see 0 at from.
        const double t = (double) (i - first) / deviceRate;
        double value = 0.0;
        for (size_t k = 0; k < voice.partials.size(); ++k)
            value += voice.partials[k] * std::sin ((double) (k + 1) * phase);
        // Voices add into the buffer, so overlapping voices sum; with the 0.1 factor the bowed
        // partials, summing to 3.05, reach at most about 0.31.
        out[i] += (float) (0.1 * voice.level (t) * value);
        // The phase advances by the instantaneous frequency, so the waveform stays continuous
        // through glides; fmod keeps the phase bounded over long buffers.
        phase = std::fmod (phase + 2.0 * pi * voice.hz (t) / deviceRate, 2.0 * pi);
    }
}

// Harmonic amplitudes, fundamental first.
const std::vector<double> bowedPartials { 1.0, 0.6, 0.45, 0.3, 0.25, 0.2, 0.15, 0.1 };
const std::vector<double> sungPartials { 1.0, 0.8, 0.5, 0.35, 0.3, 0.15, 0.1, 0.08, 0.05 };

void addSyntheticRow (Performance& p, const juce::String& label, double length, const std::vector<Stretch>& stretches,
                      const std::function<void (std::vector<float>&, double)>& make)
{
    const double start = p.end;
    // Grows the shared buffer, zero-filling, to cover this row plus one second of silence; make
    // then writes at offset start, given in absolute seconds.
    p.mono.resize ((size_t) std::lround ((start + length + 1.0) * deviceRate), 0.0f);
    make (p.mono, start);

    Row row { label, {}, false };
    for (auto s : stretches)
        row.stretches.push_back ({ s.from + start, s.to + start, s.midiNote });
    p.rows.push_back (row);
    // One second of silence after a synthetic row, against 1.5 s after a sampled one.
    p.end = start + length + 1.0;
}

// A new note swelling in, with no attack, while the previous one decays, as a
// singer, a wind player or a bowed string slurs.
void addSwells (Performance& p, bool upwards)
{
    // 27 rows per direction: each frequency ratio of the two notes (octave, twelfth, two octaves)
    // with each swell time and each decay time.
    for (int ratio : { 2, 3, 4 })
        for (double rise : { 0.05, 0.2, 0.4 })
            for (double decay : { 0.1, 0.3, 1.0 })
            {
                // Upward swells start at 45 and downward at 69, so both directions stay within
                // notes 45 to 69.
                const int old = upwards ? 45 : 69;
                const int semitones = ratio == 2 ? 12 : ratio == 3 ? 19 : 24;
                const int next = upwards ? old + semitones : old - semitones;
                const double oldHz = TestTones::noteFrequency (old), nextHz = TestTones::noteFrequency (next);
                addSyntheticRow (p, juce::String (noteName (old)) + " to " + noteName (next) + " swelling in " + juce::String (rise)
                                        + " s, decaying " + juce::String (decay) + " s",
                                 2.5, { { settleSeconds, 1.0, old }, { 1.0 + settleSeconds, 2.5, next } },
                                 [=] (std::vector<float>& out, double start)
                                 {
                                     // The old note sounds the whole 2.5 s, at full level for 1 s
                                     // and then decaying exponentially with time constant decay.
                                     addVoice (out, start, start + 2.5,
                                               { [=] (double) { return oldHz; },
                                                 [=] (double t) { return t < 1.0 ? 1.0 : std::exp (-(t - 1.0) / decay); }, bowedPartials });
                                     // The new note enters at 1 s with a raised-cosine rise from 0
                                     // to full over rise seconds, so it has no attack.
                                     addVoice (out, start + 1.0, start + 2.5,
                                               { [=] (double) { return nextHz; },
                                                 [=] (double t) { return t < rise ? 0.5 - 0.5 * std::cos (pi * t / rise) : 1.0; }, bowedPartials });
                                 });
            }
}

// A room's reverberation with the given RT60: parallel feedback combs, each
// looped gain set so that it falls by 60 dB in that time, then two allpasses.
std::vector<float> reverberate (const std::vector<float>& dry, double rt60, double wet)
{
    std::vector<float> out (dry);
    const int combs[] = { 1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116 };
    std::vector<double> tank (dry.size(), 0.0);

    for (int delay : combs)
    {
        // Per loop gain so that after rt60 seconds the signal has gone round rt60*rate/delay times
        // at a total of 10^-3, i.e. -60 dB; a longer delay gets a smaller gain per loop.
        const double gain = std::pow (10.0, -3.0 * delay / (rt60 * deviceRate));
        std::vector<double> line (dry.size(), 0.0);
        for (size_t i = 0; i < dry.size(); ++i)
        {
            // Feedback comb: each sample adds this line's own output one delay earlier, scaled by
            // gain; the eight combs are averaged into tank.
            line[i] = dry[i] + (i >= (size_t) delay ? gain * line[i - (size_t) delay] : 0.0);
            tank[i] += line[i] / 8.0;
        }
    }

    for (int delay : { 556, 441 })
    {
        std::vector<double> passed (tank.size(), 0.0);
        for (size_t i = 0; i < tank.size(); ++i)
        {
            const double delayedIn = i >= (size_t) delay ? tank[i - (size_t) delay] : 0.0;
            const double delayedOut = i >= (size_t) delay ? passed[i - (size_t) delay] : 0.0;
            // Allpass with coefficient 0.5, run twice in series; after each swap tank holds the
            // latest pass.
            passed[i] = -0.5 * tank[i] + delayedIn + 0.5 * delayedOut;
        }
        tank.swap (passed);
    }

    // The dry signal stays at full level with the tail added at wet; out has the dry buffer's
    // length, so the tail is cut at its end.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += (float) (wet * tank[i]);
    return out;
}

// Parts 0 and 1 are the upward and downward swells; any other part adds the room and glide rows.
void addSyntheticGroup (Performance& p, int part)
{
    if (part == 0 || part == 1)
    {
        addSwells (p, part == 0);
        return;
    }

    // Slurred leaps at an even level, the period changing within 20 ms, in
    // a room: the previous note rings on under the next.
    for (const auto& [low, high] : { std::pair { 52, 64 }, std::pair { 45, 57 }, std::pair { 45, 64 } })
        for (double rt60 : { 1.5, 2.0 })
        {
            // Four 1.2 s segments alternating low, high, low, high, each change gliding over 20
            // ms.
            constexpr double segment = 1.2, glide = 0.02;
            const double lowHz = TestTones::noteFrequency (low), highHz = TestTones::noteFrequency (high);
            std::vector<Stretch> stretches;
            for (int i = 0; i < 4; ++i)
                stretches.push_back ({ i * segment + settleSeconds, (i + 1) * segment, i % 2 == 0 ? low : high });

            addSyntheticRow (p, juce::String (noteName (low)) + "/" + noteName (high) + " slurred in a room, RT60 " + juce::String (rt60) + " s",
                             4 * segment, stretches,
                             [=] (std::vector<float>& out, double start)
                             {
                                 // The dry voice is built in its own buffer with a second of room
                                 // for the tail, reverberated alone, then added into the shared
                                 // buffer at start, stopping at that buffer's end.
                                 std::vector<float> dry ((size_t) std::lround ((4 * segment + 1.0) * deviceRate), 0.0f);
                                 const auto hz = [=] (double t)
                                 {
                                     // Segment index capped at 3, so the tail after the last
                                     // segment keeps the last note.
                                     const int index = juce::jmin (3, (int) (t / segment));
                                     const double into = t - index * segment;
                                     const auto at = [=] (int i) { return i % 2 == 0 ? lowHz : highHz; };
                                     const double from = index == 0 ? at (0) : at (index - 1);
                                     // A geometric glide from the previous segment's note to this
                                     // one over glide seconds; for segment 0 from equals its own
                                     // note, so it is steady.
                                     return from * std::pow (at (index) / from, juce::jmin (1.0, into / glide));
                                 };
                                 addVoice (dry, 0.0, 4 * segment, { hz, [] (double) { return 1.0; }, bowedPartials });
                                 const auto wet = reverberate (dry, rt60, 0.5);
                                 const auto offset = (size_t) std::lround (start * deviceRate);
                                 for (size_t i = 0; i < wet.size() && offset + i < out.size(); ++i)
                                     out[offset + i] += wet[i];
                             });
        }

    // Sung glides: a held note, a portamento, another held note.
    for (int semitones : { -12, -19, 12, 19 })
        for (double glide : { 0.25, 0.4 })
        {
            // Falling glides start at 62 and rising ones at 50, so the notes reached are 43, 50,
            // 62 and 69.
            const int from = semitones < 0 ? 62 : 50;
            const int to = from + semitones;
            const double fromHz = TestTones::noteFrequency (from), toHz = TestTones::noteFrequency (to);
            // The new note is scored from 0.3 s after the glide ends.
            addSyntheticRow (p, juce::String ("sung ") + noteName (from) + " gliding to " + noteName (to) + " in " + juce::String (glide) + " s",
                             3.0 + glide, { { settleSeconds, 1.0, from }, { 1.0 + glide + settleSeconds, 3.0 + glide, to } },
                             [=] (std::vector<float>& out, double start)
                             {
                                 addVoice (out, start, start + 3.0 + glide,
                                           { [=] (double t)
                                             {
                                                 // share is 0 before 1 s and 1 after 1 + glide; the
                                                 // raised cosine of it eases the log frequency in and
                                                 // out, so halfway through the glide the pitch is
                                                 // halfway between the notes.
                                                 const double share = juce::jlimit (0.0, 1.0, (t - 1.0) / glide);
                                                 return fromHz * std::pow (toHz / fromHz, 0.5 - 0.5 * std::cos (pi * share));
                                             },
                                             [] (double) { return 1.0; }, sungPartials });
                             });
        }
}

//==============================================================================
struct RowScore
{
    int readings = 0;
    int shown = 0;  // right as the tuner shows it
    int search = 0; // right as the search alone reads it
    // Start time and shown name of each frame the tuner shows wrongly, for the failure message.
    juce::String wrong;
};

// A frequency names the note only if the analyser finds it valid and its MIDI note matches; names
// are not compared.
bool names (float hz, int midiNote)
{
    const auto reading = AmbrelPitchAnalyser::calculateTuning (hz, TunerReadings::referenceA, 1.0f);
    return reading.valid && reading.midiNote == midiNote;
}

void checkPerformance (const Performance& p, const juce::String& title)
{
    // The whole performance is read once; each row then picks out its frames by time.
    const auto frames = TunerReadings::readFrames (p.mono);

    std::printf ("\n%s\n\n| row | readings | tuner right | search alone right |\n|---|---|---|---|\n", title.toRawUTF8());

    for (const auto& row : p.rows)
    {
        RowScore score;
        for (const auto& frame : frames)
            for (const auto& s : row.stretches)
                if (frame.frameStartSeconds >= s.from - 1.0e-9 && frame.frameStartSeconds + frameSeconds <= s.to + 1.0e-9
                    && frame.rms >= silenceGate)
                {
                    ++score.readings;
                    score.search += names (frame.searchHz, s.midiNote) ? 1 : 0;
                    if (names (frame.shownHz, s.midiNote))
                        ++score.shown;
                    else
                        score.wrong << juce::String (frame.frameStartSeconds, 2) << "s:"
                                    << AmbrelPitchAnalyser::calculateTuning (frame.shownHz, 440.0f, 1.0f).noteName << " ";
                }

        // A row with no readings gets shares of 0 instead of dividing by zero, and then fails the
        // readings check below.
        const double shown = score.readings > 0 ? (double) score.shown / score.readings : 0.0;
        const double search = score.readings > 0 ? (double) score.search / score.readings : 0.0;
        std::printf ("| %s%s | %d | %.0f %% | %.0f %% |\n", row.label.toRawUTF8(), row.held ? " (held)" : "", score.readings,
                     100.0 * shown, 100.0 * search);

        // Each row must give at least three scored frames, so an empty or misplaced stretch fails
        // instead of passing with nothing checked.
        EXPECT_GE (score.readings, 3) << row.label;
        // The tuner is asserted only where the row is held or the search alone reaches the share;
        // e.g. search 90 % on an unheld row: printed, not checked; search 96 % with the tuner at
        // 94 %: fails.
        if (row.held || search >= requiredShare)
            EXPECT_GE (shown, requiredShare) << row.label << ": search alone " << 100.0 * search << " %; wrong at " << score.wrong;
    }

    std::fflush (stdout);
}

// Averages the rendered channels sample by sample, taking every channel to be as long as the
// first.
std::vector<float> mixedToMono (const SoundfontNotes::Rendering& rendering)
{
    std::vector<float> mono (rendering.channels.front().size(), 0.0f);
    for (const auto& channel : rendering.channels)
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += channel[i] / (float) rendering.channels.size();

    // The input gain a musician sets: the loudest sample at 0.8.
    float peak = 0.0f;
    for (auto v : mono)
        peak = juce::jmax (peak, std::abs (v));
    for (auto& v : mono)
        v *= 0.8f / juce::jmax (peak, 1.0e-6f);
    return mono;
}

const char* groupName (Group group)
{
    switch (group)
    {
        case Group::tuning: return "tuning";
        case Group::intervals: return "intervals";
        case Group::pairs: return "pairs";
        case Group::strings: return "strings";
        case Group::bends: return "bends";
    }
    // Reached by no listed group; it keeps every path returning a name.
    return "";
}

// Positions 0 to 4 in this list are the first test parameter, so the Range in the instantiation
// must match its length; the Freepats entry has no soundfont file and its flag set.
std::vector<SampleSet> sampleSets()
{
    return { { "FluidR3", SoundfontNotes::fluidR3Soundfont() },
             { "MuseScoreLite", SoundfontNotes::museScoreGeneralLiteSoundfont() },
             { "TimGM6mb", SoundfontNotes::timGm6mbSoundfont() },
             { "Csound", SoundfontNotes::csoundGeneralMidiSoundfont() },
             { "Freepats", {}, true } };
}

// Parameterised by sample-set index and group: five sets by five groups, 25 cases.
class PitchAnalyserCaseTable : public ::testing::TestWithParam<std::tuple<int, Group>>
{
};

// Parameter 0, 1 or 2 selects the part passed to addSyntheticGroup.
class PitchAnalyserSyntheticCases : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (PitchAnalyserCaseTable, TunerReadsAtLeastAsWellAsItsSearch)
{
    // A fresh copy of the list on each call; the index comes from Range (0, 5).
    const auto set = sampleSets()[(size_t) std::get<0> (GetParam())];
    const auto group = std::get<1> (GetParam());

    Performance p;
    addSampledRows (p, group, set);

    // Renders into a unique temporary folder that is deleted right after rendering, before any
    // assertion can return early.
    const auto folder = createUniqueTempFolder ("cantrel-cases");
    const auto rendering = SoundfontNotes::renderPlayed (p.notes, p.end, deviceRate, folder, set);
    folder.deleteRecursively();

    // CI installs the synthesisers and the sample sets; without them this is
    // a failure, never a skip.
    ASSERT_TRUE (rendering.error.isEmpty()) << rendering.error;
    // Frame times and frameSeconds assume the device rate, so a rendering at another rate stops
    // the case here.
    ASSERT_EQ (rendering.sampleRate, deviceRate);

    p.mono = mixedToMono (rendering);
    checkPerformance (p, juce::String (set.name) + ": " + groupName (group));
}

// Case names join the set's name and the group's, e.g. FluidR3_pairs.
INSTANTIATE_TEST_SUITE_P (Sets, PitchAnalyserCaseTable,
                          ::testing::Combine (::testing::Range (0, 5),
                                              ::testing::Values (Group::tuning, Group::intervals, Group::pairs, Group::strings, Group::bends)),
                          [] (const auto& info)
                          {
                              return std::string (sampleSets()[(size_t) std::get<0> (info.param)].name) + "_"
                                   + groupName (std::get<1> (info.param));
                          });

TEST_P (PitchAnalyserSyntheticCases, TunerReadsAtLeastAsWellAsItsSearch)
{
    Performance p;
    addSyntheticGroup (p, GetParam());
    // The title follows the part passed to addSyntheticGroup.
    checkPerformance (p, GetParam() == 0 ? "Swelling in, upwards" : GetParam() == 1 ? "Swelling in, downwards" : "Slurred leaps in a room, sung glides");
}

INSTANTIATE_TEST_SUITE_P (Synthetic, PitchAnalyserSyntheticCases, ::testing::Values (0, 1, 2),
                          [] (const auto& info)
                          {
                              return std::string (info.param == 0 ? "SwellingUp" : info.param == 1 ? "SwellingDown" : "LeapsAndGlides");
                          });
