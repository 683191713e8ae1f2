/*
 * Adds one buffer period to the reported output latency of ALSA devices, clamping both figures at
 * zero.
 */
#include "DeviceOutputLatency.h"

int heardOutputLatencySamples (juce::AudioIODevice& device)
{
    const int reported = juce::jmax (0, device.getOutputLatencyInSamples());

    if (device.getTypeName() == "ALSA" || device.getTypeName() == "ALSA HW")
        return reported + juce::jmax (0, device.getCurrentBufferSizeSamples());

    return reported;
}
