#include "CantrelPlayerStandaloneApp.h"
#include "AudioDeviceRevival.h"
#include "CantrelPlayerWindow.h"
#include "DeviceLatencyFeed.h"
#include "QuitSignalWatcher.h"
#include "SettingsFileSaving.h"
#include "StartupDeviceSelection.h"
#include "UserSettingsOpening.h"
#include "engine/StandaloneTunerInput.h"
#include "platform/AlsaDeviceThread.h"

juce::PropertiesFile::Options cantrelPlayerSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Cantrel Player";
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    // The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config): the
    // toolkit would otherwise hide the file in a dot-folder of the home folder.
    const auto xdgConfigHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    options.folderName = juce::File::isAbsolutePath (xdgConfigHome) ? xdgConfigHome
                                                                    : juce::File ("~/.config").getFullPathName();
   #else
    options.folderName = "";
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // The store's own writer would rename a cut file over a good one on a
    // full disk: the application saves the settings itself (SettingsFileSaving.h).
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

namespace
{
class CantrelPlayerStandaloneApp final : public juce::JUCEApplication
{
public:
    CantrelPlayerStandaloneApp()
    {
        appProperties.setStorageParameters (cantrelPlayerSettingsOptions());
    }

    ~CantrelPlayerStandaloneApp() override
    {
        stopWatchingDevice();
        pluginHolder = nullptr;
        mainWindow = nullptr;
        settingsSaver = nullptr;
        memoryOnlySettings = nullptr;
    }

    const juce::String getApplicationName() override { return "Cantrel Player"; }
    const juce::String getApplicationVersion() override { return "0.3.3"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        quitSignalWatcher = std::make_unique<QuitSignalWatcher>();

        userSettings = openCantrelPlayerUserSettings (appProperties, memoryOnlySettings);

        if (userSettings != nullptr)
        {
            if (memoryOnlySettings == nullptr)
                settingsSaver = std::make_unique<CantrelSettingsSaver> (*userSettings, millisecondsBeforeSavingSettings);

            runCantrelPlayerStartupDeviceSelection (*userSettings);
        }

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            pluginHolder = createPluginHolder();
            watchDevice (*pluginHolder);
            return;
        }

        // JUCE 7.0.5's window builds its own holder from these arguments, the
        // same ones createPluginHolder passes.
        mainWindow = std::make_unique<CantrelPlayerWindow> (
            "Cantrel Player",
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            userSettings,
            channelConfiguration());
        mainWindow->setVisible (true);
        watchDevice (*mainWindow->getPluginHolder());
    }

    void shutdown() override
    {
        closeDevice();
        stopWatchingDevice();
        pluginHolder = nullptr;
        mainWindow = nullptr;

        if (settingsSaver != nullptr)
            settingsSaver->saveIfNeeded();

        // Only now: a further signal during the saves above must not end the
        // process before they are done.
        quitSignalWatcher = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();

        if (mainWindow != nullptr)
            mainWindow->getPluginHolder()->savePluginState();

        // Open dialogs end as if cancelled, topmost first; the request repeats
        // until none is left.
        if (! juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            quit();
            return;
        }

        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }

private:
    static constexpr int millisecondsBeforeSavingSettings = 3000;

    // The processor hears of the device's latency, and a device that stops
    // delivering (sound server restarted, interface unplugged) is reopened.
    void watchDevice (juce::StandalonePluginHolder& holder)
    {
        // What the tuner's input asked for while the device was away holds after it.
        deviceRevival = std::make_unique<AudioDeviceRevival> (holder.deviceManager, [&holder] (const auto& lastRunning)
        {
            return tunerSetupToReopen (holder, lastRunning);
        });
        // The holder replaces its processor on "Reset to default state".
        latencyFeed = std::make_unique<DeviceLatencyFeed> (holder.deviceManager, [&holder]
        {
            return dynamic_cast<CantrelPlayerAudioProcessor*> (holder.processor.get());
        });
    }

    // The holder closes the device only in its destructor, past any guard:
    // the device's thread ends first here (AlsaDeviceThread.h).
    void closeDevice()
    {
        auto* holder = pluginHolder != nullptr ? pluginHolder.get()
                                               : (mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr);

        if (holder == nullptr)
            return;

        const AlsaDeviceCloseGuard closeGuard (holder->deviceManager);
        holder->deviceManager.closeAudioDevice();
    }

    void stopWatchingDevice()
    {
        latencyFeed = nullptr;
        deviceRevival = nullptr;
    }

    static juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfiguration()
    {
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
        configurations.add ({ 0, 2 });
        return configurations;
    }

    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder> (userSettings,
                                                               false,
                                                               juce::String(),
                                                               nullptr,
                                                               channelConfiguration(),
                                                               false);
    }

    juce::ApplicationProperties appProperties;
    // The store's user settings, or memoryOnlySettings where the file may not be read.
    juce::PropertiesFile* userSettings = nullptr;
    std::unique_ptr<juce::PropertiesFile> memoryOnlySettings;
    std::unique_ptr<CantrelSettingsSaver> settingsSaver;
    std::unique_ptr<CantrelPlayerWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
    std::unique_ptr<AudioDeviceRevival> deviceRevival;
    std::unique_ptr<DeviceLatencyFeed> latencyFeed;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new CantrelPlayerStandaloneApp();
}
