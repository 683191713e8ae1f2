#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cantrel::platform
{

// Where each compressed packet's decoded samples land in the file's own sample
// timeline, once encoder delay and padding are cut away. Reads and seeks work
// on this table alone, so every decoded range is placed by the same arithmetic
// whether it was reached by playing through or by jumping.
class CompressedPacketTimeline
{
public:
    struct Packet
    {
        int64_t bytePosition = -1;
        int64_t timestamp = 0;
        int64_t firstOutputSample = 0; // where the kept samples start in the timeline
        int samplesToDrop = 0;         // decoded samples dropped at the packet's start
        int samplesKept = 0;           // decoded samples kept after those
    };

    // Appends a packet that decodes to durationSamples samples. leadingSkip is
    // delay the container records at this packet (it may run on into later
    // packets); trailingSkip is padding to drop from this packet's end.
    void addPacket (int64_t bytePosition, int64_t timestamp, int durationSamples,
                    int64_t leadingSkip, int64_t trailingSkip);

    // Delay recorded outside the packets (a tag): skipped from the start.
    void skipLeadingSamples (int64_t numSamples);

    // Cuts the timeline down to a recorded length; a longer one changes nothing.
    void limitLength (int64_t numSamples);

    // Lets the last packet keep up to extraSamples more of what it decodes
    // (never beyond decodedLength samples in all); returns how many it gained.
    int64_t extendEnd (int64_t extraSamples, int decodedLength);

    int64_t getDroppedSamples() const noexcept;

    int64_t getLength() const noexcept { return length; }
    int getNumPackets() const noexcept { return (int) packets.size(); }
    const Packet& getPacket (int index) const { return packets[(std::size_t) index]; }
    int getLargestPacketDuration() const noexcept { return largestDuration; }
    bool hasRecordedSkips() const noexcept { return sawRecordedSkip; }

    // The packet whose kept samples hold sampleIndex, or -1 outside the timeline.
    int findPacketHolding (int64_t sampleIndex) const;

    // The packet that starts at bytePosition, or -1.
    int findPacketAtByte (int64_t bytePosition) const;

private:
    void rebuildOutputPositions();

    std::vector<Packet> packets;
    int64_t pendingLeadingSkip = 0;
    int64_t length = 0;
    int largestDuration = 0;
    bool sawRecordedSkip = false;
    bool bytePositionsAscending = true;
};

} // namespace cantrel::platform
