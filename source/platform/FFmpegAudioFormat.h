#pragma once

#include "platform/FFmpegDecodeSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace cantrel::platform
{

// Reads one compressed container through the system's FFmpeg libraries.
// Reading only: the system never writes these files.
class FFmpegAudioFormat final : public juce::AudioFormat
{
public:
    FFmpegAudioFormat (const juce::String& name, const juce::String& extensions, CompressedContainer container);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    CompressedContainer container;
};

// The format reader over one decode session; it owns the stream it reads.
class FFmpegAudioReader final : public juce::AudioFormatReader
{
public:
    FFmpegAudioReader (juce::InputStream* stream, const juce::String& name,
                       std::unique_ptr<FFmpegDecodeSession> session);
    ~FFmpegAudioReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<FFmpegDecodeSession> session;
};

} // namespace cantrel::platform
