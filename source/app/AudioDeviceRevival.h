#pragma once

#include "platform/AlsaDeviceThread.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

// Reopens the audio device when it has stopped delivering blocks on its own:
// the sound server was restarted, or a USB interface was pulled. The toolkit's
// ALSA device then records an error and its thread ends, but nothing tells
// the device manager, which keeps the dead device as its current one, so
// playback would stay silent until the application is restarted. Here a
// timer on the message thread notices that blocks have stopped and the
// device's thread has ended, closes the device and opens the last set-up that
// ran again, every check until that succeeds (while the device is away, each
// try fails at once). A device whose blocks are only late (a busy machine) is
// left running. Stopping or changing a running device on purpose (the audio
// settings, the tuner's input) is left alone; a change that replaced the dead
// device but could not open its own (the device was still away) leaves the
// reopening to this. Whoever stops the device, its thread ends before it is
// closed (AlsaDeviceThread.h).
class AudioDeviceRevival final : private juce::AudioIODeviceCallback,
                                 private juce::Timer
{
public:
    using Setup = juce::AudioDeviceManager::AudioDeviceSetup;

    // setupToReopen turns the last set-up that ran into the one to open, so
    // that what was asked for while the device was away (the tuner's input)
    // holds after it; by default it is opened as it was.
    explicit AudioDeviceRevival (juce::AudioDeviceManager& manager,
                                 std::function<Setup (const Setup& lastRunning)> setupToReopen = {},
                                 int checkIntervalMs = 500);
    ~AudioDeviceRevival() override;

    // What the timer does: looks at the device and reopens it when it is lost.
    void check();

    // True from noticing a lost device until a device runs again.
    bool isDeviceLost() const noexcept { return lost; }

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void timerCallback() override { check(); }

    bool looksDead (juce::AudioIODevice& device) const;
    void reopen();

    juce::AudioDeviceManager& deviceManager;
    std::function<Setup (const Setup&)> setupToReopen;
    Setup lastRunningSetup;
    AlsaDeviceThread deviceThread;
    bool hasRunningSetup = false;
    bool lost = false;
    bool reopening = false;
    bool removing = false;
    bool deadDeviceReplaced = false;

    std::atomic<juce::uint32> blocksDelivered { 0 };
    juce::uint32 blocksAtLastCheck = 0;
    int quietChecks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceRevival)
};
