#include "platform/CompressedPacketTimeline.h"

#include <gtest/gtest.h>

namespace
{
using cantrel::platform::CompressedPacketTimeline;

// Five 576-sample packets whose 1105-sample delay spans two of them and whose
// last packet carries 263 samples of padding.
CompressedPacketTimeline shortFramesWithDelay()
{
    CompressedPacketTimeline t;
    t.addPacket (100, 0, 576, 1105, 0);
    for (int i = 1; i < 4; ++i)
        t.addPacket (100 + i * 200, i * 576, 576, 0, 0);
    t.addPacket (900, 4 * 576, 576, 0, 263);
    return t;
}

TEST (CompressedFormatsTimeline, DelayAndPaddingAreCutAcrossPackets)
{
    const auto t = shortFramesWithDelay();
    EXPECT_EQ (t.getLength(), 5 * 576 - 1105 - 263);
    EXPECT_EQ (t.getPacket (0).samplesKept, 0);
    EXPECT_EQ (t.getPacket (1).samplesToDrop, 1105 - 576);
    EXPECT_EQ (t.getPacket (1).samplesKept, 2 * 576 - 1105);
    EXPECT_EQ (t.getPacket (4).samplesKept, 576 - 263);

    // Every sample belongs to exactly one packet, the dropped ones to none.
    const struct { int64_t sample; int packet; } holders[] = {
        { -1, -1 }, { 0, 1 }, { 2 * 576 - 1105 - 1, 1 }, { 2 * 576 - 1105, 2 }, { t.getLength() - 1, 4 }, { t.getLength(), -1 },
    };
    for (const auto& h : holders)
        EXPECT_EQ (t.findPacketHolding (h.sample), h.packet) << "sample " << h.sample;

    EXPECT_EQ (t.findPacketAtByte (500), 2);
    EXPECT_EQ (t.findPacketAtByte (501), -1);
}

TEST (CompressedFormatsTimeline, TaggedDelayAndLengthAndRestoredEnd)
{
    CompressedPacketTimeline t;
    for (int i = 0; i < 4; ++i)
        t.addPacket (i * 300, i * 1024, 1024, 0, 0);
    EXPECT_FALSE (t.hasRecordedSkips());

    t.skipLeadingSamples (2112);
    t.limitLength (1000);
    EXPECT_EQ (t.getLength(), 1000);
    EXPECT_EQ (t.getPacket (2).samplesToDrop, 64);
    EXPECT_EQ (t.getPacket (2).firstOutputSample, 0);
    EXPECT_EQ (t.getPacket (3).samplesKept, 1000 - 960);

    // The last packet may win back samples it decodes, never more.
    EXPECT_EQ (t.extendEnd (9, 1024), 9);
    EXPECT_EQ (t.getLength(), 1009);
    EXPECT_EQ (t.extendEnd (5000, 1024), 1024 - 49);
    EXPECT_EQ (t.getLength(), 2 * 1024 - 2112 + 2 * 1024);

    t.limitLength (5000); // longer than the file: nothing changes
    EXPECT_EQ (t.getLength(), 4 * 1024 - 2112);
}

TEST (CompressedFormatsTimeline, ADiscardedLeadingPacketKeepsNothing)
{
    CompressedPacketTimeline t;
    t.addPacket (44, -1024, 1024, 1024, 0);
    t.addPacket (300, 0, 1024, 0, 0);
    t.addPacket (600, 1024, 393, 0, 0);
    EXPECT_TRUE (t.hasRecordedSkips());
    EXPECT_EQ (t.getLength(), 1024 + 393);
    EXPECT_EQ (t.findPacketHolding (0), 1);
    EXPECT_EQ (t.findPacketHolding (1024), 2);
}

} // namespace
