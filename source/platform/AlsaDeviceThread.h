#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// The toolkit's ALSA device runs its blocks on a thread of its own. Closing
// the device tells that thread to end and, when it has not ended within
// 0.4 s while inside a read or write, closes the device's handles under it:
// meant for a write stuck on a suspended sound server, this also strikes a
// thread that is only slow (starved on a busy machine, or a device slow to
// take a block), which then goes on through a closed handle and aborts inside
// ALSA. This follows that thread from inside its blocks, so that once the
// device has stopped calling back, the thread can finish its block and end
// before anything closes the device; and it tells a device whose thread has
// ended by itself (the device is dead) from one that is merely late.
class AlsaDeviceThread
{
public:
    // How long a stop waits for the thread to end. Past it, the toolkit's own
    // close goes on as before (a write that never returns must not hang us).
    static constexpr int maxWaitForEndMs = 4000;

    // Message thread: a device is about to start calling back.
    void deviceStarting (juce::AudioIODevice& device);

    // Audio thread, in each block. Learns the thread at the first block.
    void blockDelivered() noexcept;

    // Message thread, once the device has stopped calling back and before it
    // is closed: ends the device's thread, waiting at most maxWaitForEndMs.
    void endAfterStop();

    // True once the device's thread is known.
    bool isKnown() const noexcept { return thread.load() != nullptr; }

    // True when the thread is known and has ended by itself: the device is dead.
    bool hasEndedByItself() const;

private:
    std::atomic<bool> isAlsa { false };
    std::atomic<juce::Thread*> thread { nullptr };
};

// Registered with a device manager for its lifetime: whatever stops the
// device (a set-up change, a close), its ALSA thread ends before the device
// is closed. Construction waits briefly for a block, so that a change made
// right after it is covered.
class AlsaDeviceCloseGuard final : private juce::AudioIODeviceCallback
{
public:
    explicit AlsaDeviceCloseGuard (juce::AudioDeviceManager& manager);
    ~AlsaDeviceCloseGuard() override;

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    juce::AudioDeviceManager& manager;
    AlsaDeviceThread deviceThread;
    bool removing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaDeviceCloseGuard)
};

// Writes silence into a callback's outputs: the device manager adds what each
// further callback writes into the output, so a watching callback writes none.
void clearCallbackOutputs (float* const* outputs, int numOutputs, int numSamples) noexcept;
