#include "AlsaDeviceThread.h"

namespace
{
// The last thread a stop ended (message thread only): its end is no death of
// the device. A new device starting clears it, the old one being gone.
juce::Thread* threadEndedByAStop = nullptr;

// How long a new guard waits for the running device's first block.
constexpr int maxWaitForBlockMs = 1000;
} // namespace

void AlsaDeviceThread::deviceStarting (juce::AudioIODevice& device)
{
    isAlsa = device.getTypeName() == "ALSA";
    thread = nullptr;
    threadEndedByAStop = nullptr;
}

void AlsaDeviceThread::blockDelivered() noexcept
{
    // Once per device start; the toolkit's lookup takes a spin lock that is
    // only contended while a thread starts.
    if (isAlsa.load (std::memory_order_relaxed) && thread.load (std::memory_order_relaxed) == nullptr)
        thread = juce::Thread::getCurrentThread();
}

void AlsaDeviceThread::endAfterStop()
{
    // Valid until the device is deleted, which comes after its stop.
    auto* deviceThread = thread.exchange (nullptr);

    if (deviceThread == nullptr || ! deviceThread->isThreadRunning())
        return;

    threadEndedByAStop = deviceThread;
    deviceThread->signalThreadShouldExit();
    deviceThread->waitForThreadToExit (maxWaitForEndMs);
}

bool AlsaDeviceThread::hasEndedByItself() const
{
    auto* deviceThread = thread.load();
    return deviceThread != nullptr && deviceThread != threadEndedByAStop && ! deviceThread->isThreadRunning();
}

AlsaDeviceCloseGuard::AlsaDeviceCloseGuard (juce::AudioDeviceManager& m)
    : manager (m)
{
    manager.addAudioCallback (this);

    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isPlaying() || device->getTypeName() != "ALSA")
        return;

    for (auto waited = 0; ! deviceThread.isKnown() && waited < maxWaitForBlockMs; ++waited)
        juce::Thread::sleep (1);
}

AlsaDeviceCloseGuard::~AlsaDeviceCloseGuard()
{
    // Removing a callback tells it the device stopped; the device runs on.
    removing = true;
    manager.removeAudioCallback (this);
}

void AlsaDeviceCloseGuard::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                             int numOutputs, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    clearCallbackOutputs (outputs, numOutputs, numSamples);
    deviceThread.blockDelivered();
}

void AlsaDeviceCloseGuard::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        deviceThread.deviceStarting (*device);
}

void AlsaDeviceCloseGuard::audioDeviceStopped()
{
    if (! removing)
        deviceThread.endAfterStop();
}

void clearCallbackOutputs (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
}
