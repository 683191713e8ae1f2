/*
 * Opens a decode session over a stream and wraps it in a reader that reports the session's rate,
 * channel count and length as 32-bit float data. readSamples then hands the caller's buffers,
 * reinterpreted as float pointers, straight to the session.
 */
#include "platform/FFmpegAudioFormat.h"

namespace cantrel::platform
{

FFmpegAudioFormat::FFmpegAudioFormat (const juce::String& name, const juce::String& extensions,
                                      CompressedContainer kind)
    : juce::AudioFormat (name, extensions), container (kind)
{
}

juce::AudioFormatReader* FFmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    if (auto session = FFmpegDecodeSession::open (*sourceStream, container))
        return new FFmpegAudioReader (sourceStream, getFormatName(), std::move (session));

    // On success the reader, through its base class, takes the stream; on failure the caller keeps
    // it unless it asked for deletion.
    if (deleteStreamIfOpeningFails)
        delete sourceStream;

    return nullptr;
}

FFmpegAudioReader::FFmpegAudioReader (juce::InputStream* stream, const juce::String& name,
                                      std::unique_ptr<FFmpegDecodeSession> s)
    : juce::AudioFormatReader (stream, name), session (std::move (s))
{
    sampleRate = session->getSampleRate();
    numChannels = (unsigned int) session->getNumChannels();
    lengthInSamples = session->getLengthInSamples();
    // Declaring float data means the int channel pointers passed to readSamples are really float
    // buffers, which readSamples reinterprets.
    bitsPerSample = 32;
    usesFloatingPointData = true;
}

// The session reads the stream, so it goes before the base class deletes it.
FFmpegAudioReader::~FFmpegAudioReader() { session.reset(); }

bool FFmpegAudioReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the part of the request past lengthInSamples and shrinks numSamples to match; with
    // length 1000, start 900 and 200 wanted, the last 100 are cleared and 100 remain.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    // Channels past the 64th are not filled, and null destinations stay null so the session skips
    // them.
    constexpr int maxChannelsAtOnce = 64;
    float* dest[maxChannelsAtOnce] = {};
    const auto channels = juce::jmin (numDestChannels, maxChannelsAtOnce);

    for (int i = 0; i < channels; ++i)
        if (destChannels[i] != nullptr)
            dest[i] = reinterpret_cast<float*> (destChannels[i]) + startOffsetInDestBuffer;

    // Whatever cannot be decoded comes back as silence, so the read reports success.
    session->read (dest, channels, startSampleInFile, numSamples);
    return true;
}

} // namespace cantrel::platform
