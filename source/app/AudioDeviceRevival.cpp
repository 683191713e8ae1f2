#include "AudioDeviceRevival.h"

namespace
{
// Checks in a row without a block, with the device reporting an error,
// before it counts as lost: a block late by a busy machine is not a loss.
constexpr int quietChecksBeforeLost = 2;
} // namespace

AudioDeviceRevival::AudioDeviceRevival (juce::AudioDeviceManager& manager, int checkIntervalMs)
    : deviceManager (manager)
{
    // A device already running reports itself through audioDeviceAboutToStart here.
    deviceManager.addAudioCallback (this);
    startTimer (checkIntervalMs);
}

AudioDeviceRevival::~AudioDeviceRevival()
{
    stopTimer();
    deviceManager.removeAudioCallback (this);
}

void AudioDeviceRevival::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                           int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds what each further callback writes into the
    // output, so this one writes silence.
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    blocksDelivered.fetch_add (1, std::memory_order_relaxed);
}

void AudioDeviceRevival::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // Called on the message thread, by the device manager opening a device.
    lastRunningSetup = deviceManager.getAudioDeviceSetup();
    hasRunningSetup = lastRunningSetup.outputDeviceName.isNotEmpty() || lastRunningSetup.inputDeviceName.isNotEmpty();
    lost = false;
    quietChecks = 0;
}

void AudioDeviceRevival::audioDeviceStopped()
{
    // A stop asked for by anyone else is a choice: whatever runs next, or
    // nothing, is what is wanted.
    if (! reopening)
        lost = false;
}

void AudioDeviceRevival::check()
{
    if (lost)
    {
        reopen();
        return;
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    const auto blocks = blocksDelivered.load (std::memory_order_relaxed);
    const bool delivering = blocks != blocksAtLastCheck;
    blocksAtLastCheck = blocks;

    if (device == nullptr || delivering || device->isPlaying())
    {
        quietChecks = 0;
        return;
    }

    if (++quietChecks < quietChecksBeforeLost || ! hasRunningSetup)
        return;

    lost = true;
    reopen();
}

void AudioDeviceRevival::reopen()
{
    const juce::ScopedValueSetter<bool> reopeningNow (reopening, true);

    // The dead device goes first: the device manager would otherwise take
    // the same set-up as one already open and do nothing.
    deviceManager.closeAudioDevice();

    // Not a choice of the musician's: the device saved in the settings stays as it was.
    auto setup = lastRunningSetup;
    deviceManager.setAudioDeviceSetup (setup, false);

    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isPlaying())
    {
        lost = false;
        quietChecks = 0;
        blocksAtLastCheck = blocksDelivered.load (std::memory_order_relaxed);
    }
}
