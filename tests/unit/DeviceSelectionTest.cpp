/*
 * Drives selectCantrelPlayerStartupDevices against FakeDeviceService from a table of saved
 * settings and device lists. It checks the written audioSetup element, shouldMuteInput and
 * cantrelPlayerPreferredInput. Further tests pin the exact attributes and order of the DEVICESETUP
 * element, the flags and default names in the returned result, and byte-exact unique matching in
 * uniqueMatch. They also cover which devices listNamedDevices leaves out, and that
 * runCantrelPlayerStartupDeviceSelection saves its store at once.
 */
#include "app/StartupDeviceSelection.h"
#include "support/DeviceSettingsHelpers.h"
#include "support/FakeDeviceService.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{
// A private aggregate name that is never listed or chosen.
const std::string aggregate = "_JucePrivateAggregateDevice_Speakers";
// The two-byte character sits between long runs, so the name matches only when compared in full.
const std::string longName = std::string (300, 'x') + "\xc3\xa9" + std::string (300, 'y'); // 602 bytes

// Outputs only, a combined interface, an input only.
std::vector<FakeDevice> usualDevices()
{
    // Fields are id, name, output channels and input channels.
    return { { 11, "Speakers", 2, 0 }, { 12, "Combo", 2, 2 }, { 13, "Mic", 0, 1 } };
}

// One table row: the settings before the call, the fake devices with their default ids (0 means no
// default), and the expected outcome.
struct SelectionCase
{
    const char* label;
    juce::String filterState;
    juce::String audioSetup;          // empty: key absent
    juce::String preferredBefore;     // empty: key absent
    std::vector<FakeDevice> devices;
    // Id 0 makes the fake report no default in that direction.
    AudioDeviceService::DeviceId defaultOutput, defaultInput;

    bool expectSetup;
    std::string output, input;
    // The expected shouldMuteInput value.
    bool mute;
    juce::String preferredAfter;      // empty: key absent
};

// Lets gtest print a case by its label.
std::ostream& operator<< (std::ostream& os, const SelectionCase& c) { return os << c.label; }

// Tray flags: "1" and "  yes" read as open, while "0", a missing attribute and unreadable state
// read as closed.
const auto trayOpen = filterStateWithTray ("1");
const auto trayClosed = filterStateWithTray ("0");

// When the tray is closed, no input is written and the input is muted. When it is open, the input
// is the first of these that has input channels: the uniquely named preferred input, then the
// output itself, then the default input. If none has any, the input is muted. The output is the
// unique saved name with output channels, else the default output. If neither exists, audioSetup
// is removed.
const SelectionCase selectionCases[] = {
    { "trayClosedWritesOutputOnlyAndKeepsSavedInputAsPreferred",
      trayClosed, savedSetup ("Combo", "Mic"), {}, usualDevices(), 11, 13,
      true, "Combo", "", true, "Mic" },
    { "trayOpenPreferredInputPresent",
      trayOpen, savedSetup ("Combo", "Mic"), {}, usualDevices(), 11, 13,
      true, "Combo", "Mic", false, "Mic" },
    { "trayOpenPreferredFromSettingWhenSetupNamesNoInput",
      trayOpen, savedSetup ("Speakers", ""), "Mic", usualDevices(), 11, 12,
      true, "Speakers", "Mic", false, "Mic" },
    { "trayOpenPreferredGoneOutputWithInputs",
      trayOpen, savedSetup ("Combo", "Gone"), {}, usualDevices(), 11, 13,
      true, "Combo", "Combo", false, "Gone" },
    { "trayOpenPreferredGoneDefaultInputUsed",
      trayOpen, savedSetup ("Speakers", "Gone"), {}, usualDevices(), 11, 13,
      true, "Speakers", "Mic", false, "Gone" },
    { "trayOpenDefaultInputWithoutChannelsGivesNoInput",
      trayOpen, savedSetup ("Speakers", "Gone"), {}, usualDevices(), 11, 11,
      true, "Speakers", "", true, "Gone" },
    { "trayOpenFailedDefaultInputGivesNoInput",
      trayOpen, savedSetup ("Speakers", ""), {}, usualDevices(), 11, 0,
      true, "Speakers", "", true, "" },
    { "trayOpenPreferredInputWithoutInputsNotUsed",
      trayOpen, savedSetup ("Speakers", "Speakers"), {}, usualDevices(), 11, 13,
      true, "Speakers", "Mic", false, "Speakers" },
    { "trayOpenDuplicatedPreferredInputNotUsed",
      trayOpen, savedSetup ("Combo", "Mic"), {},
      { { 11, "Speakers", 2, 0 }, { 12, "Combo", 2, 2 }, { 13, "Mic", 0, 1 }, { 14, "Mic", 0, 1 } }, 11, 13,
      true, "Combo", "Combo", false, "Mic" },
    { "twoDevicesOfSavedOutputNameFallBackToDefault",
      trayClosed, savedSetup ("USB", ""), {},
      { { 11, "Speakers", 2, 0 }, { 21, "USB", 2, 0 }, { 22, "USB", 2, 0 } }, 11, 0,
      true, "Speakers", "", true, "" },
    { "savedOutputWithoutOutputChannelsFallsBackToDefault",
      trayClosed, savedSetup ("Mic", ""), {}, usualDevices(), 12, 13,
      true, "Combo", "", true, "" },
    { "savedOutputMatchedByteForByteOnly",
      trayClosed, savedSetup ("combo", ""), {}, usualDevices(), 11, 13,
      true, "Speakers", "", true, "" },
    { "savedOutputWithTrailingSpaceNotMatched",
      trayClosed, savedSetup ("Combo ", ""), {}, usualDevices(), 11, 13,
      true, "Speakers", "", true, "" },
    { "legacyDeviceNameServesBothDirections",
      trayOpen, "<DEVICESETUP deviceType=\"ALSA\" audioDeviceName=\"Combo\" audioOutputDeviceName=\"Speakers\"/>",
      {}, usualDevices(), 11, 13,
      true, "Combo", "Combo", false, "Combo" },
    { "aggregateDeviceNeverChosenByName",
      trayClosed, savedSetup (aggregate, ""), {},
      { { 11, "Speakers", 2, 0 }, { 31, aggregate, 2, 2 } }, 11, 0,
      true, "Speakers", "", true, "" },
    { "aggregatePreferredInputNeverChosen",
      trayOpen, savedSetup ("Speakers", aggregate), {},
      { { 11, "Speakers", 2, 0 }, { 31, aggregate, 2, 2 }, { 13, "Mic", 0, 1 } }, 11, 13,
      true, "Speakers", "Mic", false, juce::String (aggregate) },
    { "noOutputAtAllRemovesSetup",
      trayOpen, savedSetup ("Combo", "Mic"), {}, { { 13, "Mic", 0, 1 } }, 0, 13,
      false, "", "", true, "Mic" },
    { "emptyDeviceListRemovesSetup",
      trayOpen, savedSetup ("Combo", "Mic"), {}, {}, 0, 0,
      false, "", "", true, "Mic" },
    { "defaultOutputWithoutChannelsRemovesSetup",
      trayClosed, {}, {}, usualDevices(), 13, 13,
      false, "", "", true, "" },
    { "nothingSavedUsesDefaults",
      {}, {}, {}, usualDevices(), 12, 13,
      true, "Combo", "", true, "" },
    { "unreadableFilterStateCountsAsClosedTray",
      "not a state", savedSetup ("Combo", "Mic"), {}, usualDevices(), 11, 13,
      true, "Combo", "", true, "Mic" },
    { "filterStateThatIsNoStateBlockCountsAsClosedTray",
      "12.AAAAAAAAAAAAAAAA", savedSetup ("Combo", "Mic"), {}, usualDevices(), 11, 13,
      true, "Combo", "", true, "Mic" },
    { "trayFlagReadWithLeadingSpaceAndYes",
      filterStateWithTray ("  yes"), savedSetup ("Combo", "Mic"), {}, usualDevices(), 11, 13,
      true, "Combo", "Mic", false, "Mic" },
    { "trayAttributeMissingCountsAsClosed",
      filterStateWithTray (""), savedSetup ("Combo", "Mic"), {}, usualDevices(), 11, 13,
      true, "Combo", "", true, "Mic" },
    { "hostileSetupTextCountsAsNoSavedNames",
      trayOpen, "<DEVICESETUP audioOutputDeviceName=\"Combo", "Mic", usualDevices(), 11, 13,
      true, "Speakers", "Mic", false, "Mic" },
    { "longUtf8NameMatchedInFull",
      trayClosed, savedSetup (juce::String::fromUTF8 (longName.c_str()), ""), {},
      { { 11, "Speakers", 2, 0 }, { 41, longName, 2, 0 } }, 11, 0,
      true, longName, "", true, "" },
};

// A parameterised suite over selectionCases.
class DeviceSelectionTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P (DeviceSelectionTable, WritesExpectedSettings)
{
    const auto& c = GetParam();
    juce::PropertySet settings;

    // Empty fields leave the key unset, so "absent" and "empty" are not confused.
    if (c.filterState.isNotEmpty())
        settings.setValue ("filterState", c.filterState);
    if (c.audioSetup.isNotEmpty())
        settings.setValue ("audioSetup", c.audioSetup);
    if (c.preferredBefore.isNotEmpty())
        settings.setValue ("cantrelPlayerPreferredInput", c.preferredBefore);

    FakeDeviceService service;
    service.devices = c.devices;
    service.defaultOutput = c.defaultOutput;
    service.defaultInput = c.defaultInput;

    selectCantrelPlayerStartupDevices (settings, service);

    const auto setup = settings.getXmlValue ("audioSetup");

    if (c.expectSetup)
    {
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName").toStdString(), c.output);
        EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName").toStdString(), c.input);
        // The input attribute is written even when empty; audioDeviceInChans is written only when
        // there is an input.
        EXPECT_TRUE (setup->hasAttribute ("audioInputDeviceName"));
        EXPECT_EQ (setup->hasAttribute ("audioDeviceInChans"), ! c.input.empty());
    }
    else
    {
        EXPECT_FALSE (settings.containsKey ("audioSetup"));
    }

    // shouldMuteInput is written in every case, including when the setup is removed.
    ASSERT_TRUE (settings.containsKey ("shouldMuteInput"));
    EXPECT_EQ (settings.getBoolValue ("shouldMuteInput"), c.mute);
    // The preferred input stays absent unless a name was saved or already set.
    EXPECT_EQ (settings.containsKey ("cantrelPlayerPreferredInput"), c.preferredAfter.isNotEmpty());
    EXPECT_EQ (settings.getValue ("cantrelPlayerPreferredInput"), c.preferredAfter);
}

// Each test is named after its label.
INSTANTIATE_TEST_SUITE_P (Cases, DeviceSelectionTable, ::testing::ValuesIn (selectionCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (DeviceSelection, WritesTheDeviceSetupElementExactly)
{
    juce::PropertySet settings;
    settings.setValue ("filterState", trayOpen);
    settings.setValue ("audioSetup", savedSetup ("Combo", "Mic"));
    FakeDeviceService service;
    service.devices = usualDevices();

    // Both names match, so no default name is recorded.
    const auto startup = selectCantrelPlayerStartupDevices (settings, service);
    EXPECT_TRUE (startup.outputMatched);
    EXPECT_TRUE (startup.inputMatched);
    EXPECT_TRUE (startup.outputHasInput);
    EXPECT_TRUE (startup.defaultOutputName.empty());
    EXPECT_TRUE (startup.defaultInputName.empty());

    const auto setup = settings.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getTagName(), "DEVICESETUP");
    EXPECT_EQ (setup->getNumChildElements(), 0);

    // Both the set of attributes and their order are fixed.
    const juce::StringArray expectedNames { "deviceType", "audioOutputDeviceName", "audioInputDeviceName",
                                            "audioDeviceRate", "audioDeviceBufferSize",
                                            "audioDeviceOutChans", "audioDeviceInChans" };
    ASSERT_EQ (setup->getNumAttributes(), expectedNames.size());

    for (int i = 0; i < expectedNames.size(); ++i)
        EXPECT_EQ (setup->getAttributeName (i), expectedNames[i]);

    // "FakeType" comes from the fake service; rate and buffer size are written as 0, and both
    // channel masks as "11".
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "FakeType");
    EXPECT_EQ (setup->getDoubleAttribute ("audioDeviceRate", -1.0), 0.0);
    EXPECT_EQ (setup->getIntAttribute ("audioDeviceBufferSize", -1), 0);
    EXPECT_EQ (setup->getStringAttribute ("audioDeviceOutChans"), "11");
    EXPECT_EQ (setup->getStringAttribute ("audioDeviceInChans"), "11");
}

// Defaults are looked up and named only when the saved names fail to match.
TEST (DeviceSelection, DefaultNamesRecordedOnlyWhenNeeded)
{
    juce::PropertySet settings;
    settings.setValue ("filterState", trayOpen);
    settings.setValue ("audioSetup", savedSetup ("Gone", "Gone"));
    FakeDeviceService service;
    service.devices = usualDevices();
    service.defaultOutput = 11;
    service.defaultInput = 13;

    const auto startup = selectCantrelPlayerStartupDevices (settings, service);
    EXPECT_FALSE (startup.outputMatched);
    EXPECT_EQ (startup.defaultOutputName, "Speakers");
    // Speakers has no input channels.
    EXPECT_FALSE (startup.outputHasInput);
    EXPECT_FALSE (startup.inputMatched);
    EXPECT_EQ (startup.defaultInputName, "Mic");
}

TEST (DeviceSelection, UniqueMatchIsByteExact)
{
    // NamedDevice entries are id and name.
    const std::vector<NamedDevice> devices { { 1, "Out" }, { 2, "Dup" }, { 3, "Dup" }, { 4, "Caf\xc3\xa9" } };

    // The id of the single device whose name is byte-equal, else 0. Case, a trailing space, a
    // prefix, a duplicate name, an empty name and an empty list all give 0.
    EXPECT_EQ (uniqueMatch (devices, "Out"), 1u);
    EXPECT_EQ (uniqueMatch (devices, "Caf\xc3\xa9"), 4u);
    EXPECT_EQ (uniqueMatch (devices, "out"), 0u);
    EXPECT_EQ (uniqueMatch (devices, "Out "), 0u);
    EXPECT_EQ (uniqueMatch (devices, "Ou"), 0u);
    EXPECT_EQ (uniqueMatch (devices, "Dup"), 0u);
    EXPECT_EQ (uniqueMatch (devices, ""), 0u);
    EXPECT_EQ (uniqueMatch ({}, "Out"), 0u);
}

TEST (DeviceSelection, ListSkipsUnnamedAndPrivateDevices)
{
    FakeDeviceService service;
    // Id 0, an empty name and the aggregate are left out, which leaves only id 7.
    service.devices = { { 0, "Zero", 2, 0 }, { 5, "", 2, 0 }, { 6, aggregate, 2, 0 }, { 7, "Kept", 2, 0 } };

    const auto devices = listNamedDevices (service);
    ASSERT_EQ (devices.size(), 1u);
    EXPECT_EQ (devices[0].id, 7u);
    EXPECT_EQ (devices[0].name, "Kept");
}

// The store's own save delay is 60 s, so a second store can see the result only if the selection
// saved it itself.
TEST (DeviceSelection, WritesTheSettingsFileAtOnce)
{
    const auto folder = createUniqueTempFolder ("cantrel-devices");
    ASSERT_TRUE (folder.isDirectory());

    juce::PropertiesFile::Options options;
    options.applicationName = "Selection";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    options.millisecondsBeforeSaving = 60000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    {
        juce::PropertiesFile settings (options);
        FakeDeviceService service;
        service.devices = usualDevices();
        service.defaultOutput = 12;
        // The default output 12 is Combo. With nothing saved, no input is written and the input is
        // muted.
        runCantrelPlayerStartupDeviceSelection (settings, service);

        // Read by a second store while the first still holds its timer.
        juce::PropertiesFile reread (options);
        const auto setup = reread.getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Combo");
        EXPECT_TRUE (reread.getBoolValue ("shouldMuteInput"));
    }

    // Removes the temporary folder and the settings file in it.
    folder.deleteRecursively();
}
} // namespace
