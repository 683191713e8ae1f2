// The tuner on real instrument sounds: sustained notes rendered from the
// General MIDI soundfont, fed to the analyser the way the processor does
// (48 kHz device, stereo input, 512-frame blocks) and turned into readings the
// way the editor does.

#include "engine/AmbrelPitchAnalyser.h"
#include "support/SoundfontNotes.h"
#include "support/TestTones.h"
#include "support/UniqueTempFolder.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using TestTones::median;

constexpr double deviceRate = 48000.0;
constexpr int blockSize = 512;
constexpr float referenceA = 440.0f;
constexpr double holdSeconds = 3.0;
constexpr double slotSeconds = 4.5;    // leaves the release of each note to die away
constexpr double settleSeconds = 0.3;  // readings count from this long after the attack
constexpr double leadInSeconds = 0.2;  // the tuner is already listening before the note

namespace Program
{
constexpr int piano = 0, nylonGuitar = 24, steelGuitar = 25, electricBass = 33, violin = 40, cello = 42,
              trumpet = 56, altoSax = 65, flute = 73;
}

struct InstrumentNote
{
    const char* label;
    SoundfontNotes::Note note;
    const char* expectedName;
    bool centsChecked; // piano strings are stretched: its partials sit sharp of the fundamental
};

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
    };
    return notes;
}

double centsBetween (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

// The fundamental of a sustained stretch, from the strongest spectral peak
// within 60 cents of the nominal note: a Hann-windowed FFT of up to 2^19
// points (zero-padded, 0.09 Hz bins at 48 kHz) with a parabola through the
// log magnitudes around the peak.
double measureFundamental (const std::vector<float>& mono, double rate, double nominalHz)
{
    constexpr int order = 19;
    constexpr int size = 1 << order;
    const int n = juce::jmin ((int) mono.size(), size);

    std::vector<float> data (2 * (size_t) size, 0.0f);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = mono[(size_t) i]
                         * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1)));

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const double binHz = rate / size;
    const int low = (int) std::floor (nominalHz * std::pow (2.0, -0.6 / 12.0) / binHz);
    const int high = (int) std::ceil (nominalHz * std::pow (2.0, 0.6 / 12.0) / binHz);

    int peak = low;
    for (int k = low; k <= high; ++k)
        if (data[(size_t) k] > data[(size_t) peak])
            peak = k;

    const double a = std::log (data[(size_t) peak - 1] + 1.0e-20);
    const double b = std::log (data[(size_t) peak] + 1.0e-20);
    const double c = std::log (data[(size_t) peak + 1] + 1.0e-20);
    const double den = a - 2.0 * b + c;
    const double shift = std::abs (den) > 1.0e-12 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / den) : 0.0;
    return (peak + shift) * binHz;
}

struct TimedReading
{
    double frameStartSeconds; // from the start of the input
    AmbrelPitchAnalyser::TuningReading reading;
};

// Feeds the channels to a freshly prepared analyser in device blocks, as
// processBlock does, and collects one reading per analysed
// frame, as the editor's tick computes it. Each frame's result is awaited
// before the next frame is completed, so none is overwritten unseen.
std::vector<TimedReading> tunerReadings (const std::vector<std::vector<float>>& channels, juce::String& error)
{
    std::vector<TimedReading> readings;
    AmbrelPitchAnalyser analyser;
    analyser.prepare (deviceRate);

    if (analyser.getDecimation() != 1 || AmbrelPitchAnalyser::frameLength % blockSize != 0)
    {
        error = "the feeding assumes whole blocks per frame at the device rate";
        return readings;
    }

    analyser.enabled.store (true, std::memory_order_release);

    const int numChannels = (int) channels.size();
    const int length = (int) channels.front().size();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    int fedIntoFrame = 0;

    for (int position = 0; position + blockSize <= length; position += blockSize)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, channels[(size_t) ch].data() + position, blockSize);

        const bool completesFrame = fedIntoFrame + blockSize == AmbrelPitchAnalyser::frameLength;

        // The analysis always publishes a pitch of 0 or more and then a
        // confidence of 0 or more: negative values mark "not yet".
        if (completesFrame)
        {
            analyser.pitchHz = -1.0f;
            analyser.confidence = -1.0f;
        }

        analyser.captureBlock (block, numChannels);
        fedIntoFrame = completesFrame ? 0 : fedIntoFrame + blockSize;

        if (! completesFrame)
            continue;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (analyser.confidence.load() < 0.0f)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                error = "no analysis result within 30 s";
                return readings;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        const int frameStart = position + blockSize - AmbrelPitchAnalyser::frameLength;
        readings.push_back ({ frameStart / deviceRate,
                              AmbrelPitchAnalyser::calculateTuning (analyser.pitchHz.load(), referenceA,
                                                                    analyser.confidence.load()) });
    }

    return readings;
}

struct NoteResult
{
    double fundamentalHz = 0.0;
    int readings = 0;
    int right = 0;
    double medianCents = std::nan ("");
    double worstCents = 0.0;
    juce::String wrongNames; // what the wrong readings showed, for the failure message
};

NoteResult evaluate (const InstrumentNote& instrument, const SoundfontNotes::Rendering& rendering, double noteOn,
                     juce::String& error)
{
    NoteResult result;
    const auto rate = rendering.sampleRate;
    const int noteEnd = (int) std::lround ((noteOn + holdSeconds) * rate);
    const int feedStart = (int) std::lround ((noteOn - leadInSeconds) * rate);
    const int settled = (int) std::lround ((noteOn + settleSeconds) * rate);

    std::vector<float> mono ((size_t) (noteEnd - settled), 0.0f);
    for (const auto& channel : rendering.channels)
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += channel[(size_t) settled + i] / (float) rendering.channels.size();

    const double nominal = 440.0 * std::pow (2.0, (instrument.note.midiNote - 69 + instrument.note.bendCents / 100.0) / 12.0);
    result.fundamentalHz = measureFundamental (mono, rate, nominal);

    // The input gain a musician would set for the instrument: the loudest
    // sample of the note at 0.8 of full scale.
    std::vector<std::vector<float>> input;
    float peak = 0.0f;
    for (const auto& channel : rendering.channels)
    {
        input.emplace_back (channel.begin() + feedStart, channel.begin() + noteEnd);
        for (auto v : input.back())
            peak = juce::jmax (peak, std::abs (v));
    }
    for (auto& channel : input)
        for (auto& v : channel)
            v *= 0.8f / juce::jmax (peak, 1.0e-6f);

    const auto readings = tunerReadings (input, error);
    std::vector<double> centsErrors;

    for (const auto& timed : readings)
    {
        const double frameStart = feedStart / rate + timed.frameStartSeconds;
        const double frameEnd = frameStart + AmbrelPitchAnalyser::frameLength / rate;

        if (frameStart < (double) settled / rate || frameEnd > (double) noteEnd / rate + 1.0e-9)
            continue;

        ++result.readings;
        const auto& r = timed.reading;

        if (r.valid && r.noteName == instrument.expectedName)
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
} // namespace

TEST (PitchAnalyserInstruments, NamesTheNoteAndItsCentsOnRenderedInstruments)
{
    const auto folder = createUniqueTempFolder ("cantrel-instruments");
    ASSERT_TRUE (folder.isDirectory());

    std::vector<SoundfontNotes::Note> notes;
    for (const auto& instrument : instrumentNotes())
        notes.push_back (instrument.note);

    const auto rendering = SoundfontNotes::render (notes, holdSeconds, slotSeconds, deviceRate, folder);
    folder.deleteRecursively();

    // CI installs fluidsynth; without it this is a failure, never a skip.
    ASSERT_TRUE (rendering.error.isEmpty()) << rendering.error;
    ASSERT_EQ (rendering.sampleRate, deviceRate);
    ASSERT_EQ (rendering.noteOnSeconds.size(), notes.size());
    ASSERT_GE (rendering.channels.front().size(), (size_t) ((rendering.noteOnSeconds.back() + holdSeconds) * deviceRate));

    std::printf ("\n| instrument | fundamental Hz | readings right | median cents error | worst cents error |\n");
    std::printf ("|---|---|---|---|---|\n");

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& instrument = instrumentNotes()[i];
        juce::String error;
        const auto result = evaluate (instrument, rendering, rendering.noteOnSeconds[i], error);
        ASSERT_TRUE (error.isEmpty()) << instrument.label << ": " << error;

        const double share = result.readings > 0 ? (double) result.right / result.readings : 0.0;
        std::printf ("| %s | %.2f | %d/%d (%.0f %%) | %+.2f | %+.2f |\n", instrument.label, result.fundamentalHz,
                     result.right, result.readings, 100.0 * share, result.medianCents, result.worstCents);

        EXPECT_GE (result.readings, 25) << instrument.label;
        EXPECT_GE (share, 0.95) << instrument.label << " read as " << result.wrongNames;

        if (instrument.centsChecked)
        {
            EXPECT_NEAR (result.medianCents, 0.0, 5.0) << instrument.label;
        }
    }

    std::fflush (stdout);
}
