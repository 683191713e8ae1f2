#pragma once

#include "AudioDeviceService.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <memory>

// The device service over one of the toolkit's device types: the same lists
// the holder's device manager will open from, so every name chosen here is a
// name the holder can find.
//
// The type keeps separate input and output name lists; one device is one
// name, listed as an output, an input or both. Channel counts come from those
// lists, not from opening the device: opening wakes hardware, waits on a sound
// server and makes a busy device look empty, while a device that fails to open
// later makes the holder fall back to its defaults anyway.
class DeviceTypeService final : public AudioDeviceService
{
public:
    // Takes a snapshot of the type's lists after one scan; null gives no devices.
    explicit DeviceTypeService (std::unique_ptr<juce::AudioIODeviceType> type);

    // What a listed device counts as in a direction the type lists it for: the
    // lists say that it has channels there, not how many.
    static constexpr int listedChannelCount = 1;

    juce::String getTypeName() const override { return typeName; }
    std::vector<DeviceId> getDeviceIds() const override;
    DeviceId getDefaultOutputDevice() const override { return defaultOutput; }
    DeviceId getDefaultInputDevice() const override { return defaultInput; }
    std::string copyDeviceName (DeviceId id) const override;
    int channelCount (DeviceId id, bool input) const override;

private:
    struct Entry
    {
        std::string name;
        bool hasOutput = false;
        bool hasInput = false;
    };

    const Entry* find (DeviceId id) const;

    juce::String typeName;
    std::vector<Entry> entries; // id = index + 1
    DeviceId defaultOutput = 0, defaultInput = 0;
};

// The service over the toolkit's ALSA type; with no ALSA support, an empty one.
std::unique_ptr<AudioDeviceService> createAlsaDeviceService();
