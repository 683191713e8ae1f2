#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Test audio for the compressed-format readers: a generated signal written as
// WAV, then encoded by the ffmpeg command into a temporary folder.
namespace compressed_fixtures
{

// A folder under the system's temporary folder, deleted with this object.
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

// Runs: ffmpeg -i source <encoderArguments> destination. False when the
// command is missing, fails or takes over a minute.
bool encodeWithFfmpeg (const juce::File& source, const juce::File& destination, const juce::StringArray& encoderArguments);

// Encodes the signal through a temporary WAV; the signal as the WAV holds it
// (after 16-bit rounding) is written back into signal.
bool makeEncodedFile (const juce::File& destination, juce::AudioBuffer<float>& signal, double sampleRate,
                      const juce::StringArray& encoderArguments);

} // namespace compressed_fixtures
