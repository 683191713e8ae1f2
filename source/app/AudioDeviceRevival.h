#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// Reopens the audio device when it has stopped delivering blocks on its own:
// the sound server was restarted, or a USB interface was pulled. The toolkit's
// ALSA device then records an error and its thread ends, but nothing tells
// the device manager, which keeps the dead device as its current one, so
// playback would stay silent until the application is restarted. Here a
// timer on the message thread notices that blocks have stopped while the
// device reports an error, closes it and opens the last set-up that ran
// again, every check until that succeeds (while the device is away, each try
// fails at once). Stopping or changing the device on purpose (the audio
// settings, the tuner's input) is left alone.
class AudioDeviceRevival final : private juce::AudioIODeviceCallback,
                                 private juce::Timer
{
public:
    explicit AudioDeviceRevival (juce::AudioDeviceManager& manager, int checkIntervalMs = 500);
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

    void reopen();

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::AudioDeviceSetup lastRunningSetup;
    bool hasRunningSetup = false;
    bool lost = false;
    bool reopening = false;

    std::atomic<juce::uint32> blocksDelivered { 0 };
    juce::uint32 blocksAtLastCheck = 0;
    int quietChecks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceRevival)
};
