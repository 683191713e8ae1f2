#pragma once

#include <cstdint>

namespace cantrel::platform
{

// The length in bytes of the MPEG audio frame (layer 1, 2 or 3; MPEG-1, 2 or
// 2.5) whose four-byte header starts at data, as that header states it; 0
// when the bytes are no such header or state no length (free format). The
// demuxer hands over a frame cut short by the file's end as a packet of what
// is left, so a packet shorter than this has lost its end.
int mpegAudioFrameBytes (const uint8_t* data, int size);

} // namespace cantrel::platform
