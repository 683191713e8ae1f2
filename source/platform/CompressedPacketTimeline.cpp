/*
 * Builds, one packet at a time, a table of where each compressed packet's kept samples fall in the
 * output, then trims or extends that table. Leading skip carries from packet to packet until it is
 * used up, while trailing skip trims only its own packet. After a trim, rebuildOutputPositions
 * recomputes every start and the length. Lookups binary-search those starts, or search byte
 * positions while they stay ascending.
 */
#include "platform/CompressedPacketTimeline.h"

#include <algorithm>

namespace cantrel::platform
{

void CompressedPacketTimeline::addPacket (int64_t bytePosition, int64_t timestamp, int durationSamples,
                                          int64_t leadingSkip, int64_t trailingSkip)
{
    durationSamples = std::max (0, durationSamples);
    // Delay accumulates across packets: a skip of 2500 over 1024-sample packets drops 1024, then
    // 1024, then 452.
    pendingLeadingSkip += std::max<int64_t> (0, leadingSkip);
    sawRecordedSkip = sawRecordedSkip || leadingSkip > 0 || trailingSkip > 0;

    Packet packet;
    packet.bytePosition = bytePosition;
    packet.timestamp = timestamp;
    packet.firstOutputSample = length;
    packet.samplesToDrop = (int) std::min<int64_t> (pendingLeadingSkip, durationSamples);
    pendingLeadingSkip -= packet.samplesToDrop;
    const auto remaining = durationSamples - packet.samplesToDrop;
    // Trailing skip comes off what the leading skip left, floored at zero: a 1024-sample packet
    // with 100 dropped and 2000 trailing keeps 0.
    packet.samplesKept = (int) std::max<int64_t> (0, remaining - std::max<int64_t> (0, trailingSkip));

    // A single repeated or out-of-order position turns every later byte lookup into a linear scan.
    if (! packets.empty() && bytePosition <= packets.back().bytePosition)
        bytePositionsAscending = false;

    packets.push_back (packet);
    length += packet.samplesKept;
    largestDuration = std::max (largestDuration, durationSamples);
}

void CompressedPacketTimeline::skipLeadingSamples (int64_t numSamples)
{
    for (auto& packet : packets)
    {
        if (numSamples <= 0)
            break;

        // Takes from kept samples in packet order, so a tag delay longer than one packet spills
        // into the next.
        const auto drop = (int) std::min<int64_t> (numSamples, packet.samplesKept);
        packet.samplesToDrop += drop;
        packet.samplesKept -= drop;
        numSamples -= drop;
    }

    rebuildOutputPositions();
}

void CompressedPacketTimeline::limitLength (int64_t numSamples)
{
    if (numSamples < 0 || numSamples >= length)
        return;

    int64_t kept = 0;

    for (auto& packet : packets)
    {
        // Once the limit is reached, numSamples - kept is 0, so every later packet keeps nothing.
        packet.samplesKept = (int) std::min<int64_t> (packet.samplesKept, numSamples - kept);
        kept += packet.samplesKept;
    }

    rebuildOutputPositions();
}

int64_t CompressedPacketTimeline::extendEnd (int64_t extraSamples, int decodedLength)
{
    auto last = std::find_if (packets.rbegin(), packets.rend(), [] (const Packet& p) { return p.samplesKept > 0; });
    // Extends only when the final packet itself keeps samples; a tail emptied by trailing skip
    // stays as it is.
    if (last == packets.rend() || last != packets.rbegin() || extraSamples <= 0)
        return 0;

    // The room is what the decode yields beyond dropped and kept samples: with decodedLength 1152,
    // drop 0 and kept 900, at most 252 are gained.
    const auto gained = (int) std::min<int64_t> (extraSamples, decodedLength - last->samplesToDrop - last->samplesKept);
    if (gained <= 0)
        return 0;

    last->samplesKept += gained;
    length += gained;
    largestDuration = std::max (largestDuration, last->samplesToDrop + last->samplesKept);
    return gained;
}

int64_t CompressedPacketTimeline::getDroppedSamples() const noexcept
{
    int64_t dropped = 0;
    for (const auto& packet : packets)
        dropped += packet.samplesToDrop;
    return dropped;
}

void CompressedPacketTimeline::rebuildOutputPositions()
{
    length = 0;

    for (auto& packet : packets)
    {
        packet.firstOutputSample = length;
        length += packet.samplesKept;
    }
}

int CompressedPacketTimeline::findPacketHolding (int64_t sampleIndex) const
{
    if (sampleIndex < 0 || sampleIndex >= length)
        return -1;

    // The last packet starting at or before the sample; packets that keep
    // nothing share their start with the next one, so this skips over them.
    auto after = std::upper_bound (packets.begin(), packets.end(), sampleIndex,
                                   [] (int64_t sample, const Packet& p) { return sample < p.firstOutputSample; });
    auto index = (int) std::distance (packets.begin(), after) - 1;

    while (index >= 0 && packets[(size_t) index].samplesKept == 0)
        --index;

    return index;
}

int CompressedPacketTimeline::findPacketAtByte (int64_t bytePosition) const
{
    if (bytePosition < 0)
        return -1;

    if (bytePositionsAscending)
    {
        auto at = std::lower_bound (packets.begin(), packets.end(), bytePosition,
                                    [] (const Packet& p, int64_t pos) { return p.bytePosition < pos; });
        // lower_bound finds the first packet not before the position, and the equality check gives
        // -1 when none starts exactly there.
        return at != packets.end() && at->bytePosition == bytePosition ? (int) std::distance (packets.begin(), at) : -1;
    }

    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].bytePosition == bytePosition)
            return (int) i;

    return -1;
}

} // namespace cantrel::platform
