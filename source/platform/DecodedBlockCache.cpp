/*
 * A small least-recently-used cache of decoded packet buffers: each hit or store stamps its entry
 * with a rising counter, and store reuses the entry with the lowest stamp.
 */
#include "platform/DecodedBlockCache.h"

namespace cantrel::platform
{

// At least one entry, so store always has a front entry to return.
DecodedBlockCache::DecodedBlockCache (int channels, int capacityInBlocks)
    : entries ((size_t) juce::jmax (1, capacityInBlocks)), numChannels (channels)
{
}

const juce::AudioBuffer<float>* DecodedBlockCache::find (int packetIndex)
{
    for (auto& entry : entries)
    {
        if (entry.packetIndex == packetIndex)
        {
            entry.lastUse = ++useCounter;
            return &entry.samples;
        }
    }

    return nullptr;
}

juce::AudioBuffer<float>& DecodedBlockCache::store (int packetIndex, int numSamples)
{
    auto* oldest = &entries.front();

    for (auto& entry : entries)
    {
        // A packet already cached reuses its own entry, so one index never occupies two.
        if (entry.packetIndex == packetIndex)
        {
            oldest = &entry;
            break;
        }

        if (entry.lastUse < oldest->lastUse)
            oldest = &entry;
    }

    oldest->packetIndex = packetIndex;
    oldest->lastUse = ++useCounter;
    oldest->samples.setSize (numChannels, numSamples, false, false, true);
    return oldest->samples;
}

} // namespace cantrel::platform
