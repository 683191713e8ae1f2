#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace cantrel::platform
{

// Keeps the most recently decoded packets, so that reads which go back a
// little (a loop restarting, a read-ahead buffer refilling around the play
// position) are served without seeking and decoding again.
class DecodedBlockCache
{
public:
    DecodedBlockCache (int numChannels, int capacityInBlocks);

    // The cached samples of a packet, or null.
    const juce::AudioBuffer<float>* find (int packetIndex);

    // A buffer to fill with a packet's samples; it replaces the least recently
    // used entry and is found under packetIndex from now on.
    juce::AudioBuffer<float>& store (int packetIndex, int numSamples);

private:
    struct Entry
    {
        int packetIndex = -1;
        uint64_t lastUse = 0;
        juce::AudioBuffer<float> samples;
    };

    std::vector<Entry> entries;
    uint64_t useCounter = 0;
    int numChannels;
};

} // namespace cantrel::platform
