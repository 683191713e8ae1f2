#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Wraps a format's reader so that every block it decodes is safe to play and
// analyse: not-a-number and infinite samples are read as silence and finite
// samples are limited (CantrelSampleSafety). Integer formats cannot carry
// such values and pass unchanged. The length can be given shorter than the
// source claims; samples past it read as silence.
class SanitisingAudioReader : public juce::AudioSubsectionReader
{
public:
    SanitisingAudioReader (std::unique_ptr<juce::AudioFormatReader> source, juce::int64 lengthToRead);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SanitisingAudioReader)
};
