/*
 * Switches the standalone player's input for the tuner. A TunerInputHost reads the device
 * manager's state, chooseTunerDevices picks output and input devices by name, makeTunerDeviceSetup
 * turns that choice into a set-up, and the host applies it. openStandaloneTunerInput fixes the
 * order: it sets the input muting first, reads the state, stores a newly chosen input as the
 * preferred one, applies the set-up, and sets the muting again only when that succeeds.
 * tunerSetupAfter and tunerSetupToReopen make the same choice but only return the set-up.
 */
#include "StandaloneTunerInput.h"
#include "platform/AlsaDeviceThread.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>

namespace
{
// An enabled switch stores its chosen input under this key; readDeviceState reads it back as
// preferredInput.
constexpr const char* preferredInputKey = "cantrelPlayerPreferredInput";

// An out-of-range index, such as a default index of -1, falls back to the first name; both callers
// check first that the list is not empty.
juce::String nameAt (const juce::StringArray& names, int index)
{
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : names[0];
}

void openStandaloneTunerInput (bool enable, TunerInputHost* host)
{
    // The device change below runs the audio callbacks' start-up on this
    // thread; a switch asked for from there must not start a second change.
    static std::atomic<bool> busy { false };
    bool expected = false;

    // Only the caller that turns busy from false to true goes on; a nested call returns at once
    // with no effect.
    if (! busy.compare_exchange_strong (expected, true))
        return;

    // Clears busy on every return below, the early ones included.
    struct Release { ~Release() { busy = false; } } release;

    if (host == nullptr)
        return;

    // The muting is set before any device change, so tunerSetupToReopen sees the requested input
    // state even when the change fails.
    host->setInputMuted (! enable);

    const auto state = host->readDeviceState();

    if (! state.has_value())
        return;

    const auto choice = chooseTunerDevices (*state, enable);

    if (! choice.change)
        return;

    // Only an enabled switch that found an input records it, so a later enable prefers that device
    // while it is listed.
    if (enable && choice.input.isNotEmpty())
        host->storePreferredInput (choice.input);

    // An empty string means success; after a failure the muting stays as set above.
    if (host->applySetup (makeTunerDeviceSetup (state->setup, choice)).isEmpty())
        host->setInputMuted (! enable);
}
} // namespace

DeviceManagerTunerInputHost::DeviceManagerTunerInputHost (juce::AudioDeviceManager& m,
                                                          juce::Value& mute,
                                                          juce::PropertySet* s)
    : manager (m), muteInput (mute), settings (s)
{
}

void DeviceManagerTunerInputHost::setInputMuted (bool muted)
{
    muteInput = muted;
}

std::optional<TunerDeviceState> DeviceManagerTunerInputHost::readDeviceState()
{
    // Without a current device type there are no name lists to choose from, so the switch does
    // nothing.
    auto* type = manager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return std::nullopt;

    TunerDeviceState state;
    state.setup = manager.getAudioDeviceSetup();
    state.outputNames = type->getDeviceNames (false);
    state.inputNames = type->getDeviceNames (true);
    state.defaultOutputIndex = type->getDefaultDeviceIndex (false);
    state.defaultInputIndex = type->getDefaultDeviceIndex (true);

    // Without settings preferredInput stays empty, so chooseTunerDevices skips that step.
    if (settings != nullptr)
        state.preferredInput = settings->getValue (preferredInputKey);

    return state;
}

void DeviceManagerTunerInputHost::storePreferredInput (const juce::String& name)
{
    if (settings != nullptr)
        settings->setValue (preferredInputKey, name);
}

juce::String DeviceManagerTunerInputHost::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // The change closes the running device: its thread ends before that.
    const AlsaDeviceCloseGuard closeGuard (manager);
    return manager.setAudioDeviceSetup (setup, true);
}

TunerDeviceChoice chooseTunerDevices (const TunerDeviceState& state, bool enable)
{
    const auto& outputs = state.outputNames;
    const auto& inputs = state.inputNames;
    const auto& setup = state.setup;
    // Active channel counts: zero means that side is closed even while a device name is set.
    const int inCount = setup.inputChannels.countNumberOfSetBits();
    const int outCount = setup.outputChannels.countNumberOfSetBits();

    auto output = setup.outputDeviceName;
    auto input = setup.inputDeviceName;

    // Output: the current one while it is still listed; with none, the
    // current input device when it also plays, else the default output.
    if (output.isNotEmpty())
    {
        // A current output that is no longer listed ends the switch with change false.
        if (! outputs.contains (output))
            return {};
    }
    else if (enable && input.isNotEmpty() && outputs.contains (input))
    {
        output = input;
    }
    else if (! outputs.isEmpty())
    {
        output = nameAt (outputs, state.defaultOutputIndex);
    }

    // Input: kept while open and listed, else the preferred one, else the
    // output device when it records too, else the default input.
    const auto chooseInput = [&]() -> juce::String
    {
        // Disabling always asks for no input device.
        if (! enable)
            return {};
        if (inCount >= 1 && inputs.contains (input))
            return input;
        if (state.preferredInput.isNotEmpty() && inputs.contains (state.preferredInput))
            return state.preferredInput;
        if (inputs.isEmpty())
            return {};
        if (output.isNotEmpty() && inputs.contains (output))
            return output;
        return nameAt (inputs, state.defaultInputIndex);
    };

    input = chooseInput();

    // With no current output and an empty output list there is nothing to open, so the devices are
    // left alone.
    if (output.isEmpty())
        return {};

    // Example: the same output name with no active output channels (outCount 0) still counts as a
    // change, so the output is reopened.
    const bool outputChanges = output != setup.outputDeviceName || outCount < 1;
    bool inputChanges = false;

    if (enable)
        inputChanges = input.isNotEmpty() && (input != setup.inputDeviceName || inCount < 1);
    else
        inputChanges = ! (inCount < 1 && setup.inputDeviceName.isEmpty());

    if (! outputChanges && ! inputChanges)
        return {};

    // Both chosen names must be in the current lists before a change is returned.
    if (! outputs.contains (output) || (input.isNotEmpty() && ! inputs.contains (input)))
        return {};

    return { true, output, input };
}

juce::AudioDeviceManager::AudioDeviceSetup makeTunerDeviceSetup (juce::AudioDeviceManager::AudioDeviceSetup setup,
                                                                 const TunerDeviceChoice& choice)
{
    setup.outputDeviceName = choice.output;
    setup.inputDeviceName = choice.input;
    // A zero rate and buffer size let the device manager pick them for the new devices.
    setup.sampleRate = 0;
    setup.bufferSize = 0;
    // Explicit channel masks replace the defaults: the output always gets channels 0 and 1, the
    // input only when one is chosen, otherwise its mask stays empty.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 2, true);
    setup.inputChannels.clear();

    if (choice.input.isNotEmpty())
        setup.inputChannels.setRange (0, 2, true);

    return setup;
}

juce::AudioDeviceManager::AudioDeviceSetup tunerSetupAfter (const TunerDeviceState& state, bool enable)
{
    const auto choice = chooseTunerDevices (state, enable);
    // Without a change the current set-up is returned as it is.
    return choice.change ? makeTunerDeviceSetup (state.setup, choice) : state.setup;
}

juce::AudioDeviceManager::AudioDeviceSetup
    tunerSetupToReopen (juce::StandalonePluginHolder& holder,
                        const juce::AudioDeviceManager::AudioDeviceSetup& lastRunning)
{
    auto& muteInput = holder.getMuteInputValue();
    // A temporary host over the holder's own manager, muting value and settings; only its state
    // reading is used here.
    DeviceManagerTunerInputHost host (holder.deviceManager, muteInput, holder.settings.get());
    auto state = host.readDeviceState();

    if (! state.has_value())
        return lastRunning;

    // The choice is made against the set-up that last ran, not the current one. It is enabled when
    // the muting value is false.
    state->setup = lastRunning;
    return tunerSetupAfter (*state, ! static_cast<bool> (muteInput.getValue()));
}

void prepareCantrelPlayerStandaloneInput (bool enable, TunerInputHost* host)
{
    openStandaloneTunerInput (enable, host);
}

void prepareCantrelPlayerStandaloneInput (bool enable)
{
    // JUCE 7.0.5 finds the holder through the standalone window on the desktop.
    auto* holder = juce::StandalonePluginHolder::getInstance();

    // Outside the standalone application the switch still takes and releases its guard, then
    // returns without effect.
    if (holder == nullptr)
    {
        openStandaloneTunerInput (enable, nullptr);
        return;
    }

    DeviceManagerTunerInputHost host (holder->deviceManager, holder->getMuteInputValue(), holder->settings.get());
    openStandaloneTunerInput (enable, &host);
}
