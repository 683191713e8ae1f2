#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

extern "C"
{
#include <libavutil/frame.h>
}

namespace cantrel::platform
{

// Copies a decoded frame's samples into float channels. Channels the frame
// lacks are cleared; sample formats the decoders here never produce leave the
// range silent. Returns the number of samples written (the frame's length,
// clipped to the room left in dest).
int copyFrameToFloat (const AVFrame& frame, juce::AudioBuffer<float>& dest, int destStartSample);

} // namespace cantrel::platform
