// Positions answered while the output device holds audio back: the song
// position being heard, not the one the processor hands out, so that the S
// and E keys and the time shown match the sound.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using TestAudio::TempFolder;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int latency = 2048; // what a device holds, in output samples
constexpr double oneSample = 1.0 / rate;

juce::File writeSong (const TempFolder& temp, double seconds)
{
    auto file = temp.getFile ("song.wav");
    EXPECT_TRUE (TestAudio::writeSineWav (file, 330.0, seconds, rate));
    return file;
}

// Position with and without the device's latency taken off, read at the same moment.
struct Positions
{
    double heard, handedOut;
};

Positions readPositions (PlaybackHarness& h)
{
    const auto heard = h->getPositionSeconds();
    h->setOutputLatencySamples (0);
    const auto handedOut = h->getPositionSeconds();
    h->setOutputLatencySamples (latency);
    return { heard, handedOut };
}
} // namespace

TEST (HeardPositionLatency, HeardPositionTrailsTheOutputByTheDeviceLatencyAtTheSpeedPlayed)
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
        h.render (200); // past the stretcher's start

        const auto p = readPositions (h);
        const double songPerOutputSample = baseSpeed / 100.0 / rate;
        EXPECT_NEAR (p.handedOut - p.heard, latency * songPerOutputSample, 2.0 * oneSample);
    }
}

TEST (HeardPositionLatency, SeekShowsItsTargetAtOnceThenMovesOnceTheDeviceHasPlayedOutTheOldAudio)
{
    TempFolder temp;
    const auto file = writeSong (temp, 20.0);
    PlaybackHarness h (rate, blockSize);
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 20.0)));
    h->setOutputLatencySamples (latency);
    h.render (20);

    h->setPositionSeconds (5.0);
    EXPECT_DOUBLE_EQ (h->getPositionSeconds(), 5.0);

    h.render (latency / blockSize); // the device still plays what it held before the seek
    EXPECT_DOUBLE_EQ (h->getPositionSeconds(), 5.0);

    h.render (10);
    EXPECT_NEAR (h->getPositionSeconds(), 5.0 + 10 * blockSize / rate, oneSample);

    h->stop();
    EXPECT_DOUBLE_EQ (h->getPositionSeconds(), 0.0);
}

TEST (HeardPositionLatency, PauseLetsTheHeardPositionCatchUpWithWherePlayResumes)
{
    TempFolder temp;
    const auto file = writeSong (temp, 20.0);
    PlaybackHarness h (rate, blockSize);
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file, 20.0)));
    h->setOutputLatencySamples (latency);
    h.render (40);

    h->pause();
    const auto resumesAt = readPositions (h).handedOut;
    EXPECT_NEAR (h->getPositionSeconds(), resumesAt - latency / rate, oneSample);

    h.render (latency / blockSize);
    EXPECT_NEAR (h->getPositionSeconds(), resumesAt, oneSample);

    // Play starts from what was last heard.
    h->play();
    h.render (latency / blockSize);
    EXPECT_NEAR (h->getPositionSeconds(), resumesAt, oneSample);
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

    // Up to the block that reaches the loop's end: the processor wraps after it.
    const int blocksToEnd = (int) std::ceil (0.5 * rate / blockSize);
    h.render (blocksToEnd);
    EXPECT_DOUBLE_EQ (readPositions (h).handedOut, 1.0);
    const auto heardAtWrap = h->getPositionSeconds();
    EXPECT_NEAR (heardAtWrap, blocksToEnd * blockSize / rate + 1.0 - latency / rate, oneSample);

    // The loop's end is still being heard, then its start.
    h.render (latency / blockSize - 1);
    EXPECT_GT (h->getPositionSeconds(), 1.45);
    h.render (2);
    EXPECT_NEAR (h->getPositionSeconds(), 1.0 + blockSize / rate, oneSample);
}
