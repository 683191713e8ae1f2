#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The application's settings are saved by this code, not by the toolkit's
// store: the store's own writer does not notice a short write (see
// SettingsFileWriting.h). The store is opened with its saving switched off,
// and every write of the settings (the start-up's, the quit's and those a
// change sets off) goes through saveCantrelSettings.
namespace CantrelSettingsSaving
{
// The document the toolkit's store writes for these properties, byte for
// byte: a value that reads as XML is kept as a child element, any other as
// the "val" attribute.
juce::MemoryBlock documentFor (juce::PropertySet& properties);

// Writes the settings when they changed since they were last written. True
// when the file holds them; on a failure the file stays as it was and the
// settings stay marked as changed, for the next attempt.
bool saveIfNeeded (juce::PropertiesFile& settings);
} // namespace CantrelSettingsSaving

// Saves the settings a while after they change, as the toolkit's store does
// for itself when its saving is on.
class CantrelSettingsSaver final : private juce::ChangeListener,
                                   private juce::Timer
{
public:
    CantrelSettingsSaver (juce::PropertiesFile& settings, int millisecondsBeforeSaving);
    ~CantrelSettingsSaver() override;

    bool saveIfNeeded();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::PropertiesFile& settings;
    const int delay;

    JUCE_DECLARE_NON_COPYABLE (CantrelSettingsSaver)
};
