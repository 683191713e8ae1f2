/*
 * Serves a fixed device list that tests can edit, through the AudioDeviceService interface. Id 0
 * stands for no device: the defaults start at 0 and find never matches it, so name lookups give an
 * empty string and channel counts give 0 for it, as they do for any unknown id.
 */
#pragma once

#include "platform/AudioDeviceService.h"

#include <string>
#include <vector>

// A device list handed to the start-up selection in place of a real service.
struct FakeDevice
{
    AudioDeviceService::DeviceId id;
    std::string name;
    int outputs;
    int inputs;
};

class FakeDeviceService final : public AudioDeviceService
{
public:
    // getDeviceIds lists these in this order; when ids repeat, lookups use the first entry.
    std::vector<FakeDevice> devices;
    DeviceId defaultOutput = 0, defaultInput = 0;

    juce::String getTypeName() const override { return "FakeType"; }

    std::vector<DeviceId> getDeviceIds() const override
    {
        std::vector<DeviceId> ids;
        for (const auto& d : devices)
            ids.push_back (d.id);
        return ids;
    }

    DeviceId getDefaultOutputDevice() const override { return defaultOutput; }
    DeviceId getDefaultInputDevice() const override { return defaultInput; }

    std::string copyDeviceName (DeviceId id) const override
    {
        const auto* d = find (id);
        return d != nullptr ? d->name : std::string();
    }

    int channelCount (DeviceId id, bool input) const override
    {
        const auto* d = find (id);
        // input selects the inputs count, otherwise the outputs count.
        return d == nullptr ? 0 : (input ? d->inputs : d->outputs);
    }

private:
    const FakeDevice* find (DeviceId id) const
    {
        if (id == 0)
            return nullptr;
        for (const auto& d : devices)
            if (d.id == id)
                return &d;
        return nullptr;
    }
};
