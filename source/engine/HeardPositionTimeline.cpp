/*
 * Keeps a ring of up to capacity blocks, each holding its running output-sample clock at the
 * block's end and the song seconds it spanned. positionBefore walks from the newest block back to
 * the one that contains a given delay behind the latest end, then interpolates within it.
 * positionHeardAt turns the wall-clock time since the latest hand-out into that delay. restartAt
 * empties the ring, so both lookups return the restart position until the next block arrives.
 */
#include "HeardPositionTimeline.h"

void HeardPositionTimeline::restartAt (double seconds) noexcept
{
    // Only count is cleared; clock and latestTicks carry on, since positions are only compared
    // with the clock.
    count = 0;
    restartSeconds = seconds;
}

void HeardPositionTimeline::addBlock (int numSamples, double startSeconds, double endSeconds,
                                      juce::int64 handedOutTicks) noexcept
{
    if (numSamples <= 0)
        return;

    latestTicks = handedOutTicks;
    clock += numSamples;
    // Overwrites the oldest entry once the ring is full.
    newest = (newest + 1) % capacity;
    blocks[(size_t) newest] = { clock, numSamples, startSeconds, endSeconds };
    count = juce::jmin (count + 1, capacity);
}

double HeardPositionTimeline::positionBefore (juce::int64 delaySamples) const noexcept
{
    if (count == 0)
        return restartSeconds;

    // A negative delay counts as 0, so the target never lies past the newest block's end.
    const auto target = clock - juce::jmax ((juce::int64) 0, delaySamples);
    const Block* oldest = nullptr;

    for (int i = 0; i < count; ++i)
    {
        const auto& block = blocks[(size_t) ((newest - i + capacity) % capacity)];
        const auto blockStart = block.endClock - block.length;

        if (target >= block.endClock)
            return block.endSeconds;

        if (target >= blockStart)
        {
            // The position moves evenly through a block: its speed is set once per block.
            const double fraction = (double) (target - blockStart) / (double) block.length;
            return block.startSeconds + fraction * (block.endSeconds - block.startSeconds);
        }

        // Remembers the last block checked; when the target precedes every kept block, its start
        // is the answer.
        oldest = &block;
    }

    return oldest->startSeconds;
}

double HeardPositionTimeline::positionHeardAt (juce::int64 nowTicks, int latencySamples, double sampleRate) const noexcept
{
    if (count == 0)
        return restartSeconds;

    // A late block does not stop the device, which plays on from what it holds.
    const auto waiting = (juce::int64) latencySamples + blocks[(size_t) newest].length;
    const double seconds = juce::Time::highResolutionTicksToSeconds (nowTicks - latestTicks);
    // Example: latency 512 and a newest block of 256 give waiting = 768; 5 ms later at 48 kHz, 240
    // have played, so the lookup asks for 528 samples before the end.
    const auto played = (juce::int64) juce::jlimit (0.0, (double) waiting, seconds * juce::jmax (0.0, sampleRate));

    return positionBefore (waiting - played);
}
