/*
 * Checks that damaged MP3 and M4A files are either refused or read without breaking. Each test
 * encodes a generated stereo tone through the fixtures, damages a copy in memory (by cutting it
 * short, swapping in other bytes, garbling a middle stretch or flipping random bytes), writes that
 * copy beside the original and opens it with the player's registered formats. A null reader counts
 * as refusal. Whatever opens must read to its end, and where jumps are tested they must match a
 * reading from the start. Fixed seeds repeat the same damage on every run for the same encoded
 * input.
 */
#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace compressed_fixtures;

// A fresh manager per call; the raw reader it hands back is owned by the returned pointer, which
// is null when no registered format takes the file.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager manager;
    registerCantrelPlayerAudioFormats (manager);
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
}

// Four seconds of stereo at 44100 Hz, so 176400 frames per channel. A failed encode returns an
// empty File, which callers catch with existsAsFile.
juce::File encodeTone (const TemporaryFolder& folder, const juce::String& name, const juce::StringArray& arguments)
{
    auto signal = makeSignal (2, 44100 * 4, 44100.0);
    const auto file = folder.getChild (name);
    return makeEncodedFile (file, signal, 44100.0, arguments) ? file : juce::File();
}

// The size_t cast rounds the kept length down: a 64000-byte file cut to 0.97 keeps 62080 bytes.
juce::File truncatedCopy (const juce::File& source, const juce::String& name, double fraction)
{
    juce::MemoryBlock bytes;
    source.loadFileAsData (bytes);
    const auto copy = source.getSiblingFile (name);
    copy.replaceWithData (bytes.getData(), (size_t) (bytes.getSize() * fraction));
    return copy;
}

// An M4A file whose index (written last) is lost to the cut has no way to
// find its packets: it is refused wherever the cut falls. Files that keep
// what they need play what they hold (CompressedFormatsCutShort).
TEST (CompressedFormatsDamage, FilesCutBeforeTheirIndexAreRefused)
{
    TemporaryFolder folder;
    const auto m4a = encodeTone (folder, "tone.m4a", { "-c:a", "aac" });
    ASSERT_TRUE (m4a.existsAsFile());
    ASSERT_NE (openReader (m4a), nullptr);

    // Without faststart the index sits at the end, so even a cut that keeps 97 per cent of the
    // bytes is expected to be refused.
    for (const auto fraction : { 0.5, 0.9, 0.97 })
    {
        const auto cut = truncatedCopy (m4a, "cut-" + m4a.getFileName(), fraction);
        EXPECT_EQ (openReader (cut), nullptr) << "cut to " << fraction;
    }
}

TEST (CompressedFormatsDamage, NonAudioUnderAudioNamesIsRefused)
{
    TemporaryFolder folder;
    juce::Random random (1234);
    juce::MemoryBlock noise (200000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    auto wavSignal = makeSignal (2, 4410, 44100.0);
    ASSERT_TRUE (writeWav (folder.getChild ("real.wav"), wavSignal, 44100.0));
    juce::MemoryBlock wavBytes;
    folder.getChild ("real.wav").loadFileAsData (wavBytes);

    // A null bytes pointer makes an empty file. The wave-named entries put real WAV data under
    // compressed names, and these must be refused as well.
    const struct
    {
        const char* name;
        const juce::MemoryBlock* bytes;
    } cases[] = {
        { "noise.m4a", &noise }, { "noise.mp3", &noise }, { "empty.m4a", nullptr }, { "empty.mp3", nullptr },
        { "wave-named.m4a", &wavBytes }, { "wave-named.mp3", &wavBytes },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChild (c.name);
        if (c.bytes != nullptr)
            file.replaceWithData (c.bytes->getData(), c.bytes->getSize());
        else
            file.create();

        EXPECT_EQ (openReader (file), nullptr) << c.name;
    }
}

// Damage inside the file cannot always be told from music; whatever opens
// must then read to the end, the same on every road, without crashing.
TEST (CompressedFormatsDamage, GarbledMiddleReadsToTheEndConsistently)
{
    TemporaryFolder folder;
    const auto mp3 = encodeTone (folder, "tone.mp3", { "-c:a", "libmp3lame", "-b:a", "128k" });
    const auto m4a = encodeTone (folder, "tone.m4a", { "-c:a", "aac", "-movflags", "+faststart" });
    juce::Random random (99);

    for (const auto& whole : { mp3, m4a })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        auto* data = static_cast<uint8_t*> (bytes.getData());
        // Overwrites the 3000 bytes from the midpoint: in a 64000-byte file, bytes 32000 to 34999.
        for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 3000; ++i)
            data[i] = (uint8_t) random.nextInt (256);

        const auto garbled = whole.getSiblingFile ("garbled-" + whole.getFileName());
        garbled.replaceWithData (bytes.getData(), bytes.getSize());

        auto reader = openReader (garbled);
        // Refusing the garbled file passes; only a reader that opens is held to the checks below.
        if (reader == nullptr)
            continue;

        const auto length = (int) reader->lengthInSamples;
        ASSERT_GT (length, 0);
        juce::AudioBuffer<float> sequential ((int) reader->numChannels, length);
        EXPECT_TRUE (reader->read (&sequential, 0, length, 0, true, true));

        auto jumping = openReader (garbled);
        ASSERT_NE (jumping, nullptr);
        juce::AudioBuffer<float> range ((int) reader->numChannels, 4096);

        // Windows of 4096 samples start 4096 before the end and step back by 5000 while the start
        // stays positive. For 176400 samples the starts are 172304, 167304 and so on, and each
        // window must equal the same stretch of the sequential reading.
        for (int start = length - 4096; start > 0; start -= 5000)
        {
            jumping->read (&range, 0, 4096, start, true, true);
            for (int channel = 0; channel < range.getNumChannels(); ++channel)
                for (int i = 0; i < 4096; ++i)
                    ASSERT_EQ (range.getSample (channel, i), sequential.getSample (channel, start + i))
                        << garbled.getFileName() << " at " << start + i;
        }
    }
}

} // namespace

namespace
{
// Flipped bytes anywhere, headers included: each copy either is refused or
// opens with sane properties and reads to its end.
TEST (CompressedFormatsDamage, RandomlyFlippedBytesNeverBreakTheReader)
{
    TemporaryFolder folder;
    // The -t 1.5 argument caps each tone at one and a half seconds, which keeps 120 damaged copies
    // quick to read.
    const juce::File wholes[] = {
        encodeTone (folder, "tone.mp3", { "-c:a", "libmp3lame", "-b:a", "96k", "-t", "1.5" }),
        encodeTone (folder, "tone.m4a", { "-c:a", "aac", "-t", "1.5" }),
        encodeTone (folder, "faststart.m4a", { "-c:a", "aac", "-t", "1.5", "-movflags", "+faststart" }),
    };
    juce::Random random (7);

    for (const auto& whole : wholes)
    {
        ASSERT_TRUE (whole.existsAsFile());
        juce::MemoryBlock original;
        whole.loadFileAsData (original);
        const auto size = (int) original.getSize();

        // Forty copies per file: even copies take flips anywhere, odd copies only in the edge
        // regions.
        for (int copy = 0; copy < 40; ++copy)
        {
            juce::MemoryBlock bytes (original);
            auto* data = static_cast<uint8_t*> (bytes.getData());
            // Half the copies are hit in their first and last 4 KB, where the headers lie.
            for (int flips = 1 + random.nextInt (20); --flips >= 0;)
            {
                // Capping the edge at the size keeps the picked index inside a file shorter than 4
                // KB.
                const auto edge = juce::jmin (4096, size);
                const auto at = copy % 2 == 0 ? random.nextInt (size)
                                              : (random.nextBool() ? random.nextInt (edge) : size - 1 - random.nextInt (edge));
                data[at] = (uint8_t) random.nextInt (256);
            }

            const auto damaged = folder.getChild ("flipped-" + juce::String (copy) + "-" + whole.getFileName());
            damaged.replaceWithData (bytes.getData(), bytes.getSize());

            auto reader = openReader (damaged);
            if (reader == nullptr)
                continue;

            EXPECT_GT (reader->sampleRate, 0.0) << damaged.getFileName();
            EXPECT_GT (reader->numChannels, 0u) << damaged.getFileName();
            ASSERT_GT (reader->lengthInSamples, 0) << damaged.getFileName();
            // A header flipped into claiming a huge length stops the test here, before the
            // full-length buffer below is allocated.
            ASSERT_LT (reader->lengthInSamples, (juce::int64) reader->sampleRate * 60) << damaged.getFileName();

            juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
            EXPECT_TRUE (reader->read (&all, 0, all.getNumSamples(), 0, true, true));
            // A second read jumps into the middle: half the length from a third in, so 33075
            // samples from 22050 for a 66150-sample file.
            EXPECT_TRUE (reader->read (&all, 0, all.getNumSamples() / 2, all.getNumSamples() / 3, true, true));
        }
    }
}
} // namespace
