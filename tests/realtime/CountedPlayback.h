#pragma once

#include "realtime/AllocationCounter.h"
#include "support/PlaybackHarness.h"

// Renders blocks as the device would (read-ahead ready before each block) and
// returns how many heap allocations were made inside processBlock meanwhile.
inline long renderCountingAllocations (PlaybackHarness& h, int numBlocks)
{
    juce::AudioBuffer<float> block (2, h.blockSize);
    juce::MidiBuffer midi;
    AllocationCounter::take();

    for (int b = 0; b < numBlocks; ++b)
    {
        {
            const juce::ScopedLock sl (h->audioLock);
            h->transport.waitForReadAhead (3 * h.blockSize, 2000);
        }
        block.clear();
        AllocationCounter::countOnThisThread (true);
        h->processBlock (block, midi);
        AllocationCounter::countOnThisThread (false);
    }

    return AllocationCounter::take();
}
