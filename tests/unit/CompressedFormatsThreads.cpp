/*
 * Encodes a 5 s stereo MP3 and a 5 s stereo AAC file and reads each whole with one reader as the
 * reference. Four threads then each create their own reader from the shared manager and make 150
 * random 3000-sample reads, comparing them byte for byte with the reference. Failures and
 * mismatches go into atomic counters that are checked only after every thread has been joined.
 */
#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace compressed_fixtures;

// Readers share no state: several, each on its own thread (as the reader
// thread, the tuning analysis and the file check may run at once), read the
// same file and each gets exactly what one reader alone gets.
TEST (CompressedFormatsThreads, ReadersOnSeveralThreadsAgreeWithOneAlone)
{
    TemporaryFolder folder;
    juce::AudioFormatManager manager;
    registerCantrelPlayerAudioFormats (manager);

    for (const auto& c : { std::pair<const char*, juce::StringArray> { "song.mp3", { "-c:a", "libmp3lame" } },
                           std::pair<const char*, juce::StringArray> { "song.m4a", { "-c:a", "aac" } } })
    {
        // 5 s at 44100 Hz, which is 220500 samples per channel.
        auto signal = makeSignal (2, 44100 * 5, 44100.0);
        const auto file = folder.getChild (c.first);
        ASSERT_TRUE (makeEncodedFile (file, signal, 44100.0, c.second));

        std::unique_ptr<juce::AudioFormatReader> alone (manager.createReaderFor (file));
        ASSERT_NE (alone, nullptr);
        juce::AudioBuffer<float> reference (2, (int) alone->lengthInSamples);
        // The whole file in one read call.
        alone->read (&reference, 0, reference.getNumSamples(), 0, true, true);

        std::atomic<int> mismatches { 0 }, failures { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
        {
            // t is captured by value to give each thread its own seed; everything else is by
            // reference and stays alive because the threads are joined before this loop iteration
            // ends.
            threads.emplace_back ([&, t] {
                std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
                // Counted instead of asserted, so that the result is checked on the test's own
                // thread.
                if (reader == nullptr)
                {
                    ++failures;
                    return;
                }

                juce::Random random (t + 1);
                juce::AudioBuffer<float> range (2, 3000);
                for (int n = 0; n < 150; ++n)
                {
                    // The start is below length − 3000, so each range lies fully inside the file.
                    const auto start = random.nextInt (reference.getNumSamples() - 3000);
                    reader->read (&range, 0, 3000, start, true, true);
                    for (int ch = 0; ch < 2; ++ch)
                        if (std::memcmp (range.getReadPointer (ch), reference.getReadPointer (ch, start), 3000 * sizeof (float)) != 0)
                            ++mismatches;
                }
            });
        }

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (failures.load(), 0) << c.first;
        EXPECT_EQ (mismatches.load(), 0) << c.first;
    }
}

} // namespace
