/*
 * Converts one decoded frame into a float buffer at a given offset. The frame may hold unsigned
 * 8-bit, 16-bit, 32-bit, float or double samples, planar or interleaved. copyFrameToFloat picks
 * the element type from the format's packed form and hands each channel to copyChannel, which
 * reads either that channel's own plane or every frameChannels-th interleaved sample and scales it
 * through toFloat. The count it returns is clipped to the room left, so a caller can append frames
 * one after another.
 */
#include "platform/FFmpegFrameConversion.h"

extern "C"
{
#include <libavutil/samplefmt.h>
}

#include <cstring>

namespace cantrel::platform
{

namespace
{
    // Unsigned 8-bit is centred on 128, so 0 gives -1.0 and 255 gives about 0.992; the last branch
    // is 32-bit, scaled through double to keep its precision.
    template <typename Sample>
    float toFloat (Sample s) noexcept
    {
        if constexpr (std::is_same_v<Sample, float>)
            return s;
        else if constexpr (std::is_same_v<Sample, double>)
            return (float) s;
        else if constexpr (std::is_same_v<Sample, uint8_t>)
            return ((float) s - 128.0f) * (1.0f / 128.0f);
        else if constexpr (std::is_same_v<Sample, int16_t>)
            return (float) s * (1.0f / 32768.0f);
        else
            return (float) ((double) s * (1.0 / 2147483648.0));
    }

    template <typename Sample>
    void copyChannel (const AVFrame& frame, bool planar, int frameChannels, int channel, float* out, int numSamples)
    {
        if (planar)
        {
            const auto* in = reinterpret_cast<const Sample*> (frame.extended_data[channel]);
            for (int i = 0; i < numSamples; ++i)
                out[i] = toFloat (in[i]);
        }
        else
        {
            // Interleaved channels share plane 0; in stereo, channel 1's sample i sits at index
            // 2i+1.
            const auto* in = reinterpret_cast<const Sample*> (frame.extended_data[0]) + channel;
            for (int i = 0; i < numSamples; ++i)
                out[i] = toFloat (in[i * frameChannels]);
        }
    }
}

int copyFrameToFloat (const AVFrame& frame, juce::AudioBuffer<float>& dest, int destStartSample)
{
    // When destStartSample is already at the buffer's end, nothing is written and 0 is returned.
    const auto numSamples = juce::jmin (frame.nb_samples, dest.getNumSamples() - destStartSample);
    if (numSamples <= 0)
        return 0;

    const auto format = static_cast<AVSampleFormat> (frame.format);
    const auto planar = av_sample_fmt_is_planar (format) != 0;
    const auto frameChannels = frame.ch_layout.nb_channels;

    for (int channel = 0; channel < dest.getNumChannels(); ++channel)
    {
        auto* out = dest.getWritePointer (channel, destStartSample);

        // Destination channels the frame lacks read as silence.
        if (channel >= frameChannels || frame.extended_data == nullptr)
        {
            std::memset (out, 0, sizeof (float) * (size_t) numSamples);
            continue;
        }

        // Planar variants map to their packed type here, so one case serves both layouts.
        switch (av_get_packed_sample_fmt (format))
        {
            case AV_SAMPLE_FMT_U8:  copyChannel<uint8_t> (frame, planar, frameChannels, channel, out, numSamples); break;
            case AV_SAMPLE_FMT_S16: copyChannel<int16_t> (frame, planar, frameChannels, channel, out, numSamples); break;
            case AV_SAMPLE_FMT_S32: copyChannel<int32_t> (frame, planar, frameChannels, channel, out, numSamples); break;
            case AV_SAMPLE_FMT_FLT: copyChannel<float>   (frame, planar, frameChannels, channel, out, numSamples); break;
            case AV_SAMPLE_FMT_DBL: copyChannel<double>  (frame, planar, frameChannels, channel, out, numSamples); break;
            default: std::memset (out, 0, sizeof (float) * (size_t) numSamples); break;
        }
    }

    // Silenced channels still count, so the caller's write position moves by the whole copied
    // length.
    return numSamples;
}

} // namespace cantrel::platform
