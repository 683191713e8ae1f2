#include "AudioFileOpening.h"
#include "SanitisingAudioReader.h"
#include "platform/FlacDecodableLength.h"

#include <cmath>
#include <sys/stat.h>

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

namespace
{
// Playback resamples the song to the device rate through a read-ahead sized
// by the ratio of the two: a rate far outside these bounds makes the
// read-ahead fill gigabytes before the first block, with the message thread
// waiting for it.
constexpr double lowestSampleRate = 1000.0;
constexpr double highestSampleRate = 768000.0;

// The toolkit's WAV reader decodes through a small fixed buffer that a frame
// of several thousand channels does not fit; no song has more than this.
constexpr unsigned int mostChannels = 64;

// No registered codec packs more sample frames into a byte of file than this,
// not even for digital silence (a lossless coder's densest frame stores tens
// of thousands of frames in a few bytes).
constexpr juce::int64 mostFramesPerByte = 65536;

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

// The frames the file can really hold: all of its bytes as sample data for an
// uncompressed format, its whole frames for FLAC (whose reader trusts the
// header's count and reads a cut file's missing end as silence); -1 when the
// claimed length cannot be true or nothing decodes. The decoders of the other
// compressed formats count what they hold themselves.
juce::int64 plausibleLength (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto claimed = reader.lengthInSamples;
    const auto fileSize = file.getSize();
    if (claimed < 0)
        return -1;

    if (isUncompressed (reader))
    {
        const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
        return frameBytes > 0 ? juce::jmin (claimed, fileSize / frameBytes) : -1;
    }

    if (claimed > fileSize * mostFramesPerByte)
        return -1;

    if (reader.getFormatName() == "FLAC file")
    {
        const auto held = findFlacDecodableLength (file);
        return held > 0 ? juce::jmin (claimed, held) : -1;
    }

    return claimed;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> createReaderForRegularFile (juce::AudioFormatManager& formats,
                                                                     const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return nullptr;

    const auto rate = reader->sampleRate;
    if (! std::isfinite (rate) || rate < lowestSampleRate || rate > highestSampleRate)
        return nullptr;

    if (reader->numChannels < 1 || reader->numChannels > mostChannels)
        return nullptr;

    const auto length = plausibleLength (*reader, file);
    if (length < 0)
        return nullptr;

    return std::make_unique<SanitisingAudioReader> (std::move (reader), length);
}
