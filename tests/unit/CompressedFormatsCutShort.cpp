// Compressed files cut short, as a download that stopped leaves them, play
// what they hold, as a cut WAV does: their length is that of the whole frames
// before the cut, those frames read as the whole file reads them (from the
// start or by jumping), and the song stops where they end. A file cut before
// its first whole frame is refused.
#include "editor/SongEditing.h"
#include "engine/AudioFileOpening.h"
#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"
#include "support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace compressed_fixtures;

constexpr double fileRate = 44100.0;
constexpr int wholeSeconds = 4;

struct CutCase
{
    const char* name;
    const char* fileName;
    juce::StringArray encoderArguments;
    int frameSamples; // the samples one packet decodes to
};

const CutCase cases[] = {
    { "MP3 CBR", "cbr.mp3", { "-c:a", "libmp3lame", "-b:a", "128k" }, 1152 },
    { "MP3 VBR", "vbr.mp3", { "-c:a", "libmp3lame", "-q:a", "2" }, 1152 },
    { "FLAC", "tone.flac", { "-c:a", "flac" }, 4608 },
    { "M4A index first", "faststart.m4a", { "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart" }, 1024 },
};

void PrintTo (const CutCase& c, std::ostream* out) { *out << c.name; }

std::unique_ptr<juce::AudioFormatReader> openSong (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerCantrelPlayerAudioFormats (formats);
    return createReaderForRegularFile (formats, file);
}

juce::File firstBytesOf (const juce::File& source, const juce::String& name, juce::int64 bytes)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    const auto copy = source.getSiblingFile (name);
    copy.replaceWithData (data.getData(), (size_t) juce::jlimit<juce::int64> (0, (juce::int64) data.getSize(), bytes));
    return copy;
}

juce::String runAndRead (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? output : juce::String();
}

// Where the first audio packet lies in the file, as ffprobe finds it: a cut
// inside it leaves nothing whole to decode. {-1, 0} when unknown.
std::pair<juce::int64, int> firstPacketOf (const juce::File& file)
{
    const auto lines = juce::StringArray::fromLines (
        runAndRead ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-read_intervals", "%+#1", "-show_entries",
                      "packet=pos,size", "-of", "default=noprint_wrappers=1", file.getFullPathName() }));
    std::pair<juce::int64, int> packet { -1, 0 };
    for (const auto& line : lines)
    {
        if (line.startsWith ("pos=") && packet.first < 0)
            packet.first = line.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (line.startsWith ("size=") && packet.second == 0)
            packet.second = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
    }
    return packet;
}

// How many samples ffmpeg's own command line decodes from the file: an
// outside count of what it holds (it may also keep a frame cut through).
juce::int64 samplesFfmpegDecodes (const juce::File& file)
{
    const auto wav = file.getSiblingFile (file.getFileName() + "-decoded.wav");
    if (! encodeWithFfmpeg (file, wav, { "-c:a", "pcm_s16le" }))
        return -1;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, juce::int64 start, int numSamples)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, numSamples);
    reader.read (&buffer, 0, numSamples, start, true, true);
    return buffer;
}

// The first sample at which two readings differ, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int count)
{
    for (int i = 0; i < count; ++i)
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (a.getSample (channel, aStart + i) != b.getSample (channel, bStart + i))
                return i;
    return -1;
}

float rmsOf (const juce::AudioBuffer<float>& audio, int start, int count)
{
    return audio.getRMSLevel (0, juce::jlimit (0, audio.getNumSamples(), start),
                              juce::jlimit (0, audio.getNumSamples() - juce::jmax (0, start), count));
}

class CompressedFormatsCutShort : public ::testing::TestWithParam<CutCase>
{
};

TEST_P (CompressedFormatsCutShort, FileCutAtHalfPlaysWhatItHoldsForItsTrueLength)
{
    TemporaryFolder folder;
    const auto& c = GetParam();
    auto signal = makeSignal (2, (int) fileRate * wholeSeconds, fileRate);
    const auto whole = folder.getChild (c.fileName);
    ASSERT_TRUE (makeEncodedFile (whole, signal, fileRate, c.encoderArguments));
    const auto cut = firstBytesOf (whole, juce::String ("cut-") + c.fileName, whole.getSize() / 2);

    auto wholeReader = openSong (whole);
    ASSERT_NE (wholeReader, nullptr);
    const auto wholeLength = wholeReader->lengthInSamples;
    ASSERT_EQ (wholeLength, (juce::int64) fileRate * wholeSeconds);

    auto reader = openSong (cut);
    ASSERT_NE (reader, nullptr) << "the cut file is refused";
    const auto length = reader->lengthInSamples;

    // What the held half decodes to, give or take the frame the cut went
    // through (ffmpeg's command line may decode what is left of it).
    const auto outsideCount = samplesFfmpegDecodes (cut);
    ASSERT_GT (outsideCount, 0);
    EXPECT_LE (length, outsideCount);
    EXPECT_GE (length, outsideCount - c.frameSamples);
    EXPECT_GT (length, wholeLength * 2 / 5);
    EXPECT_LT (length, wholeLength * 11 / 20);

    // Every held sample is the whole file's, up to the last one.
    const auto held = readAll (*reader, 0, (int) length);
    const auto reference = readAll (*wholeReader, 0, (int) length);
    EXPECT_EQ (firstDifference (held, 0, reference, 0, (int) length), -1);
    EXPECT_GT (rmsOf (held, (int) length - 2000, 2000), 0.1f) << "the end of what is held is silent";

    // Jumps read the same samples as reading from the start; past the
    // end there is nothing.
    auto jumping = openSong (cut);
    ASSERT_NE (jumping, nullptr);
    for (const auto start : { length - 3000, length / 3, (juce::int64) 100, length - 10000, length / 2 })
    {
        const auto range = readAll (*jumping, start, 3000);
        EXPECT_EQ (firstDifference (range, 0, held, (int) start, 3000), -1) << "read from " << start;
    }
    const auto beyond = readAll (*jumping, length, 2000);
    EXPECT_EQ (beyond.getMagnitude (0, 2000), 0.0f);

    // Added as a song, it lasts what it holds, and playback stops there.
    CantrelPlayerAudioProcessor adding;
    const auto added = SongEditing::addFiles (adding, { cut });
    ASSERT_EQ (added.added, 1);
    const auto duration = adding.library.libraries[0].songs[0].duration;
    EXPECT_DOUBLE_EQ (duration, (double) length / fileRate);

    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (cut, duration)));
    const auto heard = h.renderUntilStopped (wholeSeconds + 1.0);
    const auto heardSeconds = heard.getNumSamples() / h.sampleRate;
    EXPECT_FALSE (h->isPlaying());
    EXPECT_NEAR (heardSeconds, duration, 0.05);
    EXPECT_LE (h->getPositionSeconds(), duration + 0.001);
    EXPECT_NEAR (h->getPositionSeconds(), duration, 0.03);
    std::cout << "[ figures  ] " << c.name << ": holds " << length << " of " << wholeLength << " samples, ffmpeg decodes "
              << outsideCount << ", heard " << heardSeconds << " s, stopped at " << h->getPositionSeconds() << " s\n";
    EXPECT_GT (rmsOf (heard, heard.getNumSamples() - (int) (0.1 * h.sampleRate) - h.blockSize, (int) (0.1 * h.sampleRate)), 0.1f)
        << "the song ends in silence";
}

TEST_P (CompressedFormatsCutShort, FileCutInsideItsFirstFrameIsRefused)
{
    TemporaryFolder folder;
    const auto& c = GetParam();
    auto signal = makeSignal (2, (int) fileRate, fileRate);
    const auto whole = folder.getChild (c.fileName);
    ASSERT_TRUE (makeEncodedFile (whole, signal, fileRate, c.encoderArguments));

    const auto [position, size] = firstPacketOf (whole);
    ASSERT_GE (position, 0);
    ASSERT_GT (size, 2);
    const auto cut = firstBytesOf (whole, juce::String ("early-") + c.fileName, position + size / 2);

    CantrelPlayerAudioProcessor adding;
    const auto added = SongEditing::addFiles (adding, { cut });
    EXPECT_EQ (added.added, 0);
    ASSERT_EQ (added.rejections.size(), 1u);
    EXPECT_EQ (added.rejections[0].reason, "not a readable audio file");
    EXPECT_TRUE (adding.library.libraries[0].songs.empty());
}

std::string caseName (const ::testing::TestParamInfo<CutCase>& info)
{
    return juce::String (info.param.name).removeCharacters (" ").toStdString();
}

INSTANTIATE_TEST_SUITE_P (Formats, CompressedFormatsCutShort, ::testing::ValuesIn (cases), caseName);

} // namespace
