/*
 * Adapts a juce::InputStream to a read-only AVIOContext. The constructor gives libav a 64 KB
 * buffer and two static callbacks, whose opaque pointer is this object, and the destructor frees
 * the buffer and the context together. Reads and seeks go straight to the borrowed stream, so the
 * caller must keep that stream alive.
 */
#include "platform/FFmpegStreamIO.h"

extern "C"
{
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace cantrel::platform
{

namespace
{
    constexpr int ioBufferSize = 64 * 1024;
}

FFmpegStreamIO::FFmpegStreamIO (juce::InputStream& source) : stream (source)
{
    if (auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferSize)))
    {
        context = avio_alloc_context (buffer, ioBufferSize, 0, this, &FFmpegStreamIO::readPacket, nullptr,
                                      &FFmpegStreamIO::seek);
        if (context == nullptr)
            av_free (buffer);
    }
}

FFmpegStreamIO::~FFmpegStreamIO()
{
    if (context != nullptr)
    {
        // The library may have swapped the buffer for one of its own.
        av_freep (&context->buffer);
        avio_context_free (&context);
    }
}

int FFmpegStreamIO::readPacket (void* opaque, uint8_t* buffer, int size)
{
    auto& self = *static_cast<FFmpegStreamIO*> (opaque);
    const auto bytesRead = self.stream.read (buffer, size);
    // A read of zero or fewer bytes is reported as end of file rather than as an empty packet.
    return bytesRead > 0 ? bytesRead : AVERROR_EOF;
}

int64_t FFmpegStreamIO::seek (void* opaque, int64_t offset, int whence)
{
    auto& self = *static_cast<FFmpegStreamIO*> (opaque);
    const auto total = self.stream.getTotalLength();

    // Forced seeks are handled like ordinary ones. A size query returns the stream's length, or
    // ENOSYS when the stream cannot report it.
    switch (whence & ~AVSEEK_FORCE)
    {
        case AVSEEK_SIZE: return total >= 0 ? total : AVERROR (ENOSYS);
        case SEEK_SET: break;
        case SEEK_CUR: offset += self.stream.getPosition(); break;
        case SEEK_END:
            if (total < 0)
                return AVERROR (ENOSYS);
            offset += total;
            break;
        default: return AVERROR (EINVAL);
    }

    if (offset < 0 || ! self.stream.setPosition (offset))
        return AVERROR (EIO);

    return self.stream.getPosition();
}

} // namespace cantrel::platform
