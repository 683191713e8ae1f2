/*
 * Drives the settings file code through damaged, hostile and failing files and checks which files
 * are left in the folders afterwards. The fixture points a toolkit settings store at a fresh
 * temporary folder, writes reference files with the toolkit's own writer into a second folder, and
 * copies their bytes into place. The tests cover: a save that is cut short by a file size limit,
 * settings reached through a symbolic link, files the screening moves aside or keeps as a
 * ".damaged" copy, values it drops, text forms the toolkit reads, and the cleanup of temporary
 * files left behind by writes. Most tests end by comparing the full folder listing, so any stray
 * file fails them.
 */
#include "app/CantrelPlayerStandaloneApp.h"
#include "app/SettingsFileSaving.h"
#include "app/SettingsFileScreening.h"
#include "app/SettingsFileWriting.h"
#include "app/UserSettingsOpening.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// folder is the settings folder the store writes to; elsewhere holds reference files and link
// targets; memoryOnly is passed to the opener, and one test expects it to stay null for readable
// files.
struct SettingsFileFaults : ::testing::Test
{
    juce::File folder;
    juce::File elsewhere;
    juce::File settingsFile;
    juce::ApplicationProperties store;
    std::unique_ptr<juce::PropertiesFile> memoryOnly;

    void SetUp() override
    {
        folder = createUniqueTempFolder ("cantrel-settings-faults");
        elsewhere = createUniqueTempFolder ("cantrel-settings-elsewhere");
        // Only the folder is changed from the application's own options, so the store's file name,
        // and with it settingsFile, stay the ones the application uses.
        auto options = cantrelPlayerSettingsOptions();
        options.folderName = folder.getFullPathName();
        store.setStorageParameters (options);
        settingsFile = folder.getChildFile ("Cantrel Player.settings");
    }

    void TearDown() override
    {
        // The store is closed before its folder is deleted, so nothing still has the file open.
        store.closeFiles();
        folder.deleteRecursively();
        elsewhere.deleteRecursively();
    }

    // "name kind" for each entry, hidden ones too, sorted; kind: f file, l link, p FIFO, d folder.
    static juce::String listing (const juce::File& dir)
    {
        juce::StringArray result;
        // Uses opendir and lstat rather than the toolkit's file search, so hidden names are listed
        // and a link is reported as itself, not as its target. A folder that cannot be opened
        // gives an empty string.
        if (auto* stream = ::opendir (dir.getFullPathName().toRawUTF8()))
        {
            while (auto* entry = ::readdir (stream))
            {
                const juce::String name (entry->d_name);
                if (name == "." || name == "..")
                    continue;

                struct stat info {};
                ::lstat (dir.getChildFile (name).getFullPathName().toRawUTF8(), &info);
                // A link is checked first, then FIFO and folder; any other kind, a socket for
                // example, counts as "f".
                result.add (name + (S_ISLNK (info.st_mode) ? " l" : S_ISFIFO (info.st_mode) ? " p" : S_ISDIR (info.st_mode) ? " d" : " f"));
            }
            ::closedir (stream);
        }
        // A case-sensitive sort in byte order, so ".Cantrel…" comes before "Cantrel…", which comes
        // before "good…".
        result.sort (false);
        return result.joinIntoString (", ");
    }

    // Builds a base64-encoded state holding one library of `songs` songs, for example songs 2
    // gives /music/1.flac and /music/2.flac, optionally followed by extraDepth empty nested <x>
    // elements.
    static juce::String savedStateWithSongs (int songs, int extraDepth = 0)
    {
        juce::String text ("<PARAMETERS activeLibrary=\"Practice\"><LIBRARY name=\"Practice\" selectedSongIndex=\"-1\">");
        for (int i = 1; i <= songs; ++i)
            text << "<SONG path=\"/music/" << i << ".flac\" title=\"song-" << i << "\" duration=\"1.0\"/>";
        text << "</LIBRARY>" << juce::String::repeatedString ("<x>", extraDepth) << juce::String::repeatedString ("</x>", extraDepth)
             << "</PARAMETERS>";

        juce::MemoryBlock block;
        if (extraDepth == 0)
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        else
        {
            // Framed by hand: the toolkit's reader cannot take the deep one.
            const auto utf8 = text.toStdString();
            // Both words are stored little-endian on any host; the second is the text's byte count
            // without its terminator, while the append below also copies the terminating zero
            // (size() + 1).
            const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                            juce::ByteOrder::swapIfBigEndian ((juce::uint32) utf8.size()) };
            block.append (header, sizeof (header));
            block.append (utf8.data(), utf8.size() + 1);
        }
        return block.toBase64Encoding();
    }

    // Writes a settings file with the toolkit's writer, holding values that need escaping
    // (non-ASCII, quotes, entities, a newline, a tab, angle brackets), and returns its bytes. The
    // file stays in elsewhere so that later code can read it again.
    juce::MemoryBlock goodSettings (int songs)
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile writer (elsewhere.getChildFile ("good.settings"), options);
        writer.setValue ("audioSetup", juce::String::fromUTF8 ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Caf\xc3\xa9 &quot;Out&quot; &amp; &lt;1&gt;\"/>"));
        writer.setValue ("lastStateFile", "/home/x/line\nbreak\ttab \"quoted\" <angle> &amp;");
        writer.setValue ("filterState", savedStateWithSongs (songs));
        EXPECT_TRUE (writer.save());
        juce::MemoryBlock data;
        writer.getFile().loadFileAsData (data);
        return data;
    }

    // An empty settings folder holding only a settings file of these bytes.
    bool startOverWith (const std::string& bytes)
    {
        // Closing first keeps the store from holding or rewriting the old file; afterwards the
        // folder holds only settingsFile.
        store.closeFiles();
        folder.deleteRecursively();
        return folder.createDirectory() && settingsFile.replaceWithData (bytes.data(), bytes.size());
    }

    juce::MemoryBlock fileData (const juce::File& file) const
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }
};

// Every write ends after `limit` bytes of a file, as on a disk that is nearly
// full; the signal that would end the process is ignored, so write() fails.
struct FileSizeLimit
{
    // Lowers only the soft limit, so the hard limit saved here still lets the destructor restore
    // the old value. The limit and the signal handler are process-wide while the object lives.
    explicit FileSizeLimit (rlim_t limit)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        // With SIGXFSZ ignored, writing past the limit makes write() fail with an error instead of
        // ending the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (SettingsFileFaults, TheDocumentIsTheOneTheToolkitWrites)
{
    const auto written = goodSettings (3);

    juce::PropertiesFile reread (elsewhere.getChildFile ("good.settings"), juce::PropertiesFile::Options());
    // The document rebuilt from the reread file must match the written bytes exactly.
    EXPECT_EQ (CantrelSettingsSaving::documentFor (reread), written);

    // And the screening passes what the toolkit writes, odd values and all.
    ASSERT_TRUE (settingsFile.replaceWithData (written.getData(), written.getSize()));
    EXPECT_EQ (CantrelSettingsScreening::screen (settingsFile), CantrelSettingsScreening::Outcome::readable);
    EXPECT_EQ (listing (folder), "Cantrel Player.settings f");
}

TEST_F (SettingsFileFaults, AWriteThatFailsPartWayLeavesTheOldFileWhole)
{
    // 40 songs make the file larger than 2048 bytes, so the limited write stops partway through.
    const auto old = goodSettings (40);
    ASSERT_GT (old.getSize(), 2048u);
    ASSERT_TRUE (settingsFile.replaceWithData (old.getData(), old.getSize()));

    auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
    ASSERT_NE (settings, nullptr);
    // A change, so both saves below have something to write.
    settings->setValue ("windowX", 10);

    {
        const FileSizeLimit limit (2048);
        EXPECT_FALSE (CantrelSettingsSaving::saveIfNeeded (*settings));
        EXPECT_FALSE (settings->saveIfNeeded()); // the toolkit's own writer stays off
    }

    // After the failed save the old bytes are intact, no temporary file is left, and the change is
    // still waiting to be saved.
    EXPECT_EQ (fileData (settingsFile), old);
    EXPECT_EQ (listing (folder), "Cantrel Player.settings f");
    EXPECT_TRUE (settings->needsToBeSaved());

    // With room again, the change is written.
    EXPECT_TRUE (CantrelSettingsSaving::saveIfNeeded (*settings));
    // Read back through a new PropertiesFile, so the check sees what is on disk rather than the
    // open settings.
    EXPECT_EQ (juce::PropertiesFile (settingsFile, {}).getIntValue ("windowX"), 10);
    EXPECT_EQ (listing (folder), "Cantrel Player.settings f");
}

TEST_F (SettingsFileFaults, ALinkToAFileStaysALink)
{
    const auto target = elsewhere.getChildFile ("kept.settings");
    const auto old = goodSettings (2);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    ASSERT_TRUE (target.createSymbolicLink (settingsFile, false));

    const juce::String text ("<PROPERTIES/>\n");
    // The write goes through the link: the link stays a link, the target gets the new text, and no
    // temporary file is left beside the target.
    ASSERT_TRUE (CantrelSettingsFile::replaceWith (settingsFile, text.toRawUTF8(), (size_t) text.length()));
    EXPECT_EQ (listing (folder), "Cantrel Player.settings l");
    EXPECT_EQ (listing (elsewhere), "good.settings f, kept.settings f");
    EXPECT_EQ (target.loadFileAsString(), text);

    // A failing write leaves the target as it was, and nothing beside it.
    {
        // 4 bytes is less than either text, so this write cannot finish.
        const FileSizeLimit limit (4);
        EXPECT_FALSE (CantrelSettingsFile::replaceWith (settingsFile, old.getData(), old.getSize()));
    }
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_EQ (listing (elsewhere), "good.settings f, kept.settings f");

    // A dangling link is replaced by the file, as the toolkit's writer did.
    ASSERT_TRUE (target.deleteFile());
    // With its target deleted the link dangles; it is replaced by a regular file and no target is
    // created.
    ASSERT_TRUE (CantrelSettingsFile::replaceWith (settingsFile, text.toRawUTF8(), (size_t) text.length()));
    EXPECT_EQ (listing (folder), "Cantrel Player.settings f");
    EXPECT_FALSE (target.exists());
}

TEST_F (SettingsFileFaults, HostileFilesAreKeptAndTheStartIsFresh)
{
    using Outcome = CantrelSettingsScreening::Outcome;
    // Each hostile text is the good one with one change: deep nesting inside a value placed before
    // the closing tag, a document type with an entity in place of the XML declaration (everything
    // after "?>" is kept), or a two-byte UTF-8 sequence cut off after its first byte.
    const auto good = goodSettings (40);
    const std::string goodText (static_cast<const char*> (good.getData()), good.getSize());
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);

    auto nested = goodText;
    nested.replace (nested.find ("</PROPERTIES>"), 0, "<VALUE name=\"n\">" + deep.toStdString() + "</VALUE>");
    const auto withDocumentType = "<!DOCTYPE p [<!ENTITY e \"<a><a>\">]>" + goodText.substr (goodText.find ("?>") + 2);
    auto brokenUtf8 = goodText;
    brokenUtf8.replace (brokenUtf8.find ("</PROPERTIES>"), 0, "<VALUE name=\"note\" val=\"Caf\xc3\"/>");

    enum class Make { text, fifo, large };
    const struct
    {
        const char* name;
        Make make;
        std::string bytes;
        Outcome outcome;
        const char* kept; // the damaged name's kind: "f" a file, "p" the FIFO moved aside
    } cases[] = {
        { "a FIFO", Make::fifo, {}, Outcome::movedAside, "p" },
        { "100,000 levels of nesting", Make::text, nested, Outcome::replacedByFreshSettings, "f" },
        { "an entity defined in a document type", Make::text, withDocumentType, Outcome::replacedByFreshSettings, "f" },
        { "larger than a settings file can be", Make::large, {}, Outcome::movedAside, "f" },
        { "a broken UTF-8 sequence", Make::text, brokenUtf8, Outcome::mended, "f" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty folder and a closed store.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        store.closeFiles();

        if (c.make == Make::fifo)
            ASSERT_EQ (::mkfifo (settingsFile.getFullPathName().toRawUTF8(), 0600), 0);
        else if (c.make == Make::large)
        {
            ASSERT_TRUE (settingsFile.create().wasOk());
            // truncate makes a file one byte over the limit without writing any data into it.
            ASSERT_EQ (::truncate (settingsFile.getFullPathName().toRawUTF8(), CantrelSettingsScreening::maxSettingsFileBytes + 1), 0);
        }
        else
            ASSERT_TRUE (settingsFile.replaceWithData (c.bytes.data(), c.bytes.size()));

        EXPECT_EQ (CantrelSettingsScreening::screen (settingsFile), c.outcome);
        auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
        ASSERT_NE (settings, nullptr);

        // A mended file keeps the reference file's state; every other outcome starts with no
        // values at all.
        if (c.outcome == Outcome::mended)
            EXPECT_EQ (settings->getValue ("filterState"), juce::PropertiesFile (elsewhere.getChildFile ("good.settings"), {}).getValue ("filterState"));
        else
            EXPECT_EQ (settings->getAllProperties().size(), 0);

        settings->setValue ("windowX", 1);
        ASSERT_TRUE (CantrelSettingsSaving::saveIfNeeded (*settings));
        // After a save, the folder holds the fresh file and the damaged name; the FIFO keeps its
        // kind under that name.
        EXPECT_EQ (listing (folder), juce::String ("Cantrel Player.settings f, Cantrel Player.settings.damaged ") + c.kept);

        // The FIFO and oversized cases have no bytes, so only the text cases check that the copy
        // matches the original exactly.
        if (! c.bytes.empty())
            EXPECT_EQ (fileData (folder.getChildFile ("Cantrel Player.settings.damaged")), juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
    }
}

TEST_F (SettingsFileFaults, AnUnreadableStateOrValueIsKeptBeforeItIsReplaced)
{
    // Three unreadable states, one of them with a negative size before the dot of its base64 form,
    // and one XML value too deep to read; each sits beside a good windowX value.
    const struct
    {
        const char* name;
        const char* key;
        juce::String value;
    } cases[] = {
        { "a state nested 100,000 deep", "filterState", savedStateWithSongs (40, 100000) },
        { "a state of a negative size", "filterState", "-5.ABCD" },
        { "a state that is no state block", "filterState", juce::MemoryBlock ("nonsense", 8).toBase64Encoding() },
        { "an XML value nested 10,000 deep", "audioSetup", juce::String::repeatedString ("<a>", 10000) + juce::String::repeatedString ("</a>", 10000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        store.closeFiles();

        // Written as the toolkit writes it: an XML value is escaped into "val"
        // when it does not parse, which the deep one cannot.
        juce::XmlElement doc ("PROPERTIES");
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", c.key);
        e->setAttribute ("val", c.value);
        doc.createNewChildElement ("VALUE")->setAttribute ("name", "windowX");
        doc.getChildElement (1)->setAttribute ("val", "12");
        ASSERT_TRUE (doc.writeTo (settingsFile));
        const auto original = fileData (settingsFile);

        auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
        ASSERT_NE (settings, nullptr);
        // Only the bad key is dropped; windowX survives, and the copy holds the file as it was
        // before it was opened.
        EXPECT_FALSE (settings->containsKey (c.key));
        EXPECT_EQ (settings->getIntValue ("windowX"), 12);
        EXPECT_EQ (fileData (folder.getChildFile ("Cantrel Player.settings.damaged")), original);

        ASSERT_TRUE (CantrelSettingsSaving::saveIfNeeded (*settings));
        // Saving leaves exactly the fresh file and the one copy.
        EXPECT_EQ (listing (folder), "Cantrel Player.settings f, Cantrel Player.settings.damaged f");
    }

    // A readable state leaves no copy.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    store.closeFiles();
    const auto good = goodSettings (40);
    ASSERT_TRUE (settingsFile.replaceWithData (good.getData(), good.getSize()));
    auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->getValue ("filterState").isNotEmpty());
    EXPECT_EQ (listing (folder), "Cantrel Player.settings f");
}

TEST_F (SettingsFileFaults, EveryFormTheToolkitReadsKeepsItsValues)
{
    const auto good = goodSettings (40);
    const std::string written (static_cast<const char*> (good.getData()), good.getSize());
    // Replaces every occurrence, and resumes the search after the inserted text, so a replacement
    // that contains `from`, such as "&" to "&amp;", cannot loop: "&&" becomes "&amp;&amp;".
    const auto replaced = [] (std::string text, const std::string& from, const std::string& to)
    {
        for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);
        return text;
    };

    auto escapedPath = written;
    // Adds a second lastStateFile value, so the same key appears twice; which one wins is taken
    // from the toolkit's own reading below.
    escapedPath.replace (escapedPath.find ("</PROPERTIES>"), 0,
                         "  <VALUE name=\"lastStateFile\" val=\"/" + replaced (std::string (4000, '&'), "&", "&amp;") + "\"/>\n");

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "as written", written },
        { "a UTF-8 byte-order mark", "\xef\xbb\xbf" + written },
        { "form feeds between attributes", replaced (written, "\" val=", "\"\f\fval=") },
        { "vertical tabs and carriage returns around attributes", replaced (written, " name=", "\v\r\n\tname=") },
        { "no line breaks, Windows line breaks", replaced (replaced (written, "\n", ""), ">", ">\r\n") },
        { "a path of 4,000 escaped ampersands", escapedPath },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (startOverWith (c.bytes));

        // What the toolkit's own store reads from the same bytes.
        const auto reference = elsewhere.getChildFile ("reference.settings");
        ASSERT_TRUE (reference.replaceWithData (c.bytes.data(), c.bytes.size()));
        juce::PropertiesFile toolkit (reference, {});
        // The expected values are whatever the toolkit's store reads from the same bytes, and
        // there must be at least three.
        ASSERT_GE (toolkit.getAllProperties().size(), 3);

        EXPECT_EQ (CantrelSettingsScreening::screen (settingsFile), CantrelSettingsScreening::Outcome::readable);
        auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
        ASSERT_NE (settings, nullptr);
        // For a readable file the opener leaves memoryOnly null, and opening does not rewrite the
        // file's bytes.
        EXPECT_EQ (memoryOnly, nullptr);
        EXPECT_EQ (settings->getAllProperties(), toolkit.getAllProperties());
        EXPECT_EQ (listing (folder), "Cantrel Player.settings f");
        EXPECT_EQ (fileData (settingsFile), juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
    }
}

TEST_F (SettingsFileFaults, TextTheReaderWouldTakeLongOverIsKeptAndTheStartIsFresh)
{
    const auto good = goodSettings (40);
    const std::string goodText (static_cast<const char*> (good.getData()), good.getSize());
    const auto withValue = [&] (const std::string& value)
    {
        auto text = goodText;
        // Inserts the given text just before the closing tag of the good file.
        return text.replace (text.find ("</PROPERTIES>"), 0, value);
    };

    std::string manyValues, manyAttributes = "<VALUE name=\"many\"";
    for (int i = 0; i < 5000; ++i)
    {
        manyValues += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"\"/>";
        manyAttributes += " a" + std::to_string (i) + "=\"\"";
    }

    std::string ampersands, references;
    // 800,000 copies of "&amp;" come to 4,000,000 bytes; 200,000 nine-byte references come to
    // 1,800,000 bytes.
    for (int i = 0; i < 800000; ++i)
        ampersands += "&amp;";
    for (int i = 0; i < 200000; ++i)
        references += "&#x10000;";

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "4 MB of escaped ampersands in a value", withValue ("<VALUE name=\"notes\" val=\"" + ampersands + "\"/>") },
        { "character references in a value", withValue ("<VALUE name=\"notes\" val=\"" + references + "\"/>") },
        { "escaped ampersands in a child element's value",
          withValue ("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"" + ampersands + "\"/></VALUE>") },
        { "5,000 values", withValue (manyValues) },
        { "5,000 attributes on one element", withValue (manyAttributes + "/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (startOverWith (c.bytes));

        // Goes no further when the toolkit's reader would get the text.
        if (CantrelSettingsScreening::screen (settingsFile) != CantrelSettingsScreening::Outcome::replacedByFreshSettings)
        {
            ADD_FAILURE() << "the screen passes it";
            continue;
        }

        // The copy holds the original bytes exactly, and the settings open with no values.
        EXPECT_EQ (fileData (folder.getChildFile ("Cantrel Player.settings.damaged")), juce::MemoryBlock (c.bytes.data(), c.bytes.size()));

        auto* settings = openCantrelPlayerUserSettings (store, memoryOnly);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getAllProperties().size(), 0);
    }
}

TEST_F (SettingsFileFaults, AStartRemovesOnlyTheTemporaryFilesOfWritesThatEnded)
{
    const auto target = elsewhere.getChildFile ("kept.settings");
    const auto old = goodSettings (2);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    ASSERT_TRUE (target.createSymbolicLink (settingsFile, false));

    // Temporary-looking names left by ended writes, one of them beside the link's target; the test
    // expects all of them to be removed, whatever the length of their suffix.
    const char* leftovers[] = { ".Cantrel Player.settings.writing-0123456789abcdef", ".Cantrel Player.settings.writing-5" };
    for (const auto* name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (old.getData(), old.getSize()));
    ASSERT_TRUE (elsewhere.getChildFile (".kept.settings.writing-ffffffffffffff00").replaceWithText ("cut"));

    // One that another instance is writing right now holds a lock; other
    // names are no temporary files of ours.
    const auto live = elsewhere.getChildFile (".kept.settings.writing-77");
    // Kept because they do not match: a suffix of letters, a name with no leading dot, and the
    // damaged copy.
    const char* others[] = { ".Cantrel Player.settings.writing-notes", "Cantrel Player.settings.writing-1", ".Cantrel Player.settings.damaged" };
    ASSERT_TRUE (live.replaceWithText ("<PROP"));
    for (const auto* name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("kept"));

    const auto liveFd = ::open (live.getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (liveFd, 0);
    // The exclusive lock is held while the settings are opened and released only afterwards, so
    // the live file counts as being written.
    ASSERT_EQ (::flock (liveFd, LOCK_EX), 0);

    ASSERT_NE (openCantrelPlayerUserSettings (store, memoryOnly), nullptr);
    ::close (liveFd);

    // Only the kept names remain in the settings folder, and the link is still a link.
    EXPECT_EQ (listing (folder), ".Cantrel Player.settings.damaged f, .Cantrel Player.settings.writing-notes f, "
                                 "Cantrel Player.settings l, Cantrel Player.settings.writing-1 f");
    // In elsewhere, the locked file survives while the leftover beside the target is gone.
    EXPECT_EQ (listing (elsewhere), ".kept.settings.writing-77 f, good.settings f, kept.settings f");
    // The link's target still holds its old bytes.
    EXPECT_EQ (fileData (target), old);
}
