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

// Where a format lays its frames out whole and in order from one offset (WAV,
// AIFF), the frames a file holds are those between that offset and the file's
// end. The toolkit keeps the offset to its memory-mapped readers; naming the
// member through a subclass reads it from one without mapping anything.
struct FrameLayout : juce::MemoryMappedAudioFormatReader
{
    static juce::int64 wholeFramesBefore (juce::int64 fileSize, const juce::MemoryMappedAudioFormatReader& reader)
    {
        const auto start = reader.*(&FrameLayout::dataChunkStart);
        const auto frameBytes = (juce::int64) (reader.*(&FrameLayout::bytesPerFrame));
        return start >= 0 && frameBytes > 0 ? juce::jmax<juce::int64> (0, fileSize - start) / frameBytes : 0;
    }
};

// The frames an uncompressed file holds, read with the same format and so the
// same header walk as the reader's; -1 when the format has no such layout.
juce::int64 framesLaidOut (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                           const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format->getFormatName() != reader.getFormatName())
            continue;

        const std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        return mapped != nullptr ? FrameLayout::wholeFramesBefore (file.getSize(), *mapped) : -1;
    }

    return -1;
}

// The frames the file can really hold: the whole frames from the start of its
// sample data to the file's end for an uncompressed format (the header claims
// more when the file was cut short), its whole frames for FLAC (whose reader
// trusts the header's count and reads a cut file's missing end as silence);
// -1 when the claimed length cannot be true or nothing decodes. The decoders
// of the other compressed formats count what they hold themselves.
juce::int64 plausibleLength (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                             const juce::File& file)
{
    const auto claimed = reader.lengthInSamples;
    const auto fileSize = file.getSize();
    if (claimed < 0)
        return -1;

    if (const auto held = framesLaidOut (formats, reader, file); held >= 0)
        return held > 0 ? juce::jmin (claimed, held) : -1;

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

    const auto length = plausibleLength (formats, *reader, file);
    if (length < 0)
        return nullptr;

    return std::make_unique<SanitisingAudioReader> (std::move (reader), length);
}
