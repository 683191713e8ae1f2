// The tuner tray on the real standalone window with live input: a 440 Hz tone
// plays into the paced sound server's input, a real click on the "TUNER" tab
// opens the tray and the tuner input, the view shows A4 in tune, and a second
// click closes the tray and releases the server's recording stream. Runs
// inside support/paced-sound-server.sh on a display.

#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/PacedSoundServer.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "support/MessagePump.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;
namespace pss = PacedSoundServer;

namespace
{
juce::String labelText (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == id)
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();
    return "(no label " + id + ")";
}

juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOutOnly()
{
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
    configurations.add ({ 0, 2 });
    return configurations;
}

// Needs the audio path that prepares the pitch analyser with the device (on
// its way to the main line); enable it once that has landed.
TEST (TunerTrayWithSoundServer, ShowsA440ToneAsA4AndReleasesTheInputOnClose)
{
    ASSERT_TRUE (pss::isRunning()) << "run inside support/paced-sound-server.sh";
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "needs a display";

    const auto folder = createUniqueTempFolder ("tuner-sound-test");
    ASSERT_TRUE (folder.isDirectory());
    const auto toneFile = folder.getChildFile ("a440.wav");
    ASSERT_TRUE (pss::writeToneFile (toneFile, 440.0, 60.0, 0.5f, 48000));
    juce::ChildProcess player;
    ASSERT_TRUE (pss::startPlayingIntoInput (player, toneFile));

    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", true);
    const auto recordersBefore = pss::countSourceOutputs();

    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Cantrel Player", juce::Colours::black, &settings,
                                                                  false, juce::String(), nullptr, stereoOutOnly(), false);
    window->setTopLeftPosition (20, 20);
    window->setVisible (true);

    auto* holder = juce::StandalonePluginHolder::getInstance();
    ASSERT_NE (holder, nullptr);
    auto& manager = holder->deviceManager;
    auto* editor = dynamic_cast<CantrelPlayerAudioProcessorEditor*> (holder->processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << "no output device through the server";
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    pumpMessages (400);
    EXPECT_EQ (pss::countSourceOutputs(), recordersBefore); // the closed tray records nothing

    auto& tab = Access::tunerTab (*editor);
    ASSERT_TRUE (DesktopInput::clickAt (tab.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 1024; }, 10000)) << editor->getHeight();
    EXPECT_NE (manager.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_TRUE (pumpUntil ([&] { return pss::countSourceOutputs() > recordersBefore; }, 5000));

    auto& view = Access::tunerView (*editor);
    const bool heard = pumpUntil ([&] { return labelText (view, "tuner-note") == "A4"; }, 15000);
    EXPECT_TRUE (heard) << "note " << labelText (view, "tuner-note") << ", status " << labelText (view, "status-label");
    if (heard)
    {
        pumpMessages (300); // a few more readings
        EXPECT_NEAR (labelText (view, "cents-label").getFloatValue(), 0.0f, 3.0f) << labelText (view, "cents-label");
        EXPECT_NEAR (labelText (view, "frequency-label").getFloatValue(), 440.0f, 1.0f)
            << labelText (view, "frequency-label");
        EXPECT_EQ (labelText (view, "status-label"), "IN TUNE");
    }

    // The window manager may still be placing the grown window: let its
    // position settle before the tab's place on screen is read.
    pumpMessages (300);
    ASSERT_TRUE (DesktopInput::clickAt (tab.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 772; }, 10000)) << editor->getHeight();
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_TRUE (static_cast<bool> (holder->getMuteInputValue().getValue()));
    EXPECT_TRUE (pumpUntil ([&] { return pss::countSourceOutputs() == recordersBefore; }, 5000))
        << "the server still lists a recording stream of the application";
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);

    window = nullptr;
    player.kill();
    folder.deleteRecursively();
}
} // namespace
