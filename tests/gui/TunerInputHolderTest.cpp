// The tuner input switch on the real standalone window and holder, over
// file-backed ALSA devices.

#include "engine/StandaloneTunerInput.h"
#include "support/TemporaryAlsaHome.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOutOnly()
{
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
    configurations.add ({ 0, 2 });
    return configurations;
}

TEST (TunerInputHolder, SwitchesTheWindowsHolderInputAndRemembersIt)
{
    TemporaryAlsaHome alsaHome;
    ASSERT_TRUE (alsaHome.isValid());

    juce::PropertySet settings;
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Cantrel Test Output\""
                                     " audioInputDeviceName=\"\" audioDeviceOutChans=\"11\"/>");
    settings.setValue ("shouldMuteInput", true);
    settings.setValue ("cantrelPlayerPreferredInput", "Cantrel Test Input");

    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Cantrel Player", juce::Colours::black, &settings,
                                                                  false, juce::String(), nullptr, stereoOutOnly(), false);
    window->setVisible (true);

    auto* holder = juce::StandalonePluginHolder::getInstance();
    ASSERT_EQ (holder, window->getPluginHolder());
    auto& manager = holder->deviceManager;
    ASSERT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Cantrel Test Output");
    ASSERT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");

    prepareCantrelPlayerStandaloneInput (true);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Cantrel Test Output");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Cantrel Test Input");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_FALSE (static_cast<bool> (holder->getMuteInputValue().getValue()));
    EXPECT_EQ (settings.getValue ("cantrelPlayerPreferredInput"), "Cantrel Test Input");

    prepareCantrelPlayerStandaloneInput (false);
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Cantrel Test Output");
    EXPECT_TRUE (static_cast<bool> (holder->getMuteInputValue().getValue()));

    window = nullptr;
    EXPECT_EQ (juce::StandalonePluginHolder::getInstance(), nullptr);
}
} // namespace
