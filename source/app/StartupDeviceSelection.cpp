/*
 * Chooses the audio devices the standalone player opens at start, from the names saved in the
 * settings and the devices the service lists. It writes the choice back as the toolkit's device
 * setup and saves it. The saved output is kept only when exactly one listed device carries that
 * name and it has outputs; otherwise the default output is used. An input is chosen only when the
 * saved plug-in state has the tuner tray open. It prefers the remembered input, then the output
 * device itself, then the default input. With no usable output, the setup is removed and the input
 * is muted.
 */
#include "StartupDeviceSelection.h"
#include "SettingsFileSaving.h"

#include "engine/StateBlockText.h"
#include "engine/StateValues.h"
#include "platform/DeviceTypeService.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Devices the toolkit builds for itself; never a user's choice.
constexpr const char* privateAggregatePrefix = "_JucePrivateAggregateDevice_";

// Any of these counts as a closed tray: a state that is missing, not Base64, empty, unreadable, or
// lacks the value.
bool readTunerTrayOpen (const juce::PropertySet& settings)
{
    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (settings.getValue ("filterState")) || block.getSize() == 0)
        return false;

    // The same checks the processor's restore makes: a state block can come
    // from anywhere, and the toolkit's XML reader must not see hostile text.
    const auto readable = CantrelStateBlockText::readableBlock (block.getData(), static_cast<int> (block.getSize()));
    if (readable.isEmpty())
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (readable.getData(), static_cast<int> (readable.getSize()));
    return xml != nullptr && CantrelStateValues::boolOr (juce::ValueTree::fromXml (*xml), "tunerTrayOpen", false);
}

struct SavedNames
{
    juce::String output, input;
};

// Text that does not parse as XML gives two empty names.
SavedNames readSavedNames (const juce::PropertySet& settings)
{
    const auto xml = juce::parseXML (settings.getValue ("audioSetup"));

    if (xml == nullptr)
        return {};

    // Older set-ups kept one name for both directions.
    const auto legacy = xml->getStringAttribute ("audioDeviceName");

    if (legacy.isNotEmpty())
        return { legacy, legacy };

    return { xml->getStringAttribute ("audioOutputDeviceName"), xml->getStringAttribute ("audioInputDeviceName") };
}

// Id 0 is treated as no device and is never asked for a channel count.
bool hasChannels (const AudioDeviceService& service, AudioDeviceService::DeviceId id, bool input)
{
    return id != 0 && service.channelCount (id, input) > 0;
}

// The input channel attribute is written only when there is an input name.
std::unique_ptr<juce::XmlElement> makeDeviceSetup (const juce::String& typeName,
                                                   const juce::String& output,
                                                   const juce::String& input)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", typeName);
    xml->setAttribute ("audioOutputDeviceName", output);
    xml->setAttribute ("audioInputDeviceName", input);
    xml->setAttribute ("audioDeviceRate", 0.0);
    xml->setAttribute ("audioDeviceBufferSize", 0);
    xml->setAttribute ("audioDeviceOutChans", "11");

    if (input.isNotEmpty())
        xml->setAttribute ("audioDeviceInChans", "11");

    return xml;
}
} // namespace

// Returns the id of the single device with this name. It returns 0 when no device or several
// devices share the name. For example, two devices both named "USB Audio" give 0, so an ambiguous
// saved name falls back to the default.
AudioDeviceService::DeviceId uniqueMatch (const std::vector<NamedDevice>& devices, const std::string& name)
{
    if (name.empty())
        return 0;

    AudioDeviceService::DeviceId found = 0;

    for (const auto& device : devices)
    {
        if (device.name != name)
            continue;

        if (found != 0)
            return 0;

        found = device.id;
    }

    return found;
}

// Id 0, unnamed devices and the toolkit's private aggregates are skipped, so none of them can
// match a saved name.
std::vector<NamedDevice> listNamedDevices (const AudioDeviceService& service)
{
    const auto ids = service.getDeviceIds();
    std::vector<NamedDevice> devices;
    devices.reserve (ids.size());

    for (const auto id : ids)
    {
        if (id == 0)
            continue;

        auto name = service.copyDeviceName (id);

        if (name.empty() || name.rfind (privateAggregatePrefix, 0) == 0)
            continue;

        devices.push_back ({ id, std::move (name) });
    }

    return devices;
}

CantrelPlayerCoreAudioStartup selectCantrelPlayerStartupDevices (juce::PropertySet& settings,
                                                                 const AudioDeviceService& service)
{
    CantrelPlayerCoreAudioStartup startup;

    const bool trayOpen = readTunerTrayOpen (settings);
    const auto saved = readSavedNames (settings);

    juce::String preferredInput;

    // The input name is remembered under its own key. A later setup written with the tray closed
    // has no input name, and the remembered one is then used when the tray is open again.
    if (saved.input.isNotEmpty())
    {
        preferredInput = saved.input;
        settings.setValue ("cantrelPlayerPreferredInput", preferredInput);
    }
    else
    {
        preferredInput = settings.getValue ("cantrelPlayerPreferredInput");
    }

    // With the tray closed, no input is looked up, even when one is remembered.
    const auto lookedUpInput = trayOpen ? preferredInput : juce::String();
    const auto devices = listNamedDevices (service);

    // Output: the saved device when exactly one has its name and it has
    // outputs, else the default output when it has outputs.
    AudioDeviceService::DeviceId outputDevice = 0;

    // outputMatched becomes true only for a unique name whose device has outputs.
    if (saved.output.isNotEmpty() && ! devices.empty())
        if (const auto id = uniqueMatch (devices, saved.output.toStdString()); id != 0)
            startup.outputMatched = hasChannels (service, id, false);

    if (startup.outputMatched)
    {
        // The list is unchanged since the check above, so the same id comes back.
        outputDevice = uniqueMatch (devices, saved.output.toStdString());
    }
    else
    {
        // When the default output has no outputs, defaultOutputName stays empty. That leaves the
        // chosen output name empty, which removes the setup below.
        outputDevice = service.getDefaultOutputDevice();

        if (hasChannels (service, outputDevice, false))
            startup.defaultOutputName = service.copyDeviceName (outputDevice);
    }

    // Input, only for a tuner tray left open: the preferred device, else the
    // output device when it has inputs, else the default input.
    if (trayOpen)
    {
        // This is checked on the chosen output, which may be the default one.
        startup.outputHasInput = hasChannels (service, outputDevice, true);

        if (lookedUpInput.isNotEmpty() && ! devices.empty())
            if (const auto id = uniqueMatch (devices, lookedUpInput.toStdString()); id != 0)
                startup.inputMatched = hasChannels (service, id, true);

        // The default input is fetched only when neither the preferred input nor the output device
        // can serve.
        if (! startup.inputMatched && ! startup.outputHasInput)
        {
            const auto inputDevice = service.getDefaultInputDevice();

            if (hasChannels (service, inputDevice, true))
                startup.defaultInputName = service.copyDeviceName (inputDevice);
        }
    }

    const auto output = startup.outputMatched ? saved.output
                                              : juce::String::fromUTF8 (startup.defaultOutputName.c_str());
    juce::String input;

    // For example, take an open tray whose preferred "Mic" is not found, with an output "Card"
    // that has inputs: the input becomes "Card". With no output name, no input is chosen either.
    if (trayOpen && output.isNotEmpty())
    {
        if (preferredInput.isNotEmpty() && startup.inputMatched)
            input = preferredInput;
        else if (startup.outputHasInput)
            input = output;
        else
            input = juce::String::fromUTF8 (startup.defaultInputName.c_str());
    }

    // shouldMuteInput follows whether an input was chosen.
    if (output.isNotEmpty())
    {
        const auto setup = makeDeviceSetup (service.getTypeName(), output, input);
        settings.setValue ("audioSetup", setup.get());
        settings.setValue ("shouldMuteInput", input.isEmpty());
    }
    else
    {
        settings.removeValue ("audioSetup");
        settings.setValue ("shouldMuteInput", true);
    }

    return startup;
}

// The choice is saved at once through the application's writer. A failed save leaves the settings
// marked as changed.
void runCantrelPlayerStartupDeviceSelection (juce::PropertiesFile& settings, const AudioDeviceService& service)
{
    selectCantrelPlayerStartupDevices (settings, service);
    CantrelSettingsSaving::saveIfNeeded (settings);
}

void runCantrelPlayerStartupDeviceSelection (juce::PropertiesFile& settings)
{
    runCantrelPlayerStartupDeviceSelection (settings, *createAlsaDeviceService());
}
