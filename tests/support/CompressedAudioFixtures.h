#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

// Test audio for the compressed-format readers: a generated signal written as
// WAV, then encoded by the ffmpeg command into a temporary folder. Header-only,
// so that the benchmarks can use it as well.
namespace compressed_fixtures
{

// A folder of its own under the system's temporary folder (tests run in
// parallel processes), deleted with this object.
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File getChild (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// A 446 Hz tone with a slow sweep over it (so a shifted sample shows), each
// channel a little different (so swapped channels show).
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate);

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bitsPerSample = 16);

// Runs ffmpeg's command line, quietly and overwriting, with these arguments.
// False when the command is missing, fails or takes over a minute.
bool runFfmpeg (const juce::StringArray& arguments);

// Runs: ffmpeg -i source <encoderArguments> destination.
bool encodeWithFfmpeg (const juce::File& source, const juce::File& destination, const juce::StringArray& encoderArguments);

// Encodes the signal through a temporary WAV; the signal as the WAV holds it
// (after 16-bit rounding) is written back into signal.
bool makeEncodedFile (const juce::File& destination, juce::AudioBuffer<float>& signal, double sampleRate,
                      const juce::StringArray& encoderArguments);

inline TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("cantrel-compressed-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

inline TemporaryFolder::~TemporaryFolder() { folder.deleteRecursively(); }

inline juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    const auto seconds = numSamples / sampleRate;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = signal.getWritePointer (channel);
        const auto toneHz = 446.0 * (1.0 + 0.5 * channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            // Sweep from 200 Hz to 2 kHz over the signal: phase is the integral of the frequency.
            const auto sweepPhase = 2.0 * juce::MathConstants<double>::pi * (200.0 * t + 900.0 * t * t / seconds);
            out[i] = (float) (0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * t)
                              + 0.2 * std::sin (sweepPhase + channel));
        }
    }

    return signal;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) signal.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

inline bool runFfmpeg (const juce::StringArray& arguments)
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;

    if (! process.waitForProcessToFinish (60000))
    {
        process.kill();
        return false;
    }

    return process.getExitCode() == 0;
}

inline bool encodeWithFfmpeg (const juce::File& source, const juce::File& destination, const juce::StringArray& encoderArguments)
{
    juce::StringArray arguments { "-i", source.getFullPathName() };
    arguments.addArray (encoderArguments);
    arguments.add (destination.getFullPathName());
    return runFfmpeg (arguments) && destination.getSize() > 0;
}

inline bool makeEncodedFile (const juce::File& destination, juce::AudioBuffer<float>& signal, double sampleRate,
                      const juce::StringArray& encoderArguments)
{
    const auto wavFile = destination.getSiblingFile (destination.getFileNameWithoutExtension() + "-source.wav");
    if (! writeWav (wavFile, signal, sampleRate))
        return false;

    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor (wavFile.createInputStream().release(), true) })
        reader->read (&signal, 0, signal.getNumSamples(), 0, true, true);

    const auto encoded = encodeWithFfmpeg (wavFile, destination, encoderArguments);
    wavFile.deleteFile();
    return encoded;
}

} // namespace compressed_fixtures
