#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace juce
{
class StandalonePluginHolder;
}

// Switches the standalone application's audio input on (a stereo input for
// the tuner) or off, re-selecting the holder's devices by name and setting
// its input muting to match. Message thread only; a call made while another
// is under way is ignored. Outside the standalone application it does nothing.
void prepareCantrelPlayerStandaloneInput (bool enable);

// What one switch reads from the host's device manager and settings.
struct TunerDeviceState
{
    juce::AudioDeviceManager::AudioDeviceSetup setup; // the current one
    juce::StringArray outputNames, inputNames;        // the current device type's lists
    int defaultOutputIndex = -1, defaultInputIndex = -1;
    juce::String preferredInput;                      // "cantrelPlayerPreferredInput"
};

// The devices a switch asks for; change false leaves the devices alone.
struct TunerDeviceChoice
{
    bool change = false;
    juce::String output, input;
};

TunerDeviceChoice chooseTunerDevices (const TunerDeviceState& state, bool enable);

// The set-up handed to the device manager for a choice: the device manager
// picks rate and buffer size, and the first two channels of each chosen side
// are active.
juce::AudioDeviceManager::AudioDeviceSetup makeTunerDeviceSetup (juce::AudioDeviceManager::AudioDeviceSetup current,
                                                                 const TunerDeviceChoice& choice);

// The set-up that a switch leaves after state.setup: the same one, or that
// one with the tuner's input opened or closed.
juce::AudioDeviceManager::AudioDeviceSetup tunerSetupAfter (const TunerDeviceState& state, bool enable);

// The set-up to open again in place of one that ran until the device was
// lost, with the input as the switch last asked for it meanwhile: the
// holder's input muting, which the switch sets before it tries the devices.
juce::AudioDeviceManager::AudioDeviceSetup
    tunerSetupToReopen (juce::StandalonePluginHolder& holder,
                        const juce::AudioDeviceManager::AudioDeviceSetup& lastRunning);

// The standalone host as the switch uses it; the holder's version lives with
// the switch, tests hand in their own.
class TunerInputHost
{
public:
    virtual ~TunerInputHost() = default;

    virtual void setInputMuted (bool muted) = 0;
    // Nothing when the device manager has no device type.
    virtual std::optional<TunerDeviceState> readDeviceState() = 0;
    // Does nothing when the host keeps no settings.
    virtual void storePreferredInput (const juce::String& name) = 0;
    // The device manager's error text, empty on success.
    virtual juce::String applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup) = 0;
};

// The host over a device manager, an input-muting value and the settings
// (may be null); the standalone holder lends its own three.
class DeviceManagerTunerInputHost final : public TunerInputHost
{
public:
    DeviceManagerTunerInputHost (juce::AudioDeviceManager& manager, juce::Value& muteInput, juce::PropertySet* settings);

    void setInputMuted (bool muted) override;
    std::optional<TunerDeviceState> readDeviceState() override;
    void storePreferredInput (const juce::String& name) override;
    juce::String applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup) override;

private:
    juce::AudioDeviceManager& manager;
    juce::Value& muteInput;
    juce::PropertySet* settings;
};

// The same switch on a given host (null: outside the standalone application),
// sharing the one re-entry guard.
void prepareCantrelPlayerStandaloneInput (bool enable, TunerInputHost* host);
