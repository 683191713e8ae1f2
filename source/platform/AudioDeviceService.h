#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// The audio devices as the start-up selection sees them: a list of device ids
// in the service's order, a default output and input device, and each
// device's name and channel counts. Id 0 is never a device. Every query
// answers with 0 or an empty name on failure, so a selection over a broken or
// empty service falls back instead of failing.
class AudioDeviceService
{
public:
    using DeviceId = std::uint32_t;

    virtual ~AudioDeviceService() = default;

    // Name of the toolkit's device type that opens these devices; the saved
    // device set-up names it so the holder opens the same service.
    virtual juce::String getTypeName() const = 0;

    virtual std::vector<DeviceId> getDeviceIds() const = 0;
    virtual DeviceId getDefaultOutputDevice() const = 0;
    virtual DeviceId getDefaultInputDevice() const = 0;

    // UTF-8 name, empty for an unknown id.
    virtual std::string copyDeviceName (DeviceId id) const = 0;

    // Channels in the input or output direction, 0 for an unknown id.
    virtual int channelCount (DeviceId id, bool input) const = 0;
};
