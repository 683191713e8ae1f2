#include "platform/FlacDecodableLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <memory>

namespace
{
// Enough for the last two frames of any common file (a frame of 4608 stereo
// 16-bit samples is at most about 18 KB); more is read only when no whole
// frame lies in it.
constexpr juce::int64 firstProbeBytes = 1 << 15;

struct Probe
{
    explicit Probe (juce::InputStream& s) : stream (s) {}

    juce::InputStream& stream;
    juce::int64 lastFrameEnd = -1;
    bool frameFailedChecksum = false;
};

Probe& probeOf (void* data) { return *static_cast<Probe*> (data); }

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    const auto wanted = (int) std::min<size_t> (*bytes, 1 << 16);
    const auto got = wanted > 0 ? probeOf (data).stream.read (buffer, wanted) : 0;

    if (got <= 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    *bytes = (size_t) got;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 position, void* data)
{
    return probeOf (data).stream.setPosition ((juce::int64) position) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                       : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* position, void* data)
{
    *position = (FLAC__uint64) probeOf (data).stream.getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus tellLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    *length = (FLAC__uint64) probeOf (data).stream.getTotalLength();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool atEnd (const FLAC__StreamDecoder*, void* data) { return probeOf (data).stream.isExhausted(); }

FLAC__StreamDecoderWriteStatus frameDecoded (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const[], void* data)
{
    auto& probe = probeOf (data);

    // A frame whose checksum fails is still handed over (as silence): it is
    // not one the file holds whole.
    if (probe.frameFailedChecksum)
        probe.frameFailedChecksum = false;
    else if (frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        probe.lastFrameEnd = std::max (probe.lastFrameEnd,
                                       (juce::int64) (frame->header.number.sample_number + frame->header.blocksize));

    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void decodeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
        probeOf (data).frameFailedChecksum = true;
}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete (d); }
};

// Decodes every frame from the byte position to the file's end; the decoder
// finds the first frame by its sync code.
void decodeToEnd (FLAC__StreamDecoder& decoder, Probe& probe, juce::int64 from)
{
    if (! FLAC__stream_decoder_flush (&decoder) || ! probe.stream.setPosition (from))
        return;

    probe.frameFailedChecksum = false;

    while (FLAC__stream_decoder_process_single (&decoder))
    {
        const auto state = FLAC__stream_decoder_get_state (&decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
}
} // namespace

juce::int64 findFlacDecodableLength (const juce::File& file)
{
    juce::FileInputStream stream (file);
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());

    if (! stream.openedOk() || decoder == nullptr)
        return -1;

    Probe probe (stream);
    FLAC__stream_decoder_set_md5_checking (decoder.get(), false);

    if (FLAC__stream_decoder_init_stream (decoder.get(), readBytes, seekTo, tellPosition, tellLength, atEnd, frameDecoded,
                                          nullptr, decodeError, &probe)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;

    FLAC__uint64 audioStart = 0;
    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get())
        || ! FLAC__stream_decoder_get_decode_position (decoder.get(), &audioStart))
        return -1;

    const auto fileSize = stream.getTotalLength();

    // From the file's end backwards, a window twice as long each time, until
    // one holds a whole frame or the window reaches the first frame.
    for (auto window = firstProbeBytes;; window *= 2)
    {
        const auto from = std::max ((juce::int64) audioStart, fileSize - window);
        decodeToEnd (*decoder, probe, from);

        if (probe.lastFrameEnd >= 0 || from <= (juce::int64) audioStart)
            return probe.lastFrameEnd;
    }
}
