#pragma once

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavformat/avio.h>
}

#include <memory>

namespace cantrel::platform
{

// Lets the demuxer read a juce::InputStream, so compressed files open through
// the same stream that the format manager hands every other format.
class FFmpegStreamIO
{
public:
    // The stream must outlive this object; it is not owned.
    explicit FFmpegStreamIO (juce::InputStream& source);
    ~FFmpegStreamIO();

    // Null when the context could not be allocated.
    AVIOContext* getContext() const noexcept { return context; }

private:
    static int readPacket (void* opaque, uint8_t* buffer, int size);
    static int64_t seek (void* opaque, int64_t offset, int whence);

    juce::InputStream& stream;
    AVIOContext* context = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FFmpegStreamIO)
};

} // namespace cantrel::platform
