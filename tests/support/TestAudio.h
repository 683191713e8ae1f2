#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Generated audio for tests and benchmarks: fixtures are written into a
// temporary folder at run time, never committed.
namespace TestAudio
{
// A fresh folder under the system's temporary directory, deleted with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    juce::File getFile (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

// Sample value of channel ch at frame i.
using Generator = std::function<float (int channel, juce::int64 frame)>;

// Writes a 24-bit WAV file (32-bit float when floatSamples is set); true on success.
bool writeWav (const juce::File& file, double sampleRate, int channels, juce::int64 frames,
               const Generator& generator, bool floatSamples = false);

bool writeWav (const juce::File& file, double sampleRate, const juce::AudioBuffer<float>& audio,
               bool floatSamples = false);

// A sine of the given frequency and amplitude on every channel.
bool writeSineWav (const juce::File& file, double frequency, double seconds,
                   double sampleRate = 48000.0, int channels = 2, float amplitude = 0.5f);

// Stereo, music-like material: a chord progression of harmonic tones with
// note envelopes, a bass line and noise-burst percussion. Deterministic.
juce::AudioBuffer<float> makeMusicLike (double seconds, double sampleRate, juce::uint32 seed = 1);

// Reads a whole audio file (any registered basic format); empty on failure.
juce::AudioBuffer<float> readFile (const juce::File& file, double* sampleRate = nullptr);

// Fundamental of a steady tone from its rising zero crossings (interpolated
// between samples); 0 when fewer than two are found. Suited to a clean sine.
double zeroCrossingFrequency (const float* samples, int numSamples, double sampleRate);

// Frequency of the strongest spectral peak (Hann window, parabolic
// interpolation of the log magnitude) over the first power-of-two samples.
double dominantFrequency (const float* samples, int numSamples, double sampleRate);

// Power of each bin below Nyquist of the first 2^order samples under a Hann window.
std::vector<double> hannPowerSpectrum (const float* samples, int order);

// Difference of two frequencies in cents.
double centsBetween (double frequency, double reference);

double rms (const float* samples, int numSamples);
} // namespace TestAudio
