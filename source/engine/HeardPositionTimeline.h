#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The song positions of the audio the processor has handed to the device,
// block by block, so that the position being heard now, which the device
// still holds some samples behind, can be looked up. Fixed in size, so the
// audio thread never allocates here; the processor's audio lock guards it.
class HeardPositionTimeline
{
public:
    // Forgets what was handed out: from now on the position is `seconds`. For
    // a seek, stop or load, where the old audio still in the device is not
    // what the musician asked to see.
    void restartAt (double seconds) noexcept;

    // One block of output whose song position ran from startSeconds to
    // endSeconds (equal while nothing plays), handed to the device at
    // handedOutTicks (the toolkit's high-resolution clock).
    void addBlock (int numSamples, double startSeconds, double endSeconds, juce::int64 handedOutTicks) noexcept;

    // Song position of the output sample delaySamples before the end of the
    // latest block; before the oldest block kept, that block's start.
    double positionBefore (juce::int64 delaySamples) const noexcept;

    // Song position heard at nowTicks, when a block's first sample is heard
    // latencySamples after it was handed out: the device plays on between
    // blocks, so the time since the latest one counts (up to all it holds).
    double positionHeardAt (juce::int64 nowTicks, int latencySamples, double sampleRate) const noexcept;

    // Blocks kept: enough for a second or more of output in blocks of 32.
    static constexpr int capacity = 2048;

private:
    struct Block
    {
        juce::int64 endClock = 0; // output samples handed out up to this block's end
        int length = 0;
        double startSeconds = 0.0, endSeconds = 0.0;
    };

    std::array<Block, capacity> blocks {};
    int count = 0;
    int newest = capacity - 1;
    juce::int64 clock = 0;
    juce::int64 latestTicks = 0;
    double restartSeconds = 0.0;
};
