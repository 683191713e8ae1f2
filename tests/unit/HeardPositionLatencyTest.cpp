// Positions answered while the output device holds audio back: the song
// position being heard, not the one the processor hands out, so that the S
// and E keys and the time shown match the sound.
#include "engine/HeardPositionTimeline.h"
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using TestAudio::TempFolder;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int latency = 2048; // from a block being handed out until its first sample is heard
constexpr double oneSample = 1.0 / rate;

juce::int64 ticksAfter (double seconds)
{
    return (juce::int64) (seconds * (double) juce::Time::getHighResolutionTicksPerSecond());
}

// Blocks of 512 at a steady song speed from `from` seconds, handed out every 512 / 48000 s from tick 0.
void addSteadyBlocks (HeardPositionTimeline& timeline, int count, double from, double speed, int firstIndex = 0)
{
    for (int b = 0; b < count; ++b)
    {
        const double start = from + b * blockSize * speed / rate;
        timeline.addBlock (blockSize, start, start + blockSize * speed / rate,
                           ticksAfter ((firstIndex + b + 1) * blockSize / rate));
    }
}
} // namespace

TEST (HeardPositionTimeline, HeardPositionFollowsTheDeviceThroughAndBetweenBlocks)
{
    // Straight after a block is handed out, its first sample is still one
    // latency away; the device then plays on until the next block comes.
    struct Case
    {
        double speed, sinceLatestBlock, expectedBehind; // in output samples
    };
    const Case cases[] {
        { 1.0, 0.0, latency + blockSize },
        { 1.0, 200.0, latency + blockSize - 200.0 },
        { 0.6, 0.0, (latency + blockSize) * 0.6 },
        { 1.25, 300.0, (latency + blockSize - 300.0) * 1.25 },
        { 1.0, 2000.0, latency + blockSize - 2000.0 },       // the next block is late: the device plays on
        { 1.0, 100000.0, 0.0 },                              // no more than it was handed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("speed " + juce::String (c.speed) + ", " + juce::String (c.sinceLatestBlock) + " samples after the block");
        HeardPositionTimeline timeline;
        timeline.restartAt (3.0);
        addSteadyBlocks (timeline, 20, 3.0, c.speed);
        const double handedOut = 3.0 + 20 * blockSize * c.speed / rate;
        const auto now = ticksAfter ((20 * blockSize + c.sinceLatestBlock) / rate);
        EXPECT_NEAR (timeline.positionHeardAt (now, latency, rate), handedOut - c.expectedBehind / rate, 2.0 * oneSample);
    }
}

TEST (HeardPositionTimeline, RestartShowsItsPositionUntilTheNewBlocksAreHeard)
{
    HeardPositionTimeline timeline;
    addSteadyBlocks (timeline, 20, 0.0, 1.0);
    timeline.restartAt (5.0);
    EXPECT_DOUBLE_EQ (timeline.positionHeardAt (ticksAfter (20 * blockSize / rate), latency, rate), 5.0);

    addSteadyBlocks (timeline, 2, 5.0, 1.0, 20);
    EXPECT_DOUBLE_EQ (timeline.positionHeardAt (ticksAfter (22 * blockSize / rate), latency, rate), 5.0);

    addSteadyBlocks (timeline, 8, 5.0 + 2 * blockSize / rate, 1.0, 22);
    EXPECT_NEAR (timeline.positionHeardAt (ticksAfter (30 * blockSize / rate), latency, rate),
                 5.0 + (10 * blockSize - latency - blockSize) / rate, oneSample);
}

TEST (HeardPositionTimeline, KeepsAsManyBlocksAsItHoldsAndAnswersTheOldestBeyond)
{
    HeardPositionTimeline timeline;
    const int blocks = HeardPositionTimeline::capacity + 100;
    addSteadyBlocks (timeline, blocks, 0.0, 1.0);
    const double oldestKept = 100 * blockSize / rate;
    EXPECT_NEAR (timeline.positionBefore ((juce::int64) HeardPositionTimeline::capacity * blockSize), oldestKept, oneSample);
    EXPECT_NEAR (timeline.positionBefore ((juce::int64) blocks * blockSize * 2), oldestKept, oneSample);
}

namespace
{
juce::File writeSong (const TempFolder& temp, double seconds)
{
    auto file = temp.getFile ("song.wav");
    EXPECT_TRUE (TestAudio::writeSineWav (file, 330.0, seconds, rate));
    return file;
}

// The heard position with the device's latency, the handed-out one without
// it, and how much of the device's playing on since the latest block can be
// in the first (the time the test itself took, at most).
struct Reading
{
    double heard, handedOut, mayHavePlayed;
};

Reading readPositions (PlaybackHarness& h, juce::int64 renderedAt)
{
    const auto heard = h->getPositionSeconds();
    const auto readAt = juce::Time::getHighResolutionTicks();
    h->setOutputLatencySamples (0);
    const auto handedOut = h->getPositionSeconds();
    h->setOutputLatencySamples (latency);
    return { heard, handedOut, juce::Time::highResolutionTicksToSeconds (readAt - renderedAt) * rate + 1.0 };
}

Reading renderAndRead (PlaybackHarness& h, int blocks)
{
    h.render (blocks - 1);
    const auto beforeLatestBlock = juce::Time::getHighResolutionTicks();
    h.processOne();
    return readPositions (h, beforeLatestBlock);
}
} // namespace

TEST (HeardPositionLatency, PositionTrailsWhatIsHandedOutByTheDeviceLatencyAtTheSpeedPlayed)
{
    TempFolder temp;
    const auto file = writeSong (temp, 20.0);

    for (const float baseSpeed : { 60.0f, 100.0f, 125.0f })
    {
        SCOPED_TRACE ("speed " + juce::String (baseSpeed) + " %");
        PlaybackHarness h (rate, blockSize);
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 20.0)));
        h.setParameter ("baseSpeed", baseSpeed);
        h->setOutputLatencySamples (latency);

        const auto r = renderAndRead (h, 200); // past the stretcher's start
        const double songPerSample = baseSpeed / 100.0 / rate;
        EXPECT_LE (r.handedOut - r.heard, (latency + blockSize) * songPerSample + 2.0 * oneSample);
        EXPECT_GE (r.handedOut - r.heard, (latency + blockSize - r.mayHavePlayed) * songPerSample - 2.0 * oneSample);
    }
}

TEST (HeardPositionLatency, SeekAndStopShowTheirTargetAtOnceAndMoveOnceTheOldAudioIsPlayedOut)
{
    TempFolder temp;
    const auto file = writeSong (temp, 20.0);
    PlaybackHarness h (rate, blockSize);
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 20.0)));
    h->setOutputLatencySamples (latency);
    h.render (20);

    h->setPositionSeconds (5.0);
    EXPECT_DOUBLE_EQ (h->getPositionSeconds(), 5.0);

    // The transport's resampler reads a few samples ahead of what it hands out.
    const double resamplerSlack = 5.0 * oneSample;
    const auto r = renderAndRead (h, 30);
    EXPECT_LE (r.heard, 5.0 + (30 * blockSize - latency - blockSize + r.mayHavePlayed) / rate + resamplerSlack);
    EXPECT_GE (r.heard, 5.0 + (30 * blockSize - latency - blockSize) / rate - resamplerSlack);

    h->stop();
    EXPECT_DOUBLE_EQ (h->getPositionSeconds(), 0.0);
}

TEST (HeardPositionLatency, PauseLetsTheHeardPositionReachWherePlayResumes)
{
    TempFolder temp;
    const auto file = writeSong (temp, 20.0);
    PlaybackHarness h (rate, blockSize);
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 20.0)));
    h->setOutputLatencySamples (latency);
    h.render (39);
    const auto beforePause = juce::Time::getHighResolutionTicks();
    h.processOne();
    h->pause();
    const auto atPause = readPositions (h, beforePause);
    EXPECT_LT (atPause.heard, atPause.handedOut - (latency - atPause.mayHavePlayed) / rate);

    // Once the device has played out what it held, the position is where Play resumes.
    const auto later = renderAndRead (h, (latency + blockSize) / blockSize + 1);
    EXPECT_DOUBLE_EQ (later.heard, atPause.handedOut);
    EXPECT_DOUBLE_EQ (later.handedOut, atPause.handedOut);
}

TEST (HeardPositionLatency, LoopWrapIsHeardOnlyOnceTheDeviceHasPlayedOutTheLoopEnd)
{
    TempFolder temp;
    const auto file = writeSong (temp, 20.0);
    PlaybackHarness h (rate, blockSize);
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 20.0)));
    h->setOutputLatencySamples (latency);
    h->loopStartSeconds = 1.0;
    h->loopEndSeconds = 1.5;
    h->loopEnabled = true;
    h->setPositionSeconds (1.0);

    // Up to the block that reaches the loop's end: the processor wraps after it,
    // while the end of the loop is still to be heard.
    const int blocksToEnd = (int) std::ceil (0.5 * rate / blockSize);
    const auto atWrap = renderAndRead (h, blocksToEnd);
    EXPECT_DOUBLE_EQ (atWrap.handedOut, 1.0);
    EXPECT_GT (atWrap.heard, 1.4);

    // Once the device has played out the loop's end, the loop's start is heard.
    const auto after = renderAndRead (h, (latency + blockSize) / blockSize + 2);
    EXPECT_LT (after.heard, 1.1);
    EXPECT_GE (after.heard, 1.0);
}
