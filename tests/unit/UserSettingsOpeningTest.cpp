/*
 * Tests how openCantrelPlayerUserSettings opens the user settings file and how
 * keepDamagedSettingsCopy moves aside a settings path that cannot be read. Each test gets its own
 * temporary folder, with the store pointed at it, and writes or damages the file directly before
 * opening it. An unreadable file or folder is expected to be moved aside whole under a ".damaged"
 * name, or ".damaged-2" when that name is taken. Missing, empty or well-formed files must leave no
 * copy.
 */
#include "app/CantrelPlayerStandaloneApp.h"
#include "app/SettingsFileSaving.h"
#include "app/UserSettingsOpening.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct UserSettingsOpening : ::testing::Test
{
    juce::File folder;
    juce::File settingsFile;
    juce::ApplicationProperties store;
    std::unique_ptr<juce::PropertiesFile> memoryOnly;

    void SetUp() override
    {
        folder = createUniqueTempFolder ("cantrel-settings");
        auto options = cantrelPlayerSettingsOptions();
        options.folderName = folder.getFullPathName(); // absolute, as the application's is
        // A negative delay turns off JUCE's timed saving, so the file on disk changes only when a
        // test saves it.
        options.millisecondsBeforeSaving = -1;
        store.setStorageParameters (options);
        // The name the store is expected to use, so tests can write and read that file directly.
        settingsFile = folder.getChildFile ("Cantrel Player.settings");
    }

    void TearDown() override
    {
        // Closing first releases the store's open settings before the folder is deleted beneath
        // it.
        store.closeFiles();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        folder.deleteRecursively();
    }

    juce::String fileText (const juce::String& name) const { return folder.getChildFile (name).loadFileAsString(); }
};
} // namespace

TEST_F (UserSettingsOpening, ARemovedKeyStaysRemoved)
{
    // Written with default options, outside the store, so the store has to read it from disk.
    juce::PropertiesFile writer (settingsFile, {});
    writer.setValue ("audioSetup", "<DEVICESETUP audioOutputDeviceName=\"Ghost Interface\"/>");
    writer.setValue ("windowX", 12);
    ASSERT_TRUE (writer.save());

    auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
    ASSERT_NE (settings, nullptr);
    ASSERT_EQ (settings->getFile(), settingsFile); // the file stays where it is
    EXPECT_TRUE (settings->getValue ("audioSetup").contains ("Ghost Interface"));

    settings->removeValue ("audioSetup");
    EXPECT_FALSE (settings->containsKey ("audioSetup"));
    EXPECT_EQ (settings->getValue ("audioSetup"), "");
    EXPECT_EQ (settings->getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (settings->getIntValue ("windowX"), 12);
    // No fallback set, and a single entry in the folder, show that a readable file produces no
    // damaged copy.
    EXPECT_EQ (settings->getFallbackPropertySet(), nullptr);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (UserSettingsOpening, ADamagedFileIsKeptAsACopyAndTheStartIsFresh)
{
    // The XML stops partway through an attribute value, so it cannot be parsed.
    const juce::String damaged ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"3");
    ASSERT_TRUE (settingsFile.replaceWithData (damaged.toRawUTF8(), damaged.getNumBytesAsUTF8()));
    const juce::String earlier ("an earlier copy");
    // An existing ".damaged" file takes the first name, so the new copy must become ".damaged-2"
    // and the earlier copy must stay untouched.
    ASSERT_TRUE (folder.getChildFile ("Cantrel Player.settings.damaged").replaceWithText (earlier));

    auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->getAllProperties().size() == 0);

    EXPECT_EQ (fileText ("Cantrel Player.settings.damaged"), earlier);
    EXPECT_EQ (fileText ("Cantrel Player.settings.damaged-2"), damaged);
    // Fresh settings in its place: the toolkit's reader never sees it.
    EXPECT_FALSE (fileText ("Cantrel Player.settings").contains ("windowX"));

    // A later save of the fresh settings must leave the kept copy as it was.
    settings->setValue ("shouldMuteInput", true);
    ASSERT_TRUE (CantrelSettingsSaving::saveIfNeeded (*settings));
    EXPECT_EQ (fileText ("Cantrel Player.settings.damaged-2"), damaged);
}

TEST_F (UserSettingsOpening, ReadableMissingOrEmptyFilesLeaveNoCopy)
{
    const struct
    {
        const char* text; // nullptr: no file
    } cases[] = { { nullptr }, { "" }, { "<?xml version=\"1.0\"?>\n<PROPERTIES/>\n" } };

    for (const auto& c : cases)
    {
        settingsFile.deleteFile();
        if (c.text != nullptr)
            ASSERT_TRUE (settingsFile.replaceWithText (c.text));

        // Closing between cases makes each open read the file anew instead of reusing the settings
        // from the previous case.
        store.closeFiles();
        ASSERT_NE (openCantrelPlayerUserSettings (store, memoryOnly), nullptr);
        EXPECT_FALSE (folder.getChildFile ("Cantrel Player.settings.damaged").exists()) << (c.text ? c.text : "(none)");
    }
}

TEST_F (UserSettingsOpening, WhatCannotBeReadIsMovedAsideWhole)
{
    // A folder where the file should be: the settings could never be written.
    ASSERT_TRUE (settingsFile.createDirectory());
    ASSERT_TRUE (settingsFile.getChildFile ("inside").replaceWithText ("kept"));

    // The returned file is where the unreadable path now lives.
    auto copy = keepDamagedSettingsCopy (settingsFile);

    EXPECT_EQ (copy, folder.getChildFile ("Cantrel Player.settings.damaged"));
    EXPECT_FALSE (settingsFile.exists());
    EXPECT_EQ (copy.getChildFile ("inside").loadFileAsString(), "kept");

    // A file its owner may not read (root reads any file).
    if (::geteuid() == 0)
        return;

    ASSERT_TRUE (settingsFile.replaceWithText ("<PROPERTIES><VALUE name=\"a\" val=\"b\"/></PROPERTIES>"));
    // Mode 0 leaves the owner unable to read the file, which makes it unreadable without being
    // malformed.
    ASSERT_EQ (::chmod (settingsFile.getFullPathName().toRawUTF8(), 0), 0);

    copy = keepDamagedSettingsCopy (settingsFile);

    EXPECT_EQ (copy, folder.getChildFile ("Cantrel Player.settings.damaged-2"));
    EXPECT_FALSE (settingsFile.exists());
    // Read access is restored only to check that the moved file kept its contents.
    ASSERT_EQ (::chmod (copy.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (copy.loadFileAsString(), "<PROPERTIES><VALUE name=\"a\" val=\"b\"/></PROPERTIES>");
}
