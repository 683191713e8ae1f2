// The ALSA device service and the start-up selection against real ALSA
// devices: file-backed PCMs defined in a temporary home folder's .asoundrc.

#include "app/StartupDeviceSelection.h"
#include "engine/StandaloneTunerInput.h"
#include "platform/DeviceTypeService.h"
#include "support/DeviceSettingsHelpers.h"
#include "support/TemporaryAlsaHome.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Each test gets a fresh temporary ALSA home; SetUp fails the test if it could not be made.
class AlsaDevices : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (alsaHome.isValid()); }

    // Settings are kept as XML in the temporary home. The 60 s save delay means nothing reaches
    // disk through the timer during a test.
    juce::PropertiesFile::Options settingsOptions() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Cantrel Player";
        options.filenameSuffix = ".settings";
        options.folderName = alsaHome.getFolder().getFullPathName();
        options.millisecondsBeforeSaving = 60000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    TemporaryAlsaHome alsaHome;
};

// Keyed by name; if two devices share a name, the last one listed wins.
std::map<std::string, AudioDeviceService::DeviceId> idsByName (const AudioDeviceService& service)
{
    std::map<std::string, AudioDeviceService::DeviceId> ids;
    for (const auto& d : listNamedDevices (service))
        ids[d.name] = d.id;
    return ids;
}

TEST_F (AlsaDevices, ServiceListsFilePcmsWithTheirDirections)
{
    // Built against the real ALSA devices from the temporary configuration.
    const auto service = createAlsaDeviceService();
    EXPECT_EQ (service->getTypeName(), "ALSA");

    const auto ids = idsByName (*service);
    ASSERT_TRUE (ids.count ("Cantrel Test Output"));
    ASSERT_TRUE (ids.count ("Cantrel Test Input"));
    ASSERT_TRUE (ids.count ("Cantrel Test Duplex; second line"));
    ASSERT_TRUE (ids.count ("Cantrel Test Default"));

    const auto out = ids.at ("Cantrel Test Output");
    const auto in = ids.at ("Cantrel Test Input");
    const auto duplex = ids.at ("Cantrel Test Duplex; second line");

    // The second argument true asks for input channels: output-only, input-only and duplex PCMs
    // show up in the matching directions.
    EXPECT_GT (service->channelCount (out, false), 0);
    EXPECT_EQ (service->channelCount (out, true), 0);
    EXPECT_EQ (service->channelCount (in, false), 0);
    EXPECT_GT (service->channelCount (in, true), 0);
    EXPECT_GT (service->channelCount (duplex, false), 0);
    EXPECT_GT (service->channelCount (duplex, true), 0);
    // Id 0 gives no channels and an empty name.
    EXPECT_EQ (service->channelCount (0, false), 0);
    EXPECT_EQ (service->copyDeviceName (0), "");

    EXPECT_EQ (service->copyDeviceName (service->getDefaultOutputDevice()), "Cantrel Test Default");
    EXPECT_EQ (service->copyDeviceName (service->getDefaultInputDevice()), "Cantrel Test Default");
}

TEST_F (AlsaDevices, SelectionWritesTheSetupTheDeviceManagerOpens)
{
    const auto options = settingsOptions();

    {
        juce::PropertiesFile settings (options);
        // "true" counts as an open tray, so an input is chosen.
        settings.setValue ("filterState", filterStateWithTray ("true"));
        settings.setValue ("audioSetup", savedSetup ("Cantrel Test Output", "Cantrel Test Input"));
        runCantrelPlayerStartupDeviceSelection (settings);
    }

    juce::PropertiesFile written (options);
    const auto setup = written.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Cantrel Test Output");
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "Cantrel Test Input");
    // A binary channel mask: "11" enables channels 0 and 1, which matches the two active inputs
    // checked below.
    EXPECT_EQ (setup->getStringAttribute ("audioDeviceInChans"), "11");
    EXPECT_FALSE (written.getBoolValue ("shouldMuteInput", true));
    EXPECT_EQ (written.getValue ("cantrelPlayerPreferredInput"), "Cantrel Test Input");

    // The holder's device manager opens exactly that from the element.
    juce::AudioDeviceManager manager;
    // No inputs and two outputs are requested, but the saved setup decides the devices. With
    // fallback to a default device off, an empty error string means the saved devices themselves
    // opened.
    ASSERT_EQ (manager.initialise (0, 2, setup.get(), false), "");
    const auto opened = manager.getAudioDeviceSetup();
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (opened.outputDeviceName, "Cantrel Test Output");
    EXPECT_EQ (opened.inputDeviceName, "Cantrel Test Input");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);

    // Closing and reopening the tuner switches the input on that manager.
    juce::Value mute (false);
    juce::PropertySet tunerSettings;
    DeviceManagerTunerInputHost host (manager, mute, &tunerSettings);

    // Closing the tuner mutes, clears the input device and keeps the output.
    prepareCantrelPlayerStandaloneInput (false, &host);
    EXPECT_TRUE (static_cast<bool> (mute.getValue()));
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Cantrel Test Output");

    // Reopening takes the input name from the host's tuner settings.
    tunerSettings.setValue ("cantrelPlayerPreferredInput", "Cantrel Test Input");
    prepareCantrelPlayerStandaloneInput (true, &host);
    EXPECT_FALSE (static_cast<bool> (mute.getValue()));
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Cantrel Test Input");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);

    // Closes the device opened above.
    manager.closeAudioDevice();
}

TEST_F (AlsaDevices, OutputWithoutInputsFallsBackToDefaultInput)
{
    juce::PropertiesFile settings (settingsOptions());
    settings.setValue ("filterState", filterStateWithTray ("1"));
    // "Unplugged Mic" is not a listed device, so the saved input cannot be matched.
    settings.setValue ("audioSetup", savedSetup ("Cantrel Test Output", "Unplugged Mic"));
    runCantrelPlayerStartupDeviceSelection (settings);

    const auto setup = settings.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Cantrel Test Output");
    // The output has no input channels, so the default input is taken.
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "Cantrel Test Default");

    // A duplex output serves as the input itself.
    settings.setValue ("audioSetup", savedSetup ("Cantrel Test Duplex; second line", "Unplugged Mic"));
    runCantrelPlayerStartupDeviceSelection (settings);
    const auto duplex = settings.getXmlValue ("audioSetup");
    ASSERT_NE (duplex, nullptr);
    EXPECT_EQ (duplex->getStringAttribute ("audioInputDeviceName"), "Cantrel Test Duplex; second line");
}
} // namespace
