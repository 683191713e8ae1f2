#pragma once

#include "UniqueTempFolder.h"

// Generated test signals (sines, harmonic tones, vibrato, chords), simple
// measures of signals and measurements, and the writing of signals into audio
// files in a temporary folder. Header-only so the benchmarks can use it as
// well as the tests.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace TestTones
{
// Equal-tempered frequency of a note number, shifted by cents, around a reference A.
inline double noteFrequency (int midiNote, double cents = 0.0, double referenceA = 440.0)
{
    return referenceA * std::pow (2.0, (midiNote - 69 + cents / 100.0) / 12.0);
}

// One voice: a fundamental with optional overtones (relative amplitudes of
// partials 1, 2, 3, ...) and an optional sinusoidal vibrato.
struct Tone
{
    double frequency = 440.0;
    double amplitude = 0.5;
    std::vector<double> partials { 1.0 };
    double vibratoCents = 0.0;
    double vibratoRate = 5.5;
};

// Sum of the given voices, numSamples long at the given rate.
inline std::vector<float> render (const std::vector<Tone>& tones, double rate, int numSamples)
{
    std::vector<float> out ((size_t) juce::jmax (0, numSamples), 0.0f);

    for (const auto& tone : tones)
    {
        double partialsSum = 0.0;
        for (auto p : tone.partials)
            partialsSum += std::abs (p);

        const double scale = partialsSum > 0.0 ? tone.amplitude / partialsSum : 0.0;
        double phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            const double bend = tone.vibratoCents != 0.0
                                  ? std::pow (2.0, tone.vibratoCents / 1200.0 * std::sin (2.0 * juce::MathConstants<double>::pi * tone.vibratoRate * t))
                                  : 1.0;
            double value = 0.0;

            for (size_t k = 0; k < tone.partials.size(); ++k)
                value += tone.partials[k] * std::sin ((double) (k + 1) * phase);

            out[(size_t) i] += (float) (value * scale);
            phase += 2.0 * juce::MathConstants<double>::pi * tone.frequency * bend / rate;
            phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
        }
    }

    return out;
}

inline std::vector<float> sine (double frequency, double amplitude, double rate, int numSamples)
{
    return render ({ Tone { frequency, amplitude } }, rate, numSamples);
}

// Deterministic white noise in -amplitude .. +amplitude.
inline std::vector<float> noise (double amplitude, int numSamples, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = (float) (amplitude * (2.0 * random.nextDouble() - 1.0));
    return out;
}

inline double rms (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (auto s : signal)
        sum += (double) s * s;
    return signal.empty() ? 0.0 : std::sqrt (sum / (double) signal.size());
}

// The middle of a set of measurements (the mean of the two middle ones for an
// even count); not a number for an empty set.
inline double median (std::vector<double> values)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A folder under the system's temporary directory, deleted with its content
// when the object goes.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (createUniqueTempFolder ("cantrel-tones"))
    {
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& getFolder() const { return folder; }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

enum class FileKind { wav, flac };

// Writes the channels (each the same length) as a 16-bit file; true on success.
inline bool writeAudioFile (const juce::File& file, const std::vector<std::vector<float>>& channels,
                            double rate, FileKind kind = FileKind::wav, int bitsPerSample = 16)
{
    if (channels.empty())
        return false;

    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == FileKind::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::FlacAudioFormat>();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now

    std::vector<const float*> pointers;
    for (const auto& ch : channels)
        pointers.push_back (ch.data());
    pointers.push_back (nullptr);

    return writer->writeFromFloatArrays (pointers.data(), (int) channels.size(), (int) channels.front().size());
}
} // namespace TestTones
