#include "platform/FFmpegDecodeSession.h"

#include "platform/FFmpegFrameConversion.h"
#include "platform/MpegAudioFrameHeader.h"
#include "platform/ThreadStopping.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace cantrel::platform
{

namespace
{
    // Decoders carry state from packet to packet (every frame overlaps the
    // previous one's transform; an MP3 frame may also take its data from up
    // to 511 bytes of earlier frames), so after a jump the first packets
    // decoded only settle that state. A jump goes back at least this many
    // packets, and for MP3 also over at least leadInBytesFor bytes, which at
    // the lowest bit rates (frames of 24 bytes) is many short frames.
    int leadInFor (AVCodecID codecId)
    {
        switch (codecId)
        {
            case AV_CODEC_ID_ALAC: return 0;
            case AV_CODEC_ID_AAC:  return 8;  // room for the spectral-replication state too
            default:               return 10; // MPEG audio layers 1 to 3
        }
    }

    bool isMpegAudio (AVCodecID codecId)
    {
        return codecId == AV_CODEC_ID_MP3 || codecId == AV_CODEC_ID_MP2 || codecId == AV_CODEC_ID_MP1;
    }

    int64_t leadInBytesFor (AVCodecID codecId)
    {
        return isMpegAudio (codecId) ? 3 * 512 : 0;
    }

    // Decoders whose output depends on everything decoded before (AAC draws
    // substituted noise from one running generator) cannot give the samples of
    // an unbroken decode after a jump. For them the file is decoded in fixed
    // segments, each by a fresh decoder from a few packets before it, on every
    // road alike; 0 means one unbroken decode.
    int segmentLengthFor (AVCodecID codecId)
    {
        return codecId == AV_CODEC_ID_AAC ? 64 : 0;
    }

    bool isAcceptedCodec (CompressedContainer container, AVCodecID codecId)
    {
        if (container == CompressedContainer::mp3)
            return isMpegAudio (codecId);

        return codecId == AV_CODEC_ID_AAC || codecId == AV_CODEC_ID_ALAC;
    }

    // Limits that no real recording reaches; beyond them the file is refused
    // rather than trusted with large allocations.
    constexpr int maxChannels = 64;
    constexpr int maxPacketDuration = 1 << 16;
    constexpr double maxSampleRate = 768000.0;
    constexpr int cachedBlocks = 48;
    constexpr int64_t cacheBudgetInSamples = 1 << 21;

    // A packet that the file's end cut through: the demuxer marks a short
    // read, except for MPEG audio, whose parser hands over what is left of a
    // frame, up to the file's end; its header states the whole frame's length.
    bool isCutShort (const AVPacket& p, AVCodecID codecId, int64_t fileSize)
    {
        if ((p.flags & AV_PKT_FLAG_CORRUPT) != 0 || p.size <= 0)
            return true;

        return isMpegAudio (codecId) && fileSize > 0 && p.pos >= 0 && p.pos + p.size >= fileSize
            && p.size < mpegAudioFrameBytes (p.data, p.size);
    }

    struct RawPacket
    {
        int64_t bytePosition;
        int64_t timestamp;
        int64_t duration; // in stream time base; 0 when unknown
        int64_t leadingSkip;
        int64_t trailingSkip;
        bool discard;
    };
}

FFmpegDecodeSession::FFmpegDecodeSession (juce::InputStream& stream) : io (stream) {}

double FFmpegDecodeSession::readUnclippedDuration (juce::InputStream& stream)
{
    // The packets' own durations, with the edit list left unapplied.
    FFmpegStreamIO probeIO (stream);
    auto* probe = avformat_alloc_context();
    if (probe == nullptr || probeIO.getContext() == nullptr)
    {
        avformat_free_context (probe);
        return 0.0;
    }

    probe->pb = probeIO.getContext();
    probe->flags |= AVFMT_FLAG_CUSTOM_IO;
    probe->format_whitelist = av_strdup ("mov,mp4,m4a,3gp,3g2,mj2");
    AVDictionary* options = nullptr;
    av_dict_set (&options, "ignore_editlist", "1", 0);

    double seconds = 0.0;
    if (avformat_open_input (&probe, "", nullptr, &options) >= 0)
    {
        for (unsigned int i = 0; i < probe->nb_streams; ++i)
        {
            const auto* s = probe->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && s->duration > 0 && s->duration != AV_NOPTS_VALUE)
            {
                seconds = (double) s->duration * av_q2d (s->time_base);
                break;
            }
        }

        avformat_close_input (&probe);
    }

    av_dict_free (&options);
    return seconds;
}

void FFmpegDecodeSession::restoreRoundedEnd (double unclippedSeconds)
{
    // An edit list states its length in the movie's time scale, often whole
    // milliseconds, which can cut the last few samples the packets still hold.
    // Less than a millisecond apart, the packets' own length is the true one.
    if (unclippedSeconds <= 0.0 || ! timeline.hasRecordedSkips())
        return;

    const auto unclipped = (int64_t) std::llround (unclippedSeconds * sampleRate) - timeline.getDroppedSamples();
    const auto missing = unclipped - timeline.getLength();

    if (missing > 0 && missing <= (int64_t) std::ceil (sampleRate / 1000.0))
        if (timeline.extendEnd (missing, firstFrameLength) > 0)
            scratch.setSize (numChannels, timeline.getLargestPacketDuration());
}

FFmpegDecodeSession::~FFmpegDecodeSession()
{
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    avformat_close_input (&format);
}

std::unique_ptr<FFmpegDecodeSession> FFmpegDecodeSession::open (juce::InputStream& stream, CompressedContainer container)
{
    std::unique_ptr<FFmpegDecodeSession> session (new FFmpegDecodeSession (stream));

    const auto unclippedDuration = container == CompressedContainer::mpeg4Audio ? readUnclippedDuration (stream) : 0.0;

    if (session->io.getContext() == nullptr
        || ! stream.setPosition (0)
        || ! session->openContainer (container)
        || ! session->openDecoder()
        || ! session->scanPackets())
        return nullptr;

    session->restoreRoundedEnd (unclippedDuration);

    return session;
}

bool FFmpegDecodeSession::openContainer (CompressedContainer container)
{
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    format = avformat_alloc_context();

    if (packet == nullptr || frame == nullptr || format == nullptr)
        return false;

    format->pb = io.getContext();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the demuxer the file's name promises may claim it.
    format->format_whitelist = av_strdup (container == CompressedContainer::mp3 ? "mp3" : "mov,mp4,m4a,3gp,3g2,mj2");

    if (avformat_open_input (&format, "", nullptr, nullptr) < 0)
        return false; // the library has freed the context

    for (unsigned int i = 0; i < format->nb_streams; ++i)
    {
        auto* stream = format->streams[i];
        const auto isAudio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;

        if (streamIndex < 0 && isAudio && isAcceptedCodec (container, stream->codecpar->codec_id))
            streamIndex = (int) i;
        else
            stream->discard = AVDISCARD_ALL; // cover art and other tracks
    }

    byteSeekable = (format->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0;
    return streamIndex >= 0;
}

bool FFmpegDecodeSession::openDecoder()
{
    const auto* parameters = format->streams[streamIndex]->codecpar;
    const auto* decoder = avcodec_find_decoder (parameters->codec_id);

    if (decoder == nullptr || (codec = avcodec_alloc_context3 (decoder)) == nullptr)
        return false;

    if (avcodec_parameters_to_context (codec, parameters) < 0)
        return false;

    // Delay and padding are cut by the timeline, identically after every jump,
    // so the decoder must hand over every sample it makes.
    codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    codec->thread_count = 1;
    return avcodec_open2 (codec, decoder, nullptr) >= 0;
}

bool FFmpegDecodeSession::scanPackets()
{
    auto* stream = format->streams[streamIndex];
    std::vector<RawPacket> raw;
    const auto fileSize = avio_size (format->pb);
    // One pass over the packets (no decoding beyond the first frame) gives the
    // exact length and where every packet lies; the first frame gives the
    // sample rate and channel count the decoder really produces. On a long
    // song that pass takes a while, so a thread that is being stopped (a
    // tuning analysis whose editor closes) gives the opening up.
    for (;;)
    {
        if (ThreadStopping::currentWorkShouldStop())
            return false;

        const auto result = av_read_frame (format, packet);

        if (result == AVERROR_EOF)
            break;

        if (result < 0)
            return false;

        if (packet->stream_index != streamIndex)
        {
            av_packet_unref (packet);
            continue;
        }

        // A file cut short (a download that stopped) holds the packets before
        // the cut: it ends at the last whole one, as if it had been made so.
        // Short reads happen only at the file's end, so this is never a packet
        // damaged in the middle.
        if (isCutShort (*packet, codec->codec_id, fileSize))
        {
            av_packet_unref (packet);
            break;
        }

        RawPacket entry { packet->pos,
                          packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts,
                          juce::jmax<int64_t> (0, packet->duration), 0, 0,
                          (packet->flags & AV_PKT_FLAG_DISCARD) != 0 };

        size_t sideSize = 0;
        if (const auto* skip = av_packet_get_side_data (packet, AV_PKT_DATA_SKIP_SAMPLES, &sideSize); skip != nullptr && sideSize >= 8)
        {
            entry.leadingSkip = AV_RL32 (skip);
            entry.trailingSkip = AV_RL32 (skip + 4);
        }

        if (firstFrameLength == 0)
        {
            av_packet_free_side_data (packet);
            packet->flags &= ~AV_PKT_FLAG_DISCARD;

            if (avcodec_send_packet (codec, packet) >= 0)
            {
                while (avcodec_receive_frame (codec, frame) >= 0)
                {
                    if (firstFrameLength == 0 && frame->nb_samples > 0)
                    {
                        firstFrameLength = frame->nb_samples;
                        sampleRate = frame->sample_rate;
                        numChannels = frame->ch_layout.nb_channels;
                    }
                    av_frame_unref (frame);
                }
            }
        }

        av_packet_unref (packet);
        raw.push_back (entry);
    }

    if (firstFrameLength == 0 || sampleRate <= 0.0 || sampleRate > maxSampleRate
        || numChannels <= 0 || numChannels > maxChannels)
        return false;

    const AVRational sampleTime { 1, (int) sampleRate };

    for (const auto& entry : raw)
    {
        const auto samples = entry.duration > 0 ? av_rescale_q (entry.duration, stream->time_base, sampleTime)
                                                : (int64_t) firstFrameLength;
        if (samples > maxPacketDuration)
            return false;

        timeline.addPacket (entry.bytePosition, entry.timestamp, (int) samples,
                            entry.discard ? samples : entry.leadingSkip, entry.trailingSkip);
    }

    applyTaggedGaplessInfo();

    if (timeline.getLength() <= 0)
        return false;

    scratch.setSize (numChannels, timeline.getLargestPacketDuration());
    // Up to cachedBlocks packets, but never more than a few megabytes however
    // many channels or however long the packets a file claims.
    const auto blockSize = (int64_t) numChannels * juce::jmax (1, timeline.getLargestPacketDuration());
    cache = std::make_unique<DecodedBlockCache> (numChannels, (int) juce::jlimit<int64_t> (2, cachedBlocks, cacheBudgetInSamples / blockSize));
    leadInPackets = leadInFor (codec->codec_id);
    leadInBytes = leadInBytesFor (codec->codec_id);
    segmentLength = segmentLengthFor (codec->codec_id);
    avcodec_flush_buffers (codec);
    nextPacket = -1; // the demuxer stands at the end
    return true;
}

void FFmpegDecodeSession::applyTaggedGaplessInfo()
{
    if (timeline.hasRecordedSkips())
        return;

    // Some encoders record delay, padding and the original length only in a
    // text tag: " 00000000 DDDDDDDD PPPPPPPP LLLLLLLLLLLLLLLL ...", in hex.
    const auto* tag = av_dict_get (format->metadata, "iTunSMPB", nullptr, 0);
    if (tag == nullptr)
        tag = av_dict_get (format->streams[streamIndex]->metadata, "iTunSMPB", nullptr, 0);
    if (tag == nullptr || tag->value == nullptr)
        return;

    const auto fields = juce::StringArray::fromTokens (juce::String (tag->value), " ", "");
    juce::StringArray words;
    for (const auto& field : fields)
        if (field.isNotEmpty())
            words.add (field);

    if (words.size() < 4 || ! words[1].containsOnly ("0123456789abcdefABCDEF")
        || ! words[3].containsOnly ("0123456789abcdefABCDEF"))
        return;

    const auto delay = words[1].getHexValue64();
    const auto originalLength = words[3].getHexValue64();

    if (delay < 0 || delay >= timeline.getLength())
        return;

    timeline.skipLeadingSamples (delay);

    if (originalLength > 0)
        timeline.limitLength (originalLength);
}

void FFmpegDecodeSession::read (float* const* dest, int numDestChannels, int64_t startSample, int numSamples)
{
    int written = 0;

    while (written < numSamples)
    {
        const auto index = timeline.findPacketHolding (startSample + written);
        auto count = numSamples - written;
        const juce::AudioBuffer<float>* block = nullptr;
        int offset = 0;

        if (index >= 0)
        {
            const auto& p = timeline.getPacket (index);
            offset = (int) (startSample + written - p.firstOutputSample);
            count = juce::jmin (count, p.samplesKept - offset);
            block = blockFor (index);
        }

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (dest[channel] == nullptr)
                continue;

            if (block != nullptr && channel < block->getNumChannels())
                std::memcpy (dest[channel] + written, block->getReadPointer (channel, offset), sizeof (float) * (size_t) count);
            else
                std::memset (dest[channel] + written, 0, sizeof (float) * (size_t) count);
        }

        written += count;
    }
}

const juce::AudioBuffer<float>* FFmpegDecodeSession::blockFor (int packetIndex)
{
    if (const auto* cached = cache->find (packetIndex))
        return cached;

    if (! positionBefore (packetIndex))
        return nullptr;

    // A jump decodes up to a whole segment; a thread that is being stopped
    // reads the rest as silence instead. What was decoded stays exact.
    while (nextPacket >= 0 && nextPacket <= packetIndex)
        if (ThreadStopping::currentWorkShouldStop() || decodeNextPacket() < 0)
            break;

    return cache->find (packetIndex);
}

bool FFmpegDecodeSession::positionBefore (int packetIndex)
{
    const auto segment = segmentLength > 0 ? packetIndex / segmentLength : 0;
    const auto segmentStart = segment * segmentLength;

    // Decoding on is cheaper than jumping when the packet is only a little
    // ahead (or, in segments, anywhere ahead in the segment being decoded).
    if (nextPacket >= 0 && nextPacket <= packetIndex && firstExactPacket <= packetIndex
        && packetIndex <= lastExactPacket)
    {
        if (segmentLength > 0 || packetIndex - nextPacket <= leadInPackets + 2)
            return true;
    }

    auto start = segmentLength > 0 ? juce::jmax (0, segmentStart - leadInPackets)
                                   : juce::jmax (0, packetIndex - leadInPackets);

    if (segmentLength == 0 && leadInBytes > 0)
    {
        const auto targetByte = timeline.getPacket (packetIndex).bytePosition;
        while (start > 0 && targetByte - timeline.getPacket (start).bytePosition < leadInBytes)
            --start;
    }

    if (! seekDemuxerTo (start) || ! restartDecoder())
    {
        nextPacket = -1;
        return false;
    }

    plannedStart = nextPacket = start;
    firstExactPacket = segmentLength > 0 ? segmentStart : (start == 0 ? 0 : packetIndex);
    lastExactPacket = segmentLength > 0 ? segmentStart + segmentLength - 1 : std::numeric_limits<int>::max();
    return true;
}

bool FFmpegDecodeSession::restartDecoder()
{
    if (segmentLength == 0)
    {
        avcodec_flush_buffers (codec);
        return true;
    }

    // A flush keeps some history (the noise generator of substituted bands),
    // so every segment starts from a newly opened decoder.
    avcodec_free_context (&codec);
    return openDecoder();
}

bool FFmpegDecodeSession::seekDemuxerTo (int packetIndex)
{
    const auto& target = timeline.getPacket (packetIndex);

    if (byteSeekable && target.bytePosition >= 0)
        return av_seek_frame (format, -1, target.bytePosition, AVSEEK_FLAG_BYTE) >= 0;

    return av_seek_frame (format, streamIndex, target.timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
}

int FFmpegDecodeSession::decodeNextPacket()
{
    int index = -1;

    for (;;)
    {
        if (av_read_frame (format, packet) < 0)
        {
            nextPacket = -1;
            return -1;
        }

        if (packet->stream_index != streamIndex)
        {
            av_packet_unref (packet);
            continue;
        }

        index = identifyPacket (*packet);

        if (index < 0)
        {
            av_packet_unref (packet);
            nextPacket = -1;
            return -1;
        }

        if (index >= plannedStart)
            break;

        // A jump that landed early passes over packets before the planned
        // start, so that the decoder always starts at the same packet.
        av_packet_unref (packet);
    }

    // Landing later than planned shortens the lead-in: what follows is exact
    // only once the decoder has settled again.
    if (index != nextPacket)
        firstExactPacket = juce::jmax (firstExactPacket, index + leadInPackets);

    const auto& p = timeline.getPacket (index);
    const auto decoded = decodeIntoScratch (*packet);
    av_packet_unref (packet);

    if (index >= firstExactPacket && index <= lastExactPacket && p.samplesKept > 0)
    {
        auto& block = cache->store (index, p.samplesKept);
        const auto available = juce::jlimit (0, p.samplesKept, decoded - p.samplesToDrop);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (available > 0)
                block.copyFrom (channel, 0, scratch, channel, p.samplesToDrop, available);
            if (available < p.samplesKept)
                block.clear (channel, available, p.samplesKept - available);
        }
    }

    nextPacket = index + 1;
    return index;
}

int FFmpegDecodeSession::identifyPacket (const AVPacket& p) const
{
    if (nextPacket >= 0 && nextPacket < timeline.getNumPackets()
        && timeline.getPacket (nextPacket).bytePosition == p.pos)
        return nextPacket;

    return timeline.findPacketAtByte (p.pos);
}

int FFmpegDecodeSession::decodeIntoScratch (AVPacket& p)
{
    // Skip and discard marks were read into the timeline already; left on the
    // packet they would make the decoder drop samples only on some roads.
    av_packet_free_side_data (&p);
    p.flags &= ~AV_PKT_FLAG_DISCARD;

    int written = 0;

    if (avcodec_send_packet (codec, &p) < 0)
        return 0; // a damaged packet reads as silence

    while (avcodec_receive_frame (codec, frame) >= 0)
    {
        if (frame->sample_rate == (int) sampleRate)
            written += copyFrameToFloat (*frame, scratch, written);

        av_frame_unref (frame);
    }

    return written;
}

} // namespace cantrel::platform
