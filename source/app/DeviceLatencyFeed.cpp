/*
 * Tells the processor how late the current device's output is heard: once on construction, then on
 * each device-manager change and every 500 ms, until the destructor detaches both sources.
 */
#include "DeviceLatencyFeed.h"
#include "platform/DeviceOutputLatency.h"

DeviceLatencyFeed::DeviceLatencyFeed (juce::AudioDeviceManager& manager, ProcessorGetter currentProcessor)
    : deviceManager (manager), processor (std::move (currentProcessor))
{
    deviceManager.addChangeListener (this);
    update();
    startTimer (500);
}

DeviceLatencyFeed::~DeviceLatencyFeed()
{
    stopTimer();
    deviceManager.removeChangeListener (this);
}

void DeviceLatencyFeed::update()
{
    // The getter is asked on every call, so a processor replaced since the last call is the one
    // that gets the figure.
    auto* target = processor != nullptr ? processor() : nullptr;
    if (target == nullptr)
        return;

    auto* device = deviceManager.getCurrentAudioDevice();
    target->setOutputLatencySamples (device != nullptr && device->isOpen() ? heardOutputLatencySamples (*device) : 0);
}
