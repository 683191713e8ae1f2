/*
 * Reads through a subsection of the wrapped source from sample 0 and cleans every decoded
 * floating-point channel in place after each read.
 */
#include "SanitisingAudioReader.h"
#include "SampleSafety.h"

// The final true gives the released source to the subsection reader, which deletes it.
SanitisingAudioReader::SanitisingAudioReader (std::unique_ptr<juce::AudioFormatReader> sourceReader, juce::int64 lengthToRead)
    : juce::AudioSubsectionReader (sourceReader.release(), 0, lengthToRead, true)
{
}

bool SanitisingAudioReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                         juce::int64 startSampleInFile, int numSamples)
{
    const bool ok = juce::AudioSubsectionReader::readSamples (destChannels, numDestChannels, startOffsetInDestBuffer,
                                                              startSampleInFile, numSamples);

    // Runs whether or not the base read succeeded; null channels are skipped.
    if (usesFloatingPointData)
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                CantrelSampleSafety::sanitiseDecoded (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer, numSamples);

    return ok;
}
