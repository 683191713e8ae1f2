// The tuner input switch on the real standalone window and holder, over
// file-backed ALSA devices.

#include "engine/StandaloneTunerInput.h"
#include "platform/AlsaDeviceThread.h"
#include "support/BusyMachine.h"
#include "support/TemporaryAlsaHome.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOutOnly()
{
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
    configurations.add ({ 0, 2 });
    return configurations;
}

std::unique_ptr<juce::StandaloneFilterWindow> openWindow (juce::PropertySet& settings)
{
    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Cantrel Player", juce::Colours::black, &settings,
                                                                  false, juce::String(), nullptr, stereoOutOnly(), false);
    window->setVisible (true);
    return window;
}

// Settings that open the given output alone, with the test input preferred.
void setOutputWithPreferredInput (juce::PropertySet& settings, const juce::String& output)
{
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"" + output + "\""
                                     " audioInputDeviceName=\"\" audioDeviceOutChans=\"11\"/>");
    settings.setValue ("cantrelPlayerPreferredInput", "Cantrel Test Input");
}

// Opens and closes the tuner's input the given number of times; the output
// keeps running throughout.
void switchInputOnAndOff (juce::AudioDeviceManager& manager, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        prepareCantrelPlayerStandaloneInput (true);
        ASSERT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Cantrel Test Input") << "round " << round;
        prepareCantrelPlayerStandaloneInput (false);
        ASSERT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "") << "round " << round;
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE (manager.getCurrentAudioDevice()->isPlaying()) << "round " << round;
    }
}

// The window's own close of the device is no switch: the application closes
// it under the same guard before it quits.
void closeDeviceThenWindow (std::unique_ptr<juce::StandaloneFilterWindow>& window)
{
    auto& manager = window->getPluginHolder()->deviceManager;
    {
        const AlsaDeviceCloseGuard closeGuard (manager);
        manager.closeAudioDevice();
    }
    window = nullptr;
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

    auto window = openWindow (settings);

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

// Reads a pipe in bursts, pausing between them, so that whoever writes into
// it waits in its write for most of each pause, as an output device does
// that takes long to take a block (a stalled sound server, a starved thread).
class PipeReadInBursts
{
public:
    PipeReadInBursts (const juce::File& pipe, int pauseMs)
        : fd (open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK)), pause (pauseMs)
    {
        reader = std::thread ([this]
        {
            std::vector<char> buffer (1 << 16);

            while (! stopping)
            {
                [[maybe_unused]] const auto bytesRead = read (fd, buffer.data(), buffer.size());
                std::this_thread::sleep_for (std::chrono::milliseconds (pause));
            }
        });
    }

    ~PipeReadInBursts()
    {
        stopping = true;
        reader.join();
        close (fd);
    }

    bool isOpen() const { return fd >= 0; }

private:
    int fd;
    const int pause;
    std::atomic<bool> stopping { false };
    std::thread reader;
};

// Closing the toolkit's ALSA device gives its thread 0.4 s to end; a thread
// still inside a write then has the device's handles closed under it, and
// the write goes on through a closed handle. Each switch here closes an
// output whose writes wait 0.6 s for the pipe behind it.
TEST (TunerInputHolder, SwitchesOverAnOutputThatIsSlowToTakeBlocks)
{
    const auto pipeFolder = createUniqueTempFolder ("cantrel-slow-output");
    const auto pipe = pipeFolder.getChildFile ("output");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    PipeReadInBursts pipeReader (pipe, 600);
    ASSERT_TRUE (pipeReader.isOpen());

    const auto asoundrc = juce::String (fileBackedAsoundrc) + "pcm.cantrel_slow_out {\n"
                          "    type file\n    slave.pcm \"null\"\n    file \"" + pipe.getFullPathName() + "\"\n"
                          "    format \"raw\"\n    hint.description \"Cantrel Slow Output|IOIDOutput\"\n}\n";
    TemporaryAlsaHome alsaHome (asoundrc.toRawUTF8());
    ASSERT_TRUE (alsaHome.isValid());

    juce::PropertySet settings;
    setOutputWithPreferredInput (settings, "Cantrel Slow Output");
    auto window = openWindow (settings);
    auto& manager = window->getPluginHolder()->deviceManager;
    ASSERT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Cantrel Slow Output");

    switchInputOnAndOff (manager, 2);
    closeDeviceThenWindow (window);
    pipeFolder.deleteRecursively();
}

// The input switched on and off many times on a machine whose cores are all
// taken, so that the device's thread is often starved while a switch closes
// the device under it.
TEST (TunerInputHolder, SwitchesManyTimesBesideACpuHog)
{
    TemporaryAlsaHome alsaHome;
    ASSERT_TRUE (alsaHome.isValid());

    juce::PropertySet settings;
    setOutputWithPreferredInput (settings, "Cantrel Test Output");
    auto window = openWindow (settings);
    const BusyMachine hog (1);

    switchInputOnAndOff (window->getPluginHolder()->deviceManager, 10);
    closeDeviceThenWindow (window);
}
} // namespace
