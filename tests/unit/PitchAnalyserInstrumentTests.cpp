// The tuner on real instrument sounds: sustained notes rendered from General
// MIDI soundfonts, and looped-sample notes made here, fed to the analyser the
// way the processor does (48 kHz device, stereo input, 512-frame blocks) and
// turned into readings the way the editor does. A note is scored from 0.3 s
// after its attack through its release until it falls under the silence gate.

#include "engine/AmbrelPitchAnalyser.h"
#include "support/SoundfontNotes.h"
#include "support/TestTones.h"
#include "support/TunerReadings.h"
#include "support/UniqueTempFolder.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace
{
using TestTones::median;

using TunerReadings::deviceRate;
constexpr float silenceGate = 0.0025f; // the analyser's: quieter frames read as no note
constexpr double holdSeconds = 3.0;
constexpr double slotSeconds = 4.5;    // leaves the release of each note to die away
constexpr double settleSeconds = 0.3;  // readings count from this long after the attack
constexpr double leadInSeconds = 0.2;  // the tuner is already listening before the note
constexpr double ringingHoldSeconds = 4.2;  // held through the scored note's release
constexpr double ringingStartsBefore = 0.3; // struck this long before the scored note
// A release is scored while what rings under it stays 15 dB under it; past
// that the two notes are a dyad, which no tuner names as one note.
const double ringingScoredBelow = std::pow (10.0, -15.0 / 20.0);

namespace Program
{
constexpr int piano = 0, nylonGuitar = 24, steelGuitar = 25, electricBass = 33, violin = 40, cello = 42,
              trumpet = 56, altoSax = 65, flute = 73;
}

// A note to score, optionally with another note of the render ringing under
// it (a string still sounding when the next one is plucked).
struct InstrumentNote
{
    const char* label;
    SoundfontNotes::Note note;
    const char* expectedName;
    bool centsChecked; // piano strings are stretched: its partials sit sharp of the fundamental
    int ringingNote = -1;          // index into ringingNotes()
    double ringingBelowDb = 0.0;   // its level under the scored note when that is released
};

const std::vector<SoundfontNotes::Note>& ringingNotes()
{
    static const std::vector<SoundfontNotes::Note> notes {
        { Program::steelGuitar, 40, 0.0, ringingHoldSeconds },
        { Program::nylonGuitar, 40, 0.0, ringingHoldSeconds },
    };
    return notes;
}

const std::vector<InstrumentNote>& instrumentNotes()
{
    static const std::vector<InstrumentNote> notes {
        { "steel guitar E2", { Program::steelGuitar, 40 }, "E2", true },
        { "steel guitar A2", { Program::steelGuitar, 45 }, "A2", true },
        { "steel guitar D3", { Program::steelGuitar, 50 }, "D3", true },
        { "steel guitar G3", { Program::steelGuitar, 55 }, "G3", true },
        { "steel guitar B3", { Program::steelGuitar, 59 }, "B3", true },
        { "steel guitar E4", { Program::steelGuitar, 64 }, "E4", true },
        { "steel guitar D2", { Program::steelGuitar, 38 }, "D2", true },
        { "nylon guitar E2", { Program::nylonGuitar, 40 }, "E2", true },
        { "nylon guitar A2", { Program::nylonGuitar, 45 }, "A2", true },
        { "nylon guitar D3", { Program::nylonGuitar, 50 }, "D3", true },
        { "nylon guitar G3", { Program::nylonGuitar, 55 }, "G3", true },
        { "nylon guitar B3", { Program::nylonGuitar, 59 }, "B3", true },
        { "nylon guitar E4", { Program::nylonGuitar, 64 }, "E4", true },
        { "nylon guitar D2", { Program::nylonGuitar, 38 }, "D2", true },
        { "steel guitar A2 -20 cents", { Program::steelGuitar, 45, -20.0 }, "A2", true },
        { "electric bass E1", { Program::electricBass, 28 }, "E1", true },
        { "electric bass A1", { Program::electricBass, 33 }, "A1", true },
        { "cello C2", { Program::cello, 36 }, "C2", true },
        { "piano A2", { Program::piano, 45 }, "A2", false },
        { "piano A4", { Program::piano, 69 }, "A4", false },
        { "violin G3", { Program::violin, 55 }, "G3", true },
        { "flute A5", { Program::flute, 81 }, "A5", true },
        { "alto sax D4", { Program::altoSax, 62 }, "D4", true },
        { "trumpet Bb3", { Program::trumpet, 58 }, "A#3", true },
        { "steel guitar A2 over E2 -15 dB", { Program::steelGuitar, 45 }, "A2", true, 0, 15.0 },
        { "steel guitar A2 over E2 -20 dB", { Program::steelGuitar, 45 }, "A2", true, 0, 20.0 },
        { "steel guitar A2 over E2 -25 dB", { Program::steelGuitar, 45 }, "A2", true, 0, 25.0 },
        { "nylon guitar A2 over E2 -15 dB", { Program::nylonGuitar, 45 }, "A2", true, 1, 15.0 },
        { "nylon guitar A2 over E2 -20 dB", { Program::nylonGuitar, 45 }, "A2", true, 1, 20.0 },
        { "nylon guitar A2 over E2 -25 dB", { Program::nylonGuitar, 45 }, "A2", true, 1, 25.0 },
    };
    return notes;
}

double centsBetween (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

double nominalFrequency (const SoundfontNotes::Note& note)
{
    return TestTones::noteFrequency (note.midiNote, note.bendCents);
}

// The fundamental of a sustained stretch as its mean instantaneous
// frequency: the stretch's spectrum (an FFT of up to 2^19 points) is kept
// within 60 cents of the nominal note, on positive frequencies only, and
// transformed back; the phase of that analytic signal, unwrapped, advances by
// 2 pi per period. Unlike the strongest spectral peak, this also holds for a
// note played with vibrato, whose fine spectrum is a row of sidebands of which
// any may be the strongest.
double measureFundamental (const std::vector<float>& mono, double rate, double nominalHz)
{
    constexpr int order = 19;
    constexpr int size = 1 << order;
    const int n = juce::jmin ((int) mono.size(), size);

    std::vector<juce::dsp::Complex<float>> signal ((size_t) size), spectrum ((size_t) size);
    for (int i = 0; i < n; ++i)
        signal[(size_t) i] = mono[(size_t) i];

    juce::dsp::FFT fft (order);
    fft.perform (signal.data(), spectrum.data(), false);

    const double binHz = rate / size;
    const auto low = (int) std::floor (nominalHz * std::pow (2.0, -0.6 / 12.0) / binHz);
    const auto high = (int) std::ceil (nominalHz * std::pow (2.0, 0.6 / 12.0) / binHz);
    for (int k = 0; k < size; ++k)
        if (k < low || k > high)
            spectrum[(size_t) k] = {};

    fft.perform (spectrum.data(), signal.data(), true);

    // The band-limited signal rings in at the stretch's ends: skip 0.1 s of each.
    const int from = (int) (0.1 * rate);
    const int to = n - (int) (0.1 * rate);
    double unwrapped = 0.0;
    double previous = std::arg (signal[(size_t) from]);

    for (int i = from + 1; i < to; ++i)
    {
        const double phase = std::arg (signal[(size_t) i]);
        unwrapped += std::remainder (phase - previous, 2.0 * juce::MathConstants<double>::pi);
        previous = phase;
    }

    return unwrapped / (2.0 * juce::MathConstants<double>::pi) * rate / (to - 1 - from);
}

// What the tuner hears for one scored note: its own sound, and the input
// (that sound with anything ringing under it), both at the musician's gain.
struct ScoredInput
{
    std::vector<float> note;                  // mono, decides when it falls under the gate
    std::vector<float> ringing;
    std::vector<std::vector<float>> channels; // what is fed
    double noteOnSeconds = 0.0;               // from the start of the input
    double holdSeconds = 0.0;
    double nominalHz = 0.0;
    const char* expectedName = "";
    bool centsChecked = true;
};

struct NoteResult
{
    double fundamentalHz = 0.0;
    int readings = 0;
    int right = 0;
    double scoredSeconds = 0.0; // from the attack to the last scored frame's end
    double medianCents = std::nan ("");
    double worstCents = 0.0;
    juce::String wrongNames; // what the wrong readings showed, for the failure message
    juce::String error;
};

std::vector<float> monoOf (const std::vector<std::vector<float>>& channels)
{
    std::vector<float> mono (channels.front().size(), 0.0f);
    for (const auto& channel : channels)
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += channel[i] / (float) channels.size();
    return mono;
}

double rmsOf (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) signal[i] * signal[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// The input gain a musician would set for the instrument: the loudest sample
// of what is fed at 0.8 of full scale.
void applyInputGain (ScoredInput& input)
{
    float peak = 0.0f;
    for (const auto& channel : input.channels)
        for (auto v : channel)
            peak = juce::jmax (peak, std::abs (v));

    const float gain = 0.8f / juce::jmax (peak, 1.0e-6f);
    for (auto& channel : input.channels)
        for (auto& v : channel)
            v *= gain;
    for (auto& v : input.note)
        v *= gain;
    for (auto& v : input.ringing)
        v *= gain;
}

NoteResult evaluate (const ScoredInput& input)
{
    NoteResult result;
    const double rate = deviceRate;
    const auto settled = (size_t) std::lround ((input.noteOnSeconds + settleSeconds) * rate);
    const auto released = (size_t) std::lround ((input.noteOnSeconds + input.holdSeconds) * rate);

    const std::vector<float> held (input.note.begin() + (std::ptrdiff_t) settled,
                                   input.note.begin() + (std::ptrdiff_t) released);
    result.fundamentalHz = measureFundamental (held, rate, input.nominalHz);

    const auto readings = TunerReadings::read (input.channels, result.error);
    std::vector<double> centsErrors;

    for (const auto& timed : readings)
    {
        const auto frameStart = (size_t) std::lround (timed.frameStartSeconds * rate);
        const auto frameEnd = frameStart + (size_t) AmbrelPitchAnalyser::frameLength;

        if (frameStart < settled)
            continue;

        // While the note itself is above the gate (a sampled note may fade
        // under it before it is released), and through the release while the
        // note ringing under it is still well under it.
        const double level = rmsOf (input.note, frameStart, frameEnd);
        if (level < silenceGate
            || (frameStart >= released && ! input.ringing.empty() && rmsOf (input.ringing, frameStart, frameEnd) > level * ringingScoredBelow))
            break;

        ++result.readings;
        result.scoredSeconds = (double) frameEnd / rate - input.noteOnSeconds;
        const auto& r = timed.reading;

        if (r.valid && r.noteName == input.expectedName)
        {
            ++result.right;
            const double error = centsBetween (r.frequencyHz, result.fundamentalHz);
            centsErrors.push_back (error);
            result.worstCents = std::abs (error) > std::abs (result.worstCents) ? error : result.worstCents;
        }
        else
        {
            result.wrongNames << (r.valid ? r.noteName : juce::String ("--")) << " ";
        }
    }

    result.medianCents = median (centsErrors);
    return result;
}

// Scores every input, a few at a time: each analyser's thread mostly waits.
std::vector<NoteResult> evaluateAll (const std::vector<ScoredInput>& inputs)
{
    std::vector<NoteResult> results (inputs.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;

    for (int w = 0; w < 4; ++w)
        workers.emplace_back ([&]
                              {
                                  for (size_t i = next++; i < inputs.size(); i = next++)
                                      results[i] = evaluate (inputs[i]);
                              });

    for (auto& worker : workers)
        worker.join();

    return results;
}

void checkTable (const std::vector<const char*>& labels, const std::vector<ScoredInput>& inputs,
                 const char* title)
{
    const auto results = evaluateAll (inputs);

    std::printf ("\n%s\n\n| note | fundamental Hz | scored s | readings right | median cents error | worst cents error |\n",
                 title);
    std::printf ("|---|---|---|---|---|---|\n");

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& result = results[i];
        ASSERT_TRUE (result.error.isEmpty()) << labels[i] << ": " << result.error;

        const double share = result.readings > 0 ? (double) result.right / result.readings : 0.0;
        std::printf ("| %s | %.2f | 0.3–%.2f | %d/%d (%.0f %%) | %+.2f | %+.2f |\n", labels[i], result.fundamentalHz,
                     result.scoredSeconds, result.right, result.readings, 100.0 * share, result.medianCents,
                     result.worstCents);

        EXPECT_GE (result.readings, 25) << labels[i];
        EXPECT_GE (share, 0.95) << labels[i] << " read as " << result.wrongNames;

        if (inputs[i].centsChecked)
        {
            EXPECT_NEAR (result.medianCents, 0.0, 5.0) << labels[i];
        }
    }

    std::fflush (stdout);
}

//==============================================================================
// One render per soundfont and process: the instrument notes, then the notes
// that ring under some of them.
const SoundfontNotes::Rendering& renderingWith (const juce::File& soundfont)
{
    static std::map<juce::String, SoundfontNotes::Rendering> renderings;
    const auto key = soundfont.getFullPathName();

    if (auto found = renderings.find (key); found != renderings.end())
        return found->second;

    std::vector<SoundfontNotes::Note> notes;
    for (const auto& instrument : instrumentNotes())
        notes.push_back (instrument.note);
    for (const auto& ringing : ringingNotes())
        notes.push_back (ringing);

    const auto folder = createUniqueTempFolder ("cantrel-instruments");
    auto rendering = SoundfontNotes::render (notes, holdSeconds, slotSeconds, deviceRate, folder, soundfont);
    folder.deleteRecursively();

    if (rendering.error.isEmpty()
        && (rendering.sampleRate != deviceRate || rendering.noteOnSeconds.size() != notes.size()
            || rendering.channels.front().size() < (size_t) ((rendering.noteOnSeconds.back() + ringingHoldSeconds) * deviceRate)))
        rendering.error = "the render does not hold every note at the device rate";

    return renderings.emplace (key, std::move (rendering)).first->second;
}

std::vector<float> slice (const std::vector<float>& channel, double fromSeconds, size_t length)
{
    std::vector<float> out (length, 0.0f);
    const auto from = (std::ptrdiff_t) std::lround (fromSeconds * deviceRate);

    for (size_t i = 0; i < length; ++i)
        if (from + (std::ptrdiff_t) i >= 0 && (size_t) (from + (std::ptrdiff_t) i) < channel.size())
            out[i] = channel[(size_t) from + i];

    return out;
}

// From the lead-in before the note's attack to the lead-in before the next
// note's, so that no other attack is heard.
ScoredInput scoredInputFrom (const SoundfontNotes::Rendering& rendering, size_t index)
{
    const auto& instrument = instrumentNotes()[index];
    const double start = rendering.noteOnSeconds[index] - leadInSeconds;
    const auto length = (size_t) std::lround (slotSeconds * deviceRate);

    ScoredInput input;
    input.noteOnSeconds = leadInSeconds;
    input.holdSeconds = holdSeconds;
    input.nominalHz = nominalFrequency (instrument.note);
    input.expectedName = instrument.expectedName;
    input.centsChecked = instrument.centsChecked;

    for (const auto& channel : rendering.channels)
        input.channels.push_back (slice (channel, start, length));
    input.note = monoOf (input.channels);

    if (instrument.ringingNote >= 0)
    {
        // Struck a moment before the scored note and held through its release,
        // at the given level under it while both are held.
        const size_t ringingIndex = instrumentNotes().size() + (size_t) instrument.ringingNote;
        const double ringingStart = rendering.noteOnSeconds[ringingIndex] - leadInSeconds + ringingStartsBefore;
        std::vector<std::vector<float>> ringing;
        for (const auto& channel : rendering.channels)
            ringing.push_back (slice (channel, ringingStart, length));

        const auto released = (size_t) std::lround ((leadInSeconds + holdSeconds) * deviceRate);
        const auto lastHeld = released - (size_t) AmbrelPitchAnalyser::frameLength;
        const double noteLevel = rmsOf (input.note, lastHeld, released);
        const double ringingLevel = rmsOf (monoOf (ringing), lastHeld, released);
        const auto gain = (float) (noteLevel / juce::jmax (ringingLevel, 1.0e-12) * std::pow (10.0, -instrument.ringingBelowDb / 20.0));

        for (size_t ch = 0; ch < input.channels.size(); ++ch)
            for (size_t i = 0; i < length; ++i)
                input.channels[ch][i] += gain * ringing[ch][i];
        input.ringing = monoOf (ringing);
        for (auto& v : input.ringing) v *= gain;
    }

    applyInputGain (input);
    return input;
}

void checkSoundfontTable (const juce::File& soundfont, const char* title)
{
    const auto& rendering = renderingWith (soundfont);

    // CI installs fluidsynth and the soundfonts; without them this is a
    // failure, never a skip.
    ASSERT_TRUE (rendering.error.isEmpty()) << rendering.error;

    std::vector<const char*> labels;
    std::vector<ScoredInput> inputs;

    for (size_t i = 0; i < instrumentNotes().size(); ++i)
    {
        labels.push_back (instrumentNotes()[i].label);
        inputs.push_back (scoredInputFrom (rendering, i));
    }

    checkTable (labels, inputs, title);
}

//==============================================================================
// A sampled note as many keyboards and sample players hold it: a loop of a
// whole number of samples holding a few periods, so the waveform repeats
// exactly every loopPeriods periods while the period itself is no whole
// number of samples, with the small differences between the periods inside
// the loop that a recorded string has (partials drifting in level and phase),
// and an exponential release.
struct LoopedNote
{
    int midiNote;
    int loopPeriods;
    const char* expectedName;
};

ScoredInput loopedInput (const LoopedNote& looped)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double releaseTimeConstant = 0.25;

    auto loopSamples = (int) std::lround (looped.loopPeriods * deviceRate / TestTones::noteFrequency (looped.midiNote));
    if (loopSamples % looped.loopPeriods == 0)
        ++loopSamples;

    const double loopHz = deviceRate / loopSamples;
    const double f = loopHz * looped.loopPeriods;
    // A bright string (partials falling as h^-0.3 up to 6 kHz), its partials
    // drifting by 2.5-7.5 % in level and up to 0.03 rad in phase across the
    // loop: the period's own dip then stays above the loop length's, which
    // repeats exactly.
    constexpr double rollOff = 0.3, drift = 0.05, wobble = 0.03;
    const auto length = (size_t) std::lround ((leadInSeconds + holdSeconds + 2.0) * deviceRate);
    const auto onset = (size_t) std::lround (leadInSeconds * deviceRate);

    ScoredInput input;
    input.noteOnSeconds = leadInSeconds;
    input.holdSeconds = holdSeconds;
    input.nominalHz = f;
    input.expectedName = looped.expectedName;
    input.note.assign (length, 0.0f);

    juce::Random random (looped.loopPeriods * 1000 + looped.midiNote);

    for (int h = 1; h * f < 6000.0; ++h)
    {
        const double amplitude = 0.3 / std::pow (h, rollOff);
        const double phase = 2.0 * pi * random.nextDouble();
        const double levelDrift = drift * (0.5 + random.nextDouble());
        const double driftPhase = 2.0 * pi * random.nextDouble();
        const double phaseDrift = wobble * random.nextDouble();

        for (size_t i = onset; i < length; ++i)
        {
            const auto n = (double) (i - onset);
            const double t = n / deviceRate;
            // Whole multiples of the loop rate, with phases taken modulo the
            // loop so that rounding does not grow along the note.
            const double loopAngle = 2.0 * pi * std::fmod (n, (double) loopSamples) / loopSamples;
            const double envelope = t < 0.005 ? t / 0.005
                                  : t < holdSeconds ? 1.0
                                                    : std::exp (-(t - holdSeconds) / releaseTimeConstant);
            input.note[i] += (float) (envelope * amplitude * (1.0 + levelDrift * std::cos (loopAngle + driftPhase))
                                      * std::sin (h * looped.loopPeriods * loopAngle + phase + phaseDrift * std::sin (loopAngle)));
        }
    }

    input.channels = { input.note, input.note };
    applyInputGain (input);
    return input;
}
} // namespace

TEST (PitchAnalyserInstruments, FluidR3SoundfontTable)
{
    checkSoundfontTable (SoundfontNotes::fluidR3Soundfont(), "General MIDI soundfont FluidR3_GM");
}

TEST (PitchAnalyserInstruments, MuseScoreGeneralSoundfontTable)
{
    checkSoundfontTable (SoundfontNotes::museScoreGeneralLiteSoundfont(), "General MIDI soundfont MuseScore_General_Lite");
}

// No threshold of the analyser was set on this set's sounds.
TEST (PitchAnalyserInstruments, CsoundGeneralMidiSoundfontTable)
{
    checkSoundfontTable (SoundfontNotes::csoundGeneralMidiSoundfont(), "General MIDI soundfont sf_GMbank (csound)");
}

TEST (PitchAnalyserInstruments, LoopedSamplesReadTheirOwnNote)
{
    std::vector<LoopedNote> notes;
    for (int periods = 3; periods <= 10; ++periods)
        notes.push_back ({ 64, periods, "E4" });
    for (int periods : { 3, 4, 6 })
        notes.push_back ({ 59, periods, "B3" });

    std::vector<juce::String> names;
    std::vector<const char*> labels;
    std::vector<ScoredInput> inputs;

    for (const auto& looped : notes)
    {
        names.push_back (juce::String ("looped ") + looped.expectedName + ", " + juce::String (looped.loopPeriods) + " periods");
        inputs.push_back (loopedInput (looped));
    }
    for (const auto& name : names)
        labels.push_back (name.toRawUTF8());

    checkTable (labels, inputs, "Looped samples");
}
