/*
 * Encodes a four-second 446 Hz sine into each compressed container using the given encoder
 * arguments, then adds it as a song to the processor's active library. It then plays the song
 * through the processor and checks both the level and the pitch of the output. The order of calls
 * matters: the song has to be in the library before selectSong(0). loadCurrentSource and
 * prepareToPlay come before play, and a short sleep lets the reader thread fill ahead before
 * processBlock is pulled 60 times. Finally analyseFileTuning opens the same file on its own.
 */
#include "engine/PluginProcessor.h"
#include "support/CompressedAudioFixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace compressed_fixtures;

// The whole road for compressed songs: the processor's own format manager
// opens the file, the transport plays it, and the tone comes out.
class CompressedFormatsPlayback : public ::testing::TestWithParam<std::vector<const char*>>
{
};

TEST_P (CompressedFormatsPlayback, ASongFileLoadsAndPlaysThroughTheProcessor)
{
    TemporaryFolder folder;
    const double rate = 44100.0;
    // Mono, 4 s at 44100 Hz, which is 176400 samples.
    juce::AudioBuffer<float> tone (1, (int) rate * 4);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 446.0 * i / rate));

    const auto args = GetParam();
    // The first parameter is the extension, so the name becomes e.g. "song.mp3"; every later entry
    // is passed to the encoder as an argument.
    const auto file = folder.getChild (juce::String ("song") + args.front());
    juce::StringArray encoderArguments;
    for (size_t i = 1; i < args.size(); ++i)
        encoderArguments.add (args[i]);
    ASSERT_TRUE (makeEncodedFile (file, tone, rate, encoderArguments));

    CantrelPlayerAudioProcessor processor;
    {
        // The reader lives only in this block, so it is closed before playback opens the file
        // again.
        std::unique_ptr<juce::AudioFormatReader> reader (processor.formatManager.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        // The decoded length must equal the source exactly (176400), which holds only if encoder
        // delay and padding are cut.
        EXPECT_EQ (reader->lengthInSamples, tone.getNumSamples());

        CantrelLibrary::Song song;
        song.file = file;
        song.title = file.getFileNameWithoutExtension();
        song.duration = (double) reader->lengthInSamples / reader->sampleRate;

        // The library is edited under the processor's lock, as other threads may read it.
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.libraries[(size_t) processor.library.activeLibrary].songs.push_back (song);
    }

    processor.selectSong (0);
    processor.loadCurrentSource();
    processor.prepareToPlay (rate, 512);
    processor.play();
    ASSERT_TRUE (processor.isPlaying());
    juce::Thread::sleep (300); // the reader thread reads ahead

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> out;
    // 60 blocks of 512 give 30720 samples, and only channel 0 is kept.
    for (int n = 0; n < 60; ++n)
    {
        block.clear();
        processor.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }
    processor.releaseResources();

    // Skip the fade-in of the first blocks, then count zero crossings.
    double energy = 0.0;
    int crossings = 0;
    // Starting at 4096 skips the first 8 blocks, which leaves 26624 samples, about 0.604 s.
    const size_t from = 4096;
    for (size_t i = from; i < out.size(); ++i)
    {
        energy += (double) out[i] * out[i];
        if ((out[i - 1] < 0.0f) != (out[i] < 0.0f))
            ++crossings;
    }

    const auto seconds = (double) (out.size() - from) / rate;
    // A 0.5-amplitude sine has an RMS near 0.354, so 0.05 only rules out silence or near silence.
    EXPECT_GT (std::sqrt (energy / (double) (out.size() - from)), 0.05);
    // Each period crosses zero twice: 446 Hz over 0.604 s gives about 538 crossings, which maps
    // back to 446 Hz, with 5 Hz allowed either way.
    EXPECT_NEAR (crossings / (2.0 * seconds), 446.0, 5.0);

    // The tuning analysis reads the same file through its own format manager.
    const auto result = CantrelPlayerAudioProcessor::analyseFileTuning (file);
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_NEAR (result.detectedCents, 23.4f, 1.0f);
}

// The name lambda skips the leading dot, so the tests are named "mp3" and "m4a".
INSTANTIATE_TEST_SUITE_P (Containers, CompressedFormatsPlayback,
                          ::testing::Values (std::vector<const char*> { ".mp3", "-c:a", "libmp3lame", "-b:a", "192k" },
                                             std::vector<const char*> { ".m4a", "-c:a", "aac", "-b:a", "160k" }),
                          [] (const auto& info) { return std::string (info.param.front() + 1); });

} // namespace
