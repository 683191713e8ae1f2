#pragma once

#include "engine/PluginProcessor.h"

#include <functional>

// Keeps the processor told how far behind its output the device's sound is
// heard, so that the positions it answers are those heard. It reads the
// figure when the device manager reports a change (a device started) and
// again on a timer, which also covers a processor replaced by a reset to the
// default state. Message thread only.
class DeviceLatencyFeed final : private juce::ChangeListener,
                                private juce::Timer
{
public:
    using ProcessorGetter = std::function<CantrelPlayerAudioProcessor*()>;

    DeviceLatencyFeed (juce::AudioDeviceManager& manager, ProcessorGetter currentProcessor);
    ~DeviceLatencyFeed() override;

    // Hands the current device's figure (0 without a device) to the processor now.
    void update();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { update(); }
    void timerCallback() override { update(); }

    juce::AudioDeviceManager& deviceManager;
    ProcessorGetter processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceLatencyFeed)
};
