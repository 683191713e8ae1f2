// WAV and AIFF files cut short, as a recording that stopped or a download that
// broke off leaves them: their header claims more than the file holds. They
// open as the whole frames between the start of their sample data and the
// file's end, wherever the header puts that start, and end on the last frame
// the file holds, as ffmpeg's command line decodes it, never on silence. Whole
// files open as before. Headers that point the data anywhere else are opened
// for what they hold, or refused, without crashing or waiting.
#include "editor/SongEditing.h"
#include "engine/AudioFileOpening.h"
#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"
#include "support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numeric>

namespace
{
using namespace compressed_fixtures;

constexpr double fileRate = 44100.0;
constexpr int signalFrames = 44100;

std::unique_ptr<juce::AudioFormatReader> openSong (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerCantrelPlayerAudioFormats (formats);
    return createReaderForRegularFile (formats, file);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& data, size_t size)
{
    EXPECT_TRUE (file.replaceWithData (data.getData(), juce::jmin (size, data.getSize())));
    return file;
}

// The byte order of a container's numbers: RIFF and RF64 little-endian, AIFF
// and AIFC big-endian.
bool isBigEndian (const juce::MemoryBlock& data) { return data.getSize() >= 4 && std::memcmp (data.getData(), "FORM", 4) == 0; }

juce::uint32 readNumber (const juce::MemoryBlock& data, size_t at)
{
    const auto* b = static_cast<const juce::uint8*> (data.getData()) + at;
    return isBigEndian (data) ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
}

void writeNumber (juce::MemoryBlock& data, size_t at, juce::uint32 value)
{
    auto* b = static_cast<juce::uint8*> (data.getData()) + at;
    for (int i = 0; i < 4; ++i)
        b[isBigEndian (data) ? i : 3 - i] = (juce::uint8) (value >> (8 * (3 - i)));
}

// Where the chunk holding the samples ("data" or "SSND") starts in a file
// that ffmpeg or the test wrote, found by walking the chunks after the
// container's 12 bytes; 0 when there is none.
size_t audioChunkOf (const juce::MemoryBlock& data)
{
    for (size_t at = 12; at + 8 <= data.getSize();)
    {
        const auto* id = static_cast<const char*> (data.getData()) + at;
        if (std::memcmp (id, "data", 4) == 0 || std::memcmp (id, "SSND", 4) == 0)
            return at;
        const auto size = (size_t) readNumber (data, at + 4);
        at += 8 + size + (size & 1);
    }
    return 0;
}

// A copy with a chunk of the given size (and its pad byte when odd) before
// the samples' chunk, the container's size grown to match.
juce::File withChunkBeforeAudio (const juce::File& source, const juce::String& name, const char* id, juce::uint32 size)
{
    auto data = bytesOf (source);
    const auto at = audioChunkOf (data);
    EXPECT_GT (at, 0u);

    juce::MemoryBlock chunk (8 + size + (size & 1));
    chunk.fillWith (0x55);
    chunk.copyFrom (id, 0, 4);
    data.insert (chunk.getData(), chunk.getSize(), at);
    writeNumber (data, at + 4, size);
    if (std::memcmp (data.getData(), "RF64", 4) != 0) // its size lies in the ds64 chunk
        writeNumber (data, 4, readNumber (data, 4) + (juce::uint32) chunk.getSize());
    return writeBytes (source.getSiblingFile (name), data, data.getSize());
}

// The files as ffmpeg decodes them, interleaved; empty when it fails. Each
// start of ffmpeg costs far more than its work here, so one run decodes all.
std::vector<std::vector<float>> decodedByFfmpeg (const juce::Array<juce::File>& files)
{
    juce::StringArray arguments;
    for (const auto& file : files)
        arguments.addArray ({ "-i", file.getFullPathName() });
    for (int i = 0; i < files.size(); ++i)
        arguments.addArray ({ "-map", juce::String (i) + ":a", "-c:a", "pcm_f32le", "-f", "f32le",
                              files[i].getFullPathName() + ".f32" });
    if (! runFfmpeg (arguments))
        return {};

    std::vector<std::vector<float>> decoded;
    for (const auto& file : files)
    {
        const auto raw = file.getSiblingFile (file.getFileName() + ".f32");
        const auto data = bytesOf (raw);
        raw.deleteFile();
        auto& samples = decoded.emplace_back (data.getSize() / sizeof (float));
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + 4 * i);
            std::memcpy (&samples[i], &bits, sizeof (float));
        }
    }
    return decoded;
}

struct FileKind
{
    const char* name;
    const char* fileName;
    int channels;
    juce::StringArray encoderArguments;
    const char* chunkBeforeAudio = nullptr; // inserted before the samples
    juce::uint32 chunkSize = 0;
};

// The files: a 1 s signal encoded by ffmpeg, which writes a short metadata
// chunk before a WAV's samples, and some with a 1 MB chunk inserted there.
const FileKind wavWithLargeChunk { "WAV with an odd 1 MB chunk before its data", "junk.wav", 2, { "-c:a", "pcm_s16le" }, "junk", 1048577 };
const FileKind aiffWithLargeChunk { "AIFF with a 1 MB chunk before its samples", "appl.aiff", 2, { "-c:a", "pcm_s16be" }, "APPL", 1048576 };

const std::vector<FileKind> kinds {
    { "WAV 16-bit mono", "mono16.wav", 1, { "-ac", "1", "-c:a", "pcm_s16le" } },
    { "WAV 24-bit mono", "mono24.wav", 1, { "-ac", "1", "-c:a", "pcm_s24le" } },
    { "WAV 16-bit stereo", "stereo16.wav", 2, { "-c:a", "pcm_s16le" } },
    { "WAV 24-bit stereo", "stereo24.wav", 2, { "-c:a", "pcm_s24le" } },
    { "WAV 32-bit float stereo", "float.wav", 2, { "-c:a", "pcm_f32le" } },
    { "RF64 with a broadcast chunk", "rf64.wav", 2, { "-c:a", "pcm_s16le", "-rf64", "always", "-write_bext", "1" } },
    wavWithLargeChunk,
    { "WAV 32-bit float with a 1 MB list before its data", "list.wav", 2, { "-c:a", "pcm_f32le" }, "LIST", 1048576 },
    { "AIFF 16-bit", "plain.aiff", 2, { "-c:a", "pcm_s16be" } },
    { "AIFF 24-bit mono", "mono24.aiff", 1, { "-ac", "1", "-c:a", "pcm_s24be" } },
    aiffWithLargeChunk,
    { "AIFC little-endian", "sowt.aif", 2, { "-c:a", "pcm_s16le", "-f", "aiff" } },
    { "AIFC 32-bit float", "float.aif", 2, { "-c:a", "pcm_f32be", "-f", "aiff" } },
};

// A 1 s stereo signal as each kind of file, in one ffmpeg run.
juce::Array<juce::File> makeFiles (const TemporaryFolder& folder, const std::vector<FileKind>& fileKinds)
{
    const auto source = folder.getChild ("source.wav");
    if (! writeWav (source, makeSignal (2, signalFrames, fileRate), fileRate))
        return {};

    juce::StringArray arguments { "-i", source.getFullPathName() };
    for (const auto& kind : fileKinds)
    {
        arguments.addArray (kind.encoderArguments);
        arguments.add (folder.getChild (juce::String ("plain-") + kind.fileName).getFullPathName());
    }
    if (! runFfmpeg (arguments))
        return {};

    juce::Array<juce::File> files;
    for (const auto& kind : fileKinds)
    {
        const auto encoded = folder.getChild (juce::String ("plain-") + kind.fileName);
        files.add (kind.chunkBeforeAudio != nullptr ? withChunkBeforeAudio (encoded, kind.fileName, kind.chunkBeforeAudio, kind.chunkSize)
                                                    : encoded);
    }
    return files;
}

std::vector<float> readInterleaved (juce::AudioFormatReader& reader, juce::int64 start, int frames)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, frames);
    reader.read (&buffer, 0, frames, start, true, true);
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            samples.push_back (buffer.getSample (channel, i));
    return samples;
}

juce::File firstBytesOf (const juce::File& file, juce::int64 bytes, const juce::String& name)
{
    return writeBytes (file.getSiblingFile (name), bytesOf (file), (size_t) bytes);
}
} // namespace

// Whole, one byte short (its last frame cut through), and 40001 bytes short:
// each opens as exactly the frames ffmpeg decodes from it, and ends on the
// same ones.
TEST (UncompressedCutShort, OpensAsTheWholeFramesItsDataHoldsAsFfmpegDecodesThem)
{
    TemporaryFolder folder;
    const auto wholeFiles = makeFiles (folder, kinds);
    ASSERT_EQ (wholeFiles.size(), (int) kinds.size());

    struct Opened { const FileKind* kind; int bytesCut; juce::File file; };
    std::vector<Opened> opened;
    juce::Array<juce::File> files;
    for (size_t k = 0; k < kinds.size(); ++k)
    {
        const auto& whole = wholeFiles.getReference ((int) k);
        for (const auto bytesCut : { 0, 1, 40001 })
        {
            const auto file = bytesCut == 0 ? whole
                                            : firstBytesOf (whole, whole.getSize() - bytesCut,
                                                            "cut" + juce::String (bytesCut) + "-" + kinds[k].fileName);
            opened.push_back ({ &kinds[k], bytesCut, file });
            files.add (file);
        }
    }

    const auto decoded = decodedByFfmpeg (files);
    ASSERT_EQ (decoded.size(), opened.size());

    for (size_t i = 0; i < opened.size(); ++i)
    {
        const auto& [kind, bytesCut, file] = opened[i];
        SCOPED_TRACE (std::string (kind->name) + ", cut by " + std::to_string (bytesCut) + " bytes");
        const auto& held = decoded[i];
        const auto channels = kind->channels;
        const auto frames = (juce::int64) held.size() / channels;
        if (bytesCut == 0)
            ASSERT_EQ (frames, signalFrames);
        else
            ASSERT_GT (frames, signalFrames / 2);

        auto reader = openSong (file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ ((int) reader->numChannels, channels);
        EXPECT_EQ (reader->lengthInSamples, frames) << "it holds " << frames;

        // The last 64 frames read are the last 64 the file holds: nothing
        // shifted, no silence after them.
        constexpr int tail = 64;
        const auto last = readInterleaved (*reader, reader->lengthInSamples - tail, tail);
        const auto differs = std::mismatch (last.begin(), last.end(), held.end() - tail * channels,
                                            [] (float a, float b) { return std::abs (a - b) <= 1.0e-6f; });
        EXPECT_EQ (differs.first - last.begin(), tail * channels) << "the first sample of the last " << tail
                                                                   << " frames that differs from ffmpeg's";
        const auto loudest = std::accumulate (last.end() - 4 * channels, last.end(), 0.0f,
                                              [] (float most, float sample) { return std::max (most, std::abs (sample)); });
        EXPECT_GT (loudest, 0.01f) << "it ends in silence";
    }
}

// The musician's view of the worst case: a cut WAV with a 1 MB chunk before
// its data lasts what it holds in the song list, and playback stops at its
// last sound rather than playing seconds of silence first.
TEST (UncompressedCutShort, CutFileWithALargeChunkBeforeItsDataPlaysForWhatItHolds)
{
    TemporaryFolder folder;
    const auto made = makeFiles (folder, { wavWithLargeChunk });
    ASSERT_EQ (made.size(), 1);
    const auto cut = firstBytesOf (made[0], made[0].getSize() - 88201, "cut.wav");

    const auto decoded = decodedByFfmpeg ({ cut });
    ASSERT_EQ (decoded.size(), 1u);
    const auto heldSeconds = (double) decoded[0].size() / wavWithLargeChunk.channels / fileRate;
    ASSERT_NEAR (heldSeconds, 0.5, 0.01);

    CantrelPlayerAudioProcessor adding;
    const auto added = SongEditing::addFiles (adding, { cut });
    ASSERT_EQ (added.added, 1);
    const auto duration = adding.library.libraries[0].songs[0].duration;
    EXPECT_DOUBLE_EQ (duration, heldSeconds);

    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (cut, duration)));
    const auto heard = h.renderUntilStopped (10.0);
    const auto heardSeconds = heard.getNumSamples() / h.sampleRate;
    std::cout << "[ figures  ] holds " << heldSeconds << " s, listed as " << duration << " s, heard " << heardSeconds << " s\n";
    EXPECT_FALSE (h->isPlaying());
    EXPECT_NEAR (heardSeconds, heldSeconds, 0.05);
    const auto lastTenth = (int) (0.1 * h.sampleRate);
    EXPECT_GT (heard.getRMSLevel (0, heard.getNumSamples() - lastTenth - h.blockSize, lastTenth), 0.1f)
        << "the song ends in silence";
}

// Headers that put the samples where the file has none, or nowhere: the file
// opens with no frames or is refused, quickly, and is never read as silence.
TEST (UncompressedCutShort, HeadersPointingPastTheFileOpenNothing)
{
    TemporaryFolder folder;
    const auto made = makeFiles (folder, { wavWithLargeChunk, aiffWithLargeChunk });
    ASSERT_EQ (made.size(), 2);
    const auto wavBytes = bytesOf (made[0]);
    const auto aiffBytes = bytesOf (made[1]);
    const auto wavData = audioChunkOf (wavBytes);
    const auto junkSizeAt = wavData - (8 + wavWithLargeChunk.chunkSize + 1) + 4;
    const auto aiffData = audioChunkOf (aiffBytes);

    auto withNumber = [] (juce::MemoryBlock data, size_t at, juce::uint32 value)
    {
        writeNumber (data, at, value);
        return data;
    };

    struct Case { const char* name; juce::File file; bool refused; };
    const std::vector<Case> cases {
        { "cut inside the chunk before the data", writeBytes (folder.getChild ("no-data.wav"), wavBytes, wavData - 1000), false },
        { "cut inside the first frame", writeBytes (folder.getChild ("first-frame.wav"), wavBytes, wavData + 8 + 3), true },
        { "AIFF cut inside the first frame", writeBytes (folder.getChild ("first-frame.aiff"), aiffBytes, aiffData + 16 + 3), true },
        { "a chunk before the data running past the end",
          writeBytes (folder.getChild ("long-chunk.wav"), withNumber (wavBytes, junkSizeAt, 0xfffffff0u), wavBytes.getSize()),
          false },
        { "AIFF samples offset past the end",
          writeBytes (folder.getChild ("far.aiff"), withNumber (aiffBytes, aiffData + 8, 0x7fff0000u), aiffBytes.getSize()), true },
        { "AIFF samples offset before the file",
          writeBytes (folder.getChild ("before.aiff"), withNumber (aiffBytes, aiffData + 8, 0x80000000u), aiffBytes.getSize()), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reader = openSong (c.file);
        if (c.refused)
            EXPECT_TRUE (reader == nullptr) << "opened as " << reader->lengthInSamples << " frames";
        else if (reader != nullptr)
            EXPECT_EQ (reader->lengthInSamples, 0);
    }
}
