// The audio thread processes blocks without pause while the message thread
// works the transport; run under ThreadSanitizer in CI.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (PlaybackConcurrency, MessageThreadOperationsWhileBlocksRun)
{
    TestAudio::TempFolder temp;
    const auto first = temp.getFile ("first.wav");
    const auto second = temp.getFile ("second.wav");
    ASSERT_TRUE (TestAudio::writeSineWav (first, 440.0, 6.0));
    // The second song is written at 44.1 kHz, so switching between the two songs also changes the
    // resampling.
    ASSERT_TRUE (TestAudio::writeSineWav (second, 330.0, 4.0, 44100.0)); // resampled

    PlaybackHarness h;
    h.addSong (first);
    h.addSong (second);
    ASSERT_TRUE (h.loadAndPlay (0));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // Clears and processes 512-sample blocks back to back without sleeping, so each message-thread
    // call overlaps block processing.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        while (running)
        {
            block.clear();
            h->processBlock (block, midi);
            ++blocks;
        }
    });

    double longestStop = 0.0;
    // The fixed seed 7 makes the operation sequence repeatable, though its timing against the
    // audio thread still varies.
    juce::Random random (7);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (3);

    for (int step = 0; std::chrono::steady_clock::now() < until; ++step)
    {
        // A twelve-step cycle in which step 11 falls to default and only reads the state.
        switch (step % 12)
        {
            case 0:  h->selectSong (random.nextInt (2)); break;
            case 1:  h->loadCurrentSource(); break;
            case 2:  h->play(); break;
            case 3:  h->seekBySeconds (random.nextBool() ? 10.0 : -10.0); break;
            case 4:  h.setParameter ("baseSpeed", 50.0f + 75.0f * random.nextFloat()); break;
            case 5:  h.setParameter ("pitchSemitones", (float) (random.nextInt (25) - 12)); break;
            case 6:  h.setParameter ("halfSpeed", random.nextBool() ? 1.0f : 0.0f); break;
            case 7:  h->setPositionSeconds (random.nextDouble() * 5.0); break;
            case 8:
            {
                const auto start = std::chrono::steady_clock::now();
                // Only the stop or pause call is timed. Its worst case over the run is checked
                // below.
                random.nextBool() ? h->stop() : h->pause();
                longestStop = juce::jmax (longestStop, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
                break;
            }
            case 9:
                h->loopStartSeconds = 0.5;
                h->loopEndSeconds = 0.8;
                h->loopEnabled = random.nextBool();
                break;
            // Marks the song to play once loaded, activates it and reloads it, all while blocks
            // run.
            case 10: h->playWhenLoaded = true; h->activateCurrentSong (true); h->loadCurrentSource(); break;
            default: (void) h->isPlaying(); (void) h->getPositionSeconds(); break;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
    }

    running = false;
    audio.join();

    // More than 100 blocks in 3 s shows the audio thread kept processing despite the
    // message-thread work.
    EXPECT_GT (blocks.load(), 100);
    // Stopping never waits for the audio thread (a waiting stop takes ~1 s).
    EXPECT_LT (longestStop, 0.25);
}
