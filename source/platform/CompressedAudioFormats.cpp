/*
 * Sets up a format manager with the toolkit's basic formats and two decoder-backed compressed
 * formats, silencing the decoder library's log first.
 */
#include "platform/CompressedAudioFormats.h"

#include "platform/FFmpegAudioFormat.h"

extern "C"
{
#include <libavutil/log.h>
}

void registerCantrelPlayerAudioFormats (juce::AudioFormatManager& manager)
{
    using namespace cantrel::platform;

    // The decoders would otherwise print their complaints about damaged files.
    av_log_set_level (AV_LOG_QUIET);

    manager.registerBasicFormats();
    // Passing false leaves the manager's default format as the basic formats set it.
    manager.registerFormat (new FFmpegAudioFormat ("MP3 file", ".mp3", CompressedContainer::mp3), false);
    manager.registerFormat (new FFmpegAudioFormat ("M4A file", ".m4a", CompressedContainer::mpeg4Audio), false);
}
