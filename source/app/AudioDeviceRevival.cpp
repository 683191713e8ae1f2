#include "AudioDeviceRevival.h"

namespace
{
// Checks in a row without a block, with the device looking dead, before it
// counts as lost: a block late by a busy machine is not a loss.
constexpr int quietChecksBeforeLost = 2;
} // namespace

AudioDeviceRevival::AudioDeviceRevival (juce::AudioDeviceManager& manager,
                                        std::function<Setup (const Setup&)> adjust,
                                        int checkIntervalMs)
    : deviceManager (manager), setupToReopen (std::move (adjust))
{
    // A device already running reports itself through audioDeviceAboutToStart here.
    deviceManager.addAudioCallback (this);
    startTimer (checkIntervalMs);
}

AudioDeviceRevival::~AudioDeviceRevival()
{
    stopTimer();
    // Removing a callback tells it the device stopped; the device runs on.
    removing = true;
    deviceManager.removeAudioCallback (this);
}

void AudioDeviceRevival::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                           int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    clearCallbackOutputs (outputs, numOutputs, numSamples);
    deviceThread.blockDelivered();
    blocksDelivered.fetch_add (1, std::memory_order_relaxed);
}

void AudioDeviceRevival::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Called on the message thread, by the device manager opening a device.
    if (device != nullptr)
        deviceThread.deviceStarting (*device);

    lastRunningSetup = deviceManager.getAudioDeviceSetup();
    hasRunningSetup = lastRunningSetup.outputDeviceName.isNotEmpty() || lastRunningSetup.inputDeviceName.isNotEmpty();
    lost = false;
    deadDeviceReplaced = false;
    quietChecks = 0;
}

void AudioDeviceRevival::audioDeviceStopped()
{
    if (removing)
        return;

    // A stop asked for by anyone else is a choice: whatever runs next, or
    // nothing, is what is wanted. When it replaces a dead device and nothing
    // runs next, the device was still away: reopening stays with the checks.
    if (! reopening)
    {
        deadDeviceReplaced = deadDeviceReplaced || lost || deviceThread.hasEndedByItself();
        lost = false;
    }

    deviceThread.endAfterStop();
}

bool AudioDeviceRevival::looksDead (juce::AudioIODevice& device) const
{
    // A known thread still running is a device that is late, however long,
    // and whatever error it has recorded (an underrun records one).
    if (deviceThread.isKnown())
        return deviceThread.hasEndedByItself();

    return ! device.isPlaying();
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

    if (device == nullptr)
    {
        if (deadDeviceReplaced && hasRunningSetup)
        {
            lost = true;
            reopen();
        }

        return;
    }

    if (delivering || ! looksDead (*device))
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
    auto setup = setupToReopen != nullptr ? setupToReopen (lastRunningSetup) : lastRunningSetup;
    deviceManager.setAudioDeviceSetup (setup, false);

    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isPlaying())
    {
        lost = false;
        deadDeviceReplaced = false;
        quietChecks = 0;
        blocksAtLastCheck = blocksDelivered.load (std::memory_order_relaxed);
    }
}
