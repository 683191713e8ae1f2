#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// Output samples from a block being handed to the device until its first
// sample is heard. The toolkit defines its latency figure so; its ALSA
// device reports the ring buffer less one period, as JACK estimates it, but
// its thread makes each block while the one before still waits for room in
// that buffer, a whole period before the block is written behind the rest.
// So for that type the period is added. What a sound server holds after the
// ALSA buffer (the pulse plug-in's sink, a few milliseconds) is not seen here.
int heardOutputLatencySamples (juce::AudioIODevice& device);
