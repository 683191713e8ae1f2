#pragma once

#include "platform/CompressedPacketTimeline.h"
#include "platform/DecodedBlockCache.h"
#include "platform/FFmpegStreamIO.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace cantrel::platform
{

enum class CompressedContainer
{
    mp3,
    mpeg4Audio
};

// One open compressed file: its demuxer, decoder and packet timeline. Reading
// any range gives the samples that reading from the very start would give: a
// jump seeks a few packets early and decodes the lead-in only to settle the
// decoder (for AAC, whose decoder cannot be settled, every road decodes the
// same fixed segments), and the samples of recent packets are kept for
// re-reads. Not thread-safe: like any format reader, one thread at a time.
class FFmpegDecodeSession
{
public:
    // Null when the stream holds no decodable audio of that container. A
    // stream cut short opens as the whole packets it holds. The stream must
    // outlive the session.
    static std::unique_ptr<FFmpegDecodeSession> open (juce::InputStream& stream, CompressedContainer container);

    ~FFmpegDecodeSession();

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int64_t getLengthInSamples() const noexcept { return timeline.getLength(); }

    // Fills numSamples samples of each non-null channel from startSample on;
    // whatever cannot be decoded (or lies outside the file) reads as silence.
    void read (float* const* dest, int numDestChannels, int64_t startSample, int numSamples);

private:
    explicit FFmpegDecodeSession (juce::InputStream& stream);

    bool openContainer (CompressedContainer container);
    bool openDecoder();
    bool scanPackets();
    void applyTaggedGaplessInfo();
    static double readUnclippedDuration (juce::InputStream& stream);
    void restoreRoundedEnd (double unclippedSeconds);

    const juce::AudioBuffer<float>* blockFor (int packetIndex);
    bool positionBefore (int packetIndex);
    bool restartDecoder();
    bool seekDemuxerTo (int packetIndex);
    int decodeNextPacket();
    int identifyPacket (const AVPacket& packet) const;
    int decodeIntoScratch (AVPacket& packet);

    FFmpegStreamIO io;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    bool byteSeekable = false;

    CompressedPacketTimeline timeline;
    std::unique_ptr<DecodedBlockCache> cache;
    juce::AudioBuffer<float> scratch;

    double sampleRate = 0.0;
    int numChannels = 0;
    int leadInPackets = 0;
    int64_t leadInBytes = 0;
    int firstFrameLength = 0;

    int segmentLength = 0;
    int nextPacket = -1;   // the packet the demuxer delivers next; -1 when unknown
    int plannedStart = 0;  // the packet the decoder was (re)started at
    int firstExactPacket = 0;
    int lastExactPacket = 0;

    JUCE_DECLARE_NON_COPYABLE (FFmpegDecodeSession)
};

} // namespace cantrel::platform
