// Song files whose headers claim what no playable recording has: a sample
// rate far outside what playback can resample, a length the file cannot hold,
// more channels than any reader handles. Adding refuses them, loading leaves
// the song unreadable, and neither keeps the message thread waiting.
#include "editor/SongEditing.h"
#include "support/PlaybackHarness.h"
#include "support/TestTones.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <iostream>

namespace
{
struct WavHeader
{
    juce::uint32 sampleRate = 48000;
    int channels = 2;
    int bitsPerSample = 16;
    juce::int64 framesWritten = 4800;
    juce::uint32 claimedDataBytes = 0; // 0: what was written
};

void append (juce::MemoryBlock& block, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (char) ((value >> (8 * i)) & 0xff);
        block.append (&byte, 1);
    }
}

// A PCM WAV file written byte by byte, so that its header can claim anything.
// The samples are a quiet square wave.
juce::File writeWav (const juce::File& file, const WavHeader& h)
{
    const auto frameBytes = (juce::uint32) (h.channels * h.bitsPerSample / 8);
    const auto dataBytes = (juce::uint32) (h.framesWritten * frameBytes);
    const auto claimed = h.claimedDataBytes != 0 ? h.claimedDataBytes : dataBytes;

    juce::MemoryBlock block;
    block.append ("RIFF", 4);
    append (block, (juce::uint32) juce::jmin<juce::uint64> (36ull + claimed, 0xffffffffull), 4);
    block.append ("WAVEfmt ", 8);
    append (block, 16, 4);
    append (block, 1, 2);
    append (block, (juce::uint32) h.channels, 2);
    append (block, h.sampleRate, 4);
    append (block, h.sampleRate * frameBytes, 4);
    append (block, frameBytes, 2);
    append (block, (juce::uint32) h.bitsPerSample, 2);
    block.append ("data", 4);
    append (block, claimed, 4);

    juce::MemoryBlock data (dataBytes, true);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    for (juce::uint32 i = 1; i < dataBytes; i += 2)
        bytes[i] = ((i / frameBytes / 20) % 2) != 0 ? 0x10 : 0xf0;
    block.append (data.getData(), data.getSize());

    EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    return file;
}

// A FLAC file whose stream information claims totalSamples, whatever it holds.
juce::File writeFlacClaiming (const juce::File& file, juce::uint64 totalSamples)
{
    std::vector<float> tone (8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.1f * (float) std::sin (0.06 * (double) i);
    EXPECT_TRUE (TestTones::writeAudioFile (file, { tone, tone }, 8000.0, TestTones::FileKind::flac));

    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block));
    auto* b = static_cast<juce::uint8*> (block.getData());
    EXPECT_EQ (std::memcmp (b, "fLaC", 4), 0);

    // The 36-bit count follows the rate, channel and bit fields: the low
    // nibble of byte 21, then bytes 22 to 25.
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((totalSamples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) ((totalSamples >> (24 - 8 * i)) & 0xff);

    EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    return file;
}

struct Timed
{
    bool finished = false;
    double seconds = 0.0;
};

// Runs the call on another thread and times it; a call that takes far longer
// than any sound file needs fails the test (one that never returns is left to
// the test's time-out).
template <typename Call>
Timed runGuarded (Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    auto running = std::async (std::launch::async, std::forward<Call> (call));
    Timed timed;
    timed.finished = running.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    timed.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    if (! timed.finished)
        running.wait();
    return timed;
}

struct HostileHeaders : ::testing::Test
{
    juce::File folder = createUniqueTempFolder ("cantrel-headers");
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (HostileHeaders, ImplausibleFilesAreRefusedWhenAddedLoadedOrAnalysed)
{
    struct Case { const char* name; juce::File file; };
    const std::vector<Case> cases {
        { "2 GHz", writeWav (folder.getChildFile ("2ghz.wav"), { 2000000000u }) },
        { "800 kHz", writeWav (folder.getChildFile ("800khz.wav"), { 800000u }) },
        { "999 Hz", writeWav (folder.getChildFile ("999hz.wav"), { 999u }) },
        { "1 Hz", writeWav (folder.getChildFile ("1hz.wav"), { 1u }) },
        { "3000 channels", writeWav (folder.getChildFile ("channels.wav"), { 48000u, 3000, 16, 100 }) },
        { "FLAC claiming 2^32 - 1 samples", writeFlacClaiming (folder.getChildFile ("long.flac"), 0xffffffffull) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        CantrelPlayerAudioProcessor adding;
        SongEditing::AddResult added;
        const auto add = runGuarded ([&] { added = SongEditing::addFiles (adding, { c.file }); });
        ASSERT_TRUE (add.finished);
        EXPECT_EQ (added.added, 0);
        EXPECT_EQ (added.rejected, 1);
        if (! added.rejections.empty())
            EXPECT_EQ (added.rejections[0].reason, "not a readable audio file");

        // A song saved before the header was known to be bad: the load gives
        // it no source and starts nothing.
        PlaybackHarness h;
        const auto index = h.addSong (c.file, 10.0);
        h->selectSong (index);
        h->playWhenLoaded = true;
        const auto load = runGuarded ([&] { h->loadCurrentSource(); });
        ASSERT_TRUE (load.finished);
        EXPECT_EQ (h->readerSource, nullptr);
        EXPECT_FALSE (h->playWhenLoaded.load());
        std::cout << "[ figures  ] " << c.name << ": add " << add.seconds << " s, load " << load.seconds << " s\n";

        CantrelPlayerAudioProcessor::FileTuningResult tuning;
        ASSERT_TRUE (runGuarded ([&] { tuning = CantrelPlayerAudioProcessor::analyseFileTuning (c.file); }).finished);
        EXPECT_EQ (tuning.message, "The selected file could not be analysed.");
    }
}

// The edges of the accepted rates, and recordings cut short: a WAV whose
// data chunk claims more than the file holds (a recording that stopped early,
// or one streamed with the size left open) plays for what it holds.
TEST_F (HostileHeaders, PlausibleRatesAndCutShortRecordingsStillPlay)
{
    struct Case { const char* name; WavHeader header; double seconds; };
    const std::vector<Case> cases {
        { "1000 Hz", { 1000u, 2, 16, 1000 }, 1.0 },
        { "768 kHz", { 768000u, 2, 16, 76800 }, 0.1 },
        { "cut short", { 48000u, 2, 16, 24000, 48000u * 4 * 10 }, 0.5 },
        { "size left open", { 48000u, 1, 16, 24000, 0xffffffffu }, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeWav (folder.getChildFile (juce::String (c.name) + ".wav"), c.header);

        CantrelPlayerAudioProcessor adding;
        const auto added = SongEditing::addFiles (adding, { file });
        ASSERT_EQ (added.added, 1);
        const auto duration = adding.library.libraries[0].songs[0].duration;
        EXPECT_NEAR (duration, c.seconds, 0.01);

        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file, duration)));
        const auto out = h.render (4);
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
    }
}
