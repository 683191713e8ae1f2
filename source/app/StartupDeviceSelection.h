#pragma once

#include "platform/AudioDeviceService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

// One entry of the device list the selection matches saved names against.
struct NamedDevice
{
    AudioDeviceService::DeviceId id = 0;
    std::string name; // UTF-8
};

// What one run of the selection found.
struct CantrelPlayerCoreAudioStartup
{
    bool outputMatched = false;      // saved output: exactly one device of that name, with outputs
    std::string defaultOutputName;   // default output, when needed and it has outputs
    bool outputHasInput = false;     // the output considered has inputs (tray open only)
    bool inputMatched = false;       // preferred input: exactly one device of that name, with inputs
    std::string defaultInputName;    // default input, when needed and it has inputs
};

// The id of the only listed device whose name equals name byte for byte;
// 0 when the name is empty, missing or carried by more than one device.
AudioDeviceService::DeviceId uniqueMatch (const std::vector<NamedDevice>& devices, const std::string& name);

// The service's devices in its order, without unnamed devices and the
// toolkit's own private aggregate devices.
std::vector<NamedDevice> listNamedDevices (const AudioDeviceService& service);

// Chooses the audio output (and, when the tuner tray was open at the last
// quit, the input) from the saved settings before the holder opens any
// device, and rewrites "audioSetup", "shouldMuteInput" and the preferred input.
CantrelPlayerCoreAudioStartup selectCantrelPlayerStartupDevices (juce::PropertySet& settings,
                                                                 const AudioDeviceService& service);

// The selection over the given service, then the settings file written at once.
void runCantrelPlayerStartupDeviceSelection (juce::PropertiesFile& settings, const AudioDeviceService& service);

// The selection over the ALSA devices: the one call the application makes.
void runCantrelPlayerStartupDeviceSelection (juce::PropertiesFile& settings);
