// The audio thread must never allocate: every heap allocation made inside
// processBlock is counted, from the very first block after the device starts,
// through everything a musician does while a song plays.
#include "realtime/AllocationCounter.h"
#include "realtime/CountedPlayback.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// One thing a musician does while the song plays, and how many blocks to watch afterwards.
struct Step
{
    const char* what;
    // It runs before counting starts, and counting is on only inside processBlock, so allocations
    // made by the change itself are not counted.
    std::function<void (PlaybackHarness&)> change; // made on the message thread
    int blocks;
};
} // namespace

TEST (AudioThreadAllocations, NoneWhilePlayingSeekingLoopingAndChangingSettings)
{
    TestAudio::TempFolder temp;
    const auto file = temp.getFile ("music.wav");
    ASSERT_TRUE (TestAudio::writeWav (file, 48000.0, TestAudio::makeMusicLike (30.0, 48000.0), true));

    PlaybackHarness h;
    // A song must be playing before the steps, because every step expects playback to be running
    // at its end.
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));

    // The steps run in order on one harness, so each one keeps the settings left by the steps
    // before it. The loop steps play at 125 % until the step that goes back to 100 % and clears
    // the pitch shift.
    const Step steps[] = {
        { "first blocks at 100 %", [] (PlaybackHarness&) {}, 200 },
        { "speed 75 %", [] (PlaybackHarness& p) { p.setParameter ("baseSpeed", 75.0f); }, 150 },
        { "pitch +3", [] (PlaybackHarness& p) { p.setParameter ("pitchSemitones", 3.0f); }, 150 },
        { "pitch -12", [] (PlaybackHarness& p) { p.setParameter ("pitchSemitones", -12.0f); }, 150 },
        { "pitch +12", [] (PlaybackHarness& p) { p.setParameter ("pitchSemitones", 12.0f); }, 150 },
        { "half speed", [] (PlaybackHarness& p) { p.setParameter ("halfSpeed", 1.0f); }, 150 },
        { "speed 125 %, no half speed", [] (PlaybackHarness& p)
          {
              p.setParameter ("halfSpeed", 0.0f);
              p.setParameter ("baseSpeed", 125.0f);
          }, 150 },
        { "seek", [] (PlaybackHarness& p) { p->setPositionSeconds (4.0); }, 150 },
        { "loop wraps", [] (PlaybackHarness& p)
          {
              const auto here = p->getPositionSeconds();
              // A loop from 0.3 s before to 0.2 s after the current position. Its start is kept at
              // zero or later.
              p->loopStartSeconds = juce::jmax (0.0, here - 0.3);
              p->loopEndSeconds = here + 0.2;
              p->loopEnabled = true;
          }, 300 },
        { "loop past the song's end wraps where the song ends", [] (PlaybackHarness& p)
          {
              // The loop ends at 31 s, but the 30 s song ends first, so playback has to wrap where
              // the song ends.
              p->loopStartSeconds = 29.3;
              p->loopEndSeconds = 31.0;
              p->setPositionSeconds (29.6);
          }, 300 },
        { "loop back inside the song", [] (PlaybackHarness& p)
          {
              p->loopStartSeconds = 5.0;
              p->loopEndSeconds = 6.0;
              p->setPositionSeconds (5.5);
          }, 100 },
        { "loop off, back to 100 % and no shift", [] (PlaybackHarness& p)
          {
              p->loopEnabled = false;
              p.setParameter ("baseSpeed", 100.0f);
              p.setParameter ("pitchSemitones", 0.0f);
          }, 150 },
        { "loop to the song's end at 100 %", [] (PlaybackHarness& p)
          {
              // This time the loop ends exactly at the song's 30 s length, and the speed is 100 %
              // rather than 125 %.
              p->loopStartSeconds = 29.3;
              p->loopEndSeconds = 30.0;
              p->loopEnabled = true;
              p->setPositionSeconds (29.6);
          }, 300 },
        { "loop off", [] (PlaybackHarness& p)
          {
              p->loopEnabled = false;
              p->setPositionSeconds (10.0);
          }, 50 },
        { "pause and play", [] (PlaybackHarness& p)
          {
              p->pause();
              // Renders one block while paused, before counting starts, so this block's
              // allocations are not in the step's count.
              p.processOne();
              p->play();
          }, 100 },
        { "tuner listening", [] (PlaybackHarness& p) { p->pitchAnalyser.enabled.store (true); }, 150 },
    };

    for (const auto& step : steps)
    {
        step.change (h);
        // Also checks after each step that playback is still running.
        EXPECT_EQ (renderCountingAllocations (h, step.blocks), 0) << step.what;
        EXPECT_TRUE (h->isPlaying()) << step.what;
    }

    // The song's end on either path: playback stops there by itself, and
    // Play pressed there finds nothing to play.
    for (const float speed : { 100.0f, 75.0f })
    {
        h.setParameter ("baseSpeed", speed);
        // 0.3 s before the 30 s end, so the 150 blocks reach the end at both speeds.
        h->setPositionSeconds (29.7);
        h->play();
        EXPECT_EQ (renderCountingAllocations (h, 150), 0) << "to the end at " << speed << " %";
        EXPECT_FALSE (h->isPlaying()) << speed << " %";

        h->play();
        EXPECT_EQ (renderCountingAllocations (h, 20), 0) << "Play at the end at " << speed << " %";
    }
}

TEST (AudioThreadAllocations, TheCounterSeesAnAllocationOnItsThreadOnly)
{
    // Without this the test above could pass with a counter that counts nothing.
    // Called through a volatile pointer so the compiler cannot drop the pair.
    void* (*volatile allocate) (size_t) = std::malloc;
    // Clears whatever count the previous test left behind.
    AllocationCounter::take();
    AllocationCounter::countOnThisThread (true);
    void* block = allocate (512);
    AllocationCounter::countOnThisThread (false);
    std::free (block);
    // Exactly one allocation: the malloc made while counting was on. The free comes after counting
    // is off.
    EXPECT_EQ (AllocationCounter::take(), 1);

    // The vector allocates on a thread that never switched counting on, so the total must stay
    // zero.
    std::thread other ([] { std::vector<float> elsewhere (512); });
    other.join();
    EXPECT_EQ (AllocationCounter::take(), 0);
}
