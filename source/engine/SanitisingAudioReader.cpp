#include "SanitisingAudioReader.h"
#include "SampleSafety.h"

SanitisingAudioReader::SanitisingAudioReader (std::unique_ptr<juce::AudioFormatReader> sourceReader, juce::int64 length)
    : juce::AudioFormatReader (nullptr, sourceReader->getFormatName()), source (std::move (sourceReader))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = juce::jlimit ((juce::int64) 0, source->lengthInSamples, length);
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    metadataValues = source->metadataValues;
}

bool SanitisingAudioReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                         juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    const bool ok = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);

    if (usesFloatingPointData)
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                CantrelSampleSafety::sanitiseDecoded (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer, numSamples);

    return ok;
}
