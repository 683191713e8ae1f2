/*
 * Exercises song-level editing through SongEditing: adding chosen files to the active library and
 * removing the current song. Adding reads each file, turns readable audio into a reference song
 * titled by its file name, and counts and explains every refusal; a library holds at most 100
 * songs. Removing picks the next current song, applies its stored values and keeps the loop. It
 * sends a managed copy to the trash only when no other song lists it, and keeps the song if the
 * trash refuses. Tests work in a fresh temporary folder or an isolated trash home and read the
 * active library back as a copy taken under libraryLock.
 */
#include "editor/SongEditing.h"
#include "support/EditorTestSupport.h"
#include "support/TrashTestHome.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using EditorTestSupport::SongSpec;

namespace
{
float parameter (CantrelPlayerAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Returns a copy of the active library taken under libraryLock, so checks read a snapshot that
// later edits do not change.
CantrelLibrary::Library activeLibrary (CantrelPlayerAudioProcessor& p)
{
    const juce::ScopedLock sl (p.libraryLock);
    return p.library.libraries[(size_t) p.library.activeLibrary];
}

juce::StringArray titles (CantrelPlayerAudioProcessor& p)
{
    juce::StringArray result;
    for (const auto& song : activeLibrary (p).songs)
        result.add (song.title);
    return result;
}

// Songs named "Song 0", "Song 1" and so on, each 60 s; the trailing number lets the removal test
// derive distinct per-song values.
std::vector<SongSpec> numberedSongs (int count)
{
    std::vector<SongSpec> specs;
    for (int i = 0; i < count; ++i)
        specs.push_back ({ "Song " + juce::String (i), 60.0 });
    return specs;
}

// A WAV whose header claims a sample rate of 0.
juce::File writeZeroRateWav (const juce::File& folder)
{
    // Starts from a valid 0.1 s sine WAV, so only the rate fields are wrong.
    auto file = EditorTestSupport::writeSineWav (folder, "zero-rate", 0.1);
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // The rate and byte rate follow the format chunk's id, size, format tag and channel count.
    auto* bytes = static_cast<char*> (data.getData());
    // The bound i + 20 keeps the whole span, from the chunk id through the byte rate (4 + 4 + 2 +
    // 2 + 4 + 4 bytes), inside the data.
    for (size_t i = 0; i + 20 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, "fmt ", 4) == 0)
        {
            std::memset (bytes + i + 12, 0, 8);
            break;
        }
    // Rewritten in place under the same name and extension, so only its content makes it
    // unreadable.
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

// Each test gets a processor and its own temporary folder, which is removed recursively after the
// test with every file written there.
struct SongFlows : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    juce::File folder;

    void SetUp() override
    {
        folder = createUniqueTempFolder ("cantrel-songs");
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Writes a sine WAV with the given name in the test folder, 0.5 s unless told otherwise, and
    // returns it.
    juce::File wav (const juce::String& name, double seconds = 0.5)
    {
        return EditorTestSupport::writeSineWav (folder, name, seconds);
    }
};
} // namespace

TEST_F (SongFlows, NinetyEightSongsTakeTwoOfFiveReadableFiles)
{
    // 98 songs leave room for two more under the 100-song limit.
    EditorTestSupport::setLibraries (processor, { { "Default", numberedSongs (98) } }, 0, 0);
    const juce::Array<juce::File> chosen { wav ("one"), wav ("two"), wav ("three"), wav ("four"), wav ("five") };
    const auto version = processor.libraryVersion.load();

    // Files are taken in the order chosen: one and two fill the library, and three, four and five
    // are refused though readable.
    const auto result = SongEditing::addFiles (processor, chosen);

    EXPECT_EQ (result.added, 2);
    EXPECT_EQ (result.rejected, 3);
    const auto library = activeLibrary (processor);
    ASSERT_EQ (library.songs.size(), 100u);
    EXPECT_EQ (library.songs[98].title, "one");
    EXPECT_EQ (library.songs[99].title, "two");
    // The selection stays at 0, and libraryVersion rises once per added song, here by 2.
    EXPECT_EQ (library.selectedSongIndex, 0);
    EXPECT_EQ (processor.libraryVersion.load(), version + 2);
}

TEST_F (SongFlows, UnreadableChoicesAreRejectedAndTheRestStillAdded)
{
    auto subfolder = folder.getChildFile ("a folder.wav");
    subfolder.createDirectory();
    auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("this is not audio");
    auto empty = folder.getChildFile ("empty.flac");
    empty.create();

    // Six refusals: an empty File, a path that does not exist, a directory named like a WAV, text
    // under a .wav name, an empty FLAC file and a WAV whose rate is 0. A refusal does not stop
    // later files, so good is still added.
    const juce::Array<juce::File> chosen { juce::File(), folder.getChildFile ("missing.wav"), subfolder, wav ("good"),
                                           text, empty, writeZeroRateWav (folder) };

    const auto result = SongEditing::addFiles (processor, chosen);

    EXPECT_EQ (result.added, 1);
    EXPECT_EQ (result.rejected, 6);
    EXPECT_EQ (titles (processor), juce::StringArray ("good"));
}

TEST_F (SongFlows, AFullLibraryTakesNothing)
{
    // 100 songs with the fourth selected; the single file is refused and counted.
    EditorTestSupport::setLibraries (processor, { { "Default", numberedSongs (100) } }, 0, 3);

    const auto result = SongEditing::addFiles (processor, { wav ("extra") });

    EXPECT_EQ (result.added, 0);
    EXPECT_EQ (result.rejected, 1);
    EXPECT_EQ (activeLibrary (processor).songs.size(), 100u);
}

TEST_F (SongFlows, NewSongsHoldTheFileTitleAndLengthAndStartAsReferences)
{
    const auto file = EditorTestSupport::writeSineWav (folder, "Scale in G", 1.5);

    // Adding the same file twice makes two songs; duplicates are not merged.
    SongEditing::addFiles (processor, { file, file });

    const auto library = activeLibrary (processor);
    ASSERT_EQ (library.songs.size(), 2u); // the same file twice is two songs
    // A new song points at the chosen file and takes its name without extension as title. Its
    // length becomes the duration (1.5 s, within 1 ms). It is a reference rather than a managed
    // copy, and starts with no tuning analysis and confidence "--".
    const auto& song = library.songs[0];
    EXPECT_EQ (song.file, file);
    EXPECT_EQ (song.title, "Scale in G");
    EXPECT_NEAR (song.duration, 1.5, 1.0e-3);
    EXPECT_FALSE (song.managedCopy);
    EXPECT_FALSE (song.tuningAnalysed);
    EXPECT_EQ (song.confidence, "--");
}

TEST_F (SongFlows, FirstSongAddedWithoutACurrentSongBecomesCurrentAndStopped)
{
    // With no current song, the first added song must become current, and this loop must be
    // cleared.
    processor.loopEnabled = true;
    processor.loopEndSeconds = 4.0;

    SongEditing::addFiles (processor, { wav ("first"), wav ("second") });

    const auto library = activeLibrary (processor);
    // Only the first of the two added songs is selected and made current, and it is loaded
    // stopped.
    EXPECT_EQ (library.selectedSongIndex, 0);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);
    EXPECT_FALSE (processor.loopEnabled.load());
    EXPECT_EQ (processor.loopEndSeconds.load(), 0.0);
    EXPECT_FALSE (processor.isPlaying());
}

TEST_F (SongFlows, AddingBesideACurrentSongLeavesSelectionAndLoopAlone)
{
    // Song 1 is current before adding.
    EditorTestSupport::setLibraries (processor, { { "Default", numberedSongs (3) } }, 0, 1);
    processor.loopEnabled = true;
    processor.loopStartSeconds = 1.0;
    processor.loopEndSeconds = 4.0;

    SongEditing::addFiles (processor, { wav ("added") });

    // The new song goes at the end without touching the selection, the current song or the loop.
    EXPECT_EQ (activeLibrary (processor).selectedSongIndex, 1);
    EXPECT_EQ (processor.currentSongIndex.load(), 1);
    EXPECT_TRUE (processor.loopEnabled.load());
    EXPECT_EQ (processor.loopEndSeconds.load(), 4.0);
}

TEST_F (SongFlows, RemovingPicksTheFollowingSongOrTheOneBeforeTheEnd)
{
    // After removal the selection keeps its index, so the following song moves into it. Removing
    // the last song selects the one before, and removing the only song leaves -1. Example: 3 songs
    // with index 2 selected leaves Song 0 and Song 1, with index 1 (Song 1) current.
    const struct
    {
        int count;
        int selected;
        int expectedSelection;
        const char* expectedCurrent;
    } cases[] = {
        { 3, 0, 0, "Song 1" },
        { 3, 1, 1, "Song 2" },
        { 3, 2, 1, "Song 1" },
        { 1, 0, -1, nullptr },
    };

    for (const auto& c : cases)
    {
        CantrelPlayerAudioProcessor p;
        EditorTestSupport::setLibraries (p, { { "Default", numberedSongs (c.count) } }, 0, c.selected);
        {
            const juce::ScopedLock sl (p.libraryLock);
            // Song 0 gets -10, Song 1 -11 and Song 2 -12, so the applied volume shows which song
            // was loaded.
            for (auto& song : p.library.libraries[0].songs)
                song.volumeDb = -10.0f - (float) song.title.getTrailingIntValue();
        }
        // 90 differs from the songs' stored speed, so applying the new current song's values is
        // visible.
        EditorTestSupport::setParameter (p, "baseSpeed", 90.0f);
        p.loopEnabled = true;
        p.loopEndSeconds = 3.0;
        const auto version = p.libraryVersion.load();

        EXPECT_EQ (SongEditing::removeCurrent (p), SongEditing::RemoveResult::removed);

        const auto library = activeLibrary (p);
        EXPECT_EQ ((int) library.songs.size(), c.count - 1);
        EXPECT_EQ (library.selectedSongIndex, c.expectedSelection);
        EXPECT_EQ (p.currentSongIndex.load(), c.expectedSelection);
        EXPECT_GT (p.libraryVersion.load(), version);
        EXPECT_TRUE (p.loopEnabled.load()); // the loop carries over
        EXPECT_EQ (p.loopEndSeconds.load(), 3.0);

        if (c.expectedCurrent != nullptr)
        {
            EXPECT_EQ (library.songs[(size_t) c.expectedSelection].title, c.expectedCurrent);
            // The new current song's stored volume and speed are applied; baseSpeed reads 100,
            // replacing the 90 set above.
            EXPECT_FLOAT_EQ (parameter (p, "songVolume"), library.songs[(size_t) c.expectedSelection].volumeDb);
            EXPECT_FLOAT_EQ (parameter (p, "baseSpeed"), 100.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ (parameter (p, "baseSpeed"), 90.0f); // nothing to apply
        }
    }
}

TEST_F (SongFlows, NothingSelectedRemovesNothing)
{
    // Selection -1 means nothing is current, so removeCurrent reports nothingSelected and both
    // songs stay.
    EditorTestSupport::setLibraries (processor, { { "Default", numberedSongs (2) } }, 0, -1);

    EXPECT_EQ (SongEditing::removeCurrent (processor), SongEditing::RemoveResult::nothingSelected);
    EXPECT_EQ (activeLibrary (processor).songs.size(), 2u);
}

namespace
{
// Needs an isolated trash home; setLibraries rebuilds the whole collection, so one test can run
// several cases.
struct RemovingManagedCopies : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    juce::File folder;

    void SetUp() override
    {
        ASSERT_TRUE (TrashTestHome::isIsolated());
        folder = TrashTestHome::scratchFolder();
    }

    juce::File file (const char* name) { return TrashTestHome::writeFile (folder.getChildFile (name)); }

    // Libraries "Active" (the first song selected) and "Other".
    void setLibraries (std::vector<std::pair<juce::File, bool>> active, std::vector<juce::File> other)
    {
        const juce::ScopedLock sl (processor.libraryLock);
        // Other selects its first song when it has any, otherwise -1.
        CantrelLibrary::Library a { "Active", {}, 0 }, b { "Other", {}, other.empty() ? -1 : 0 };
        for (const auto& [f, managed] : active)
        {
            CantrelLibrary::Song s;
            s.file = f;
            s.managedCopy = managed;
            a.songs.push_back (s);
        }
        for (const auto& f : other)
        {
            CantrelLibrary::Song s;
            s.file = f;
            b.songs.push_back (s);
        }
        processor.library.libraries = { a, b };
        processor.library.activeLibrary = 0;
        // Both the active library's selection and the processor's current index point at song 0,
        // the song removeCurrent removes.
        processor.currentSongIndex = 0;
    }
};
} // namespace

TEST_F (RemovingManagedCopies, ACopyNoOtherSongListsGoesToTheTrash)
{
    const auto copy = file ("copy.wav");
    setLibraries ({ { copy, true } }, {});

    // The copy is listed nowhere else, so it leaves the folder and the trash keeps a record of it.
    EXPECT_EQ (SongEditing::removeCurrent (processor), SongEditing::RemoveResult::removed);

    EXPECT_FALSE (copy.exists());
    EXPECT_TRUE (TrashTestHome::infoRecordFor (copy).existsAsFile());
}

TEST_F (RemovingManagedCopies, ACopyStillListedElsewhereStaysAndSoDoesItsOtherSong)
{
    const auto inOther = file ("in-other.wav");
    const auto twice = file ("twice.wav");

    const struct
    {
        const char* what;
        std::vector<std::pair<juce::File, bool>> active;
        std::vector<juce::File> other;
        juce::File file;
    } cases[] = {
        { "listed by another library", { { inOther, true } }, { inOther }, inOther },
        { "listed again in the same library", { { twice, true }, { twice, true } }, {}, twice },
        { "a reference", { { file ("reference.wav"), false } }, {}, folder.getChildFile ("reference.wav") },
    };

    // Each case rebuilds both libraries. The copy is listed by Other, listed again by Active's
    // second song, or is not managed; so the song is removed but its file stays with no trash
    // record, and the active library shrinks by one.
    for (const auto& c : cases)
    {
        setLibraries (c.active, c.other);

        EXPECT_EQ (SongEditing::removeCurrent (processor), SongEditing::RemoveResult::removed) << c.what;

        EXPECT_TRUE (c.file.existsAsFile()) << c.what;
        EXPECT_FALSE (TrashTestHome::infoRecordFor (c.file).exists()) << c.what;
        EXPECT_EQ (activeLibrary (processor).songs.size(), c.active.size() - 1) << c.what;
    }
}

TEST_F (RemovingManagedCopies, ACopyTheTrashRefusesKeepsItsSong)
{
    const auto copy = file ("refused.wav");
    setLibraries ({ { copy, true } }, {});

    // A Trash whose record folder is blocked by a file cannot take anything.
    TrashTestHome::writeFile (folder.getChildFile ("warm-up.wav"));
    // Removing a first copy is a successful trash pass, after which the trash's info folder exists
    // and can be moved aside; copy then becomes song 0 and current.
    setLibraries ({ { folder.getChildFile ("warm-up.wav"), true }, { copy, true } }, {});
    ASSERT_EQ (SongEditing::removeCurrent (processor), SongEditing::RemoveResult::removed);

    // The info folder is set aside and a plain file put at its path, so the next trash attempt
    // fails.
    auto info = TrashTestHome::trashFolder().getChildFile ("info");
    auto saved = TrashTestHome::trashFolder().getChildFile ("info-saved");
    ASSERT_TRUE (info.moveFileTo (saved));
    TrashTestHome::writeFile (info, "not a folder");

    const auto result = SongEditing::removeCurrent (processor);

    // Restored right after the call, before any ASSERT can end the test, so later tests find a
    // working trash.
    info.deleteFile();
    saved.moveFileTo (info);

    // A failed trash keeps the song: copy stays on disk, stays the only song and stays current.
    EXPECT_EQ (result, SongEditing::RemoveResult::keptBecauseTrashFailed);
    EXPECT_TRUE (copy.existsAsFile());
    const auto library = activeLibrary (processor);
    ASSERT_EQ (library.songs.size(), 1u);
    EXPECT_EQ (library.songs[0].file, copy);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);
}

namespace
{
// A file whose name holds the given bytes as they are, written beside the
// fixtures: the toolkit's strings keep bytes that are not UTF-8 unchanged.
juce::File fileWithRawName (const juce::File& folder, const char* rawName)
{
    // Writes a normal WAV first, then renames it with the C library so the new name is exactly the
    // given bytes.
    const auto written = EditorTestSupport::writeSineWav (folder, "raw-source", 0.3);
    const auto rawPath = folder.getFullPathName().toStdString() + "/" + rawName;
    // A failed rename returns an empty File, which the existsAsFile checks in the test then
    // reject.
    if (std::rename (written.getFullPathName().toRawUTF8(), rawPath.c_str()) != 0)
        return {};
    // The path bytes are wrapped as UTF-8 as they stand; per the note above they survive
    // unchanged, so the File names the renamed file.
    return juce::File (juce::String (juce::CharPointer_UTF8 (rawPath.c_str())));
}
} // namespace

TEST_F (SongFlows, NamesThatAreNotUtf8AreRefusedAndUtf8NamesComeBackFromTheSavedState)
{
    const auto latin1 = fileWithRawName (folder, "caf\xe9.wav");
    const auto byteOrderMark = fileWithRawName (folder, "\xff\xfe.wav");
    ASSERT_TRUE (latin1.existsAsFile()); // the toolkit opens it by its bytes
    ASSERT_TRUE (byteOrderMark.existsAsFile());

    // Three names that are valid UTF-8 are placed between the two raw names.
    const juce::Array<juce::File> utf8 { wav (juce::CharPointer_UTF8 ("caf\xc3\xa9")),
                                         wav (juce::CharPointer_UTF8 ("\xe7\xb7\xb4\xe7\xbf\x92\xe6\x9b\xb2")),
                                         wav (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8 riff")) };
    juce::Array<juce::File> chosen { latin1 };
    chosen.addArray (utf8);
    chosen.add (byteOrderMark);

    // Files are judged in the order chosen.
    const auto result = SongEditing::addFiles (processor, chosen);

    EXPECT_EQ (result.added, 3);
    ASSERT_EQ (result.rejected, 2);
    ASSERT_EQ (result.rejections.size(), 2u);
    // Rejections follow the order chosen; each reported name shows its invalid bytes replaced, and
    // each reason mentions UTF-8.
    EXPECT_EQ (result.rejections[0].name, juce::String (juce::CharPointer_UTF8 ("caf\xef\xbf\xbd.wav")));
    EXPECT_EQ (result.rejections[1].name, juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbd.wav")));
    for (const auto& rejection : result.rejections)
        EXPECT_TRUE (rejection.reason.contains ("UTF-8")) << rejection.reason;

    // A restart reads the songs back from the saved state.
    juce::MemoryBlock saved;
    // Saving the state and loading it into a second processor stands in for a restart.
    processor.getStateInformation (saved);
    CantrelPlayerAudioProcessor restarted;
    restarted.setStateInformation (saved.getData(), (int) saved.getSize());

    const auto library = activeLibrary (restarted);
    ASSERT_EQ (library.songs.size(), 3u);
    for (int i = 0; i < utf8.size(); ++i)
    {
        const auto& song = library.songs[(size_t) i];
        // Paths are compared byte for byte as UTF-8, so any change of encoding across the save
        // fails here; the files must also still be found and keep their titles.
        EXPECT_EQ (std::string (song.file.getFullPathName().toRawUTF8()), std::string (utf8[i].getFullPathName().toRawUTF8()));
        EXPECT_TRUE (song.file.existsAsFile()) << song.file.getFullPathName();
        EXPECT_EQ (song.title, utf8[i].getFileNameWithoutExtension());
    }
}

TEST_F (SongFlows, EachRejectionSaysWhy)
{
    // 99 songs leave room for one.
    EditorTestSupport::setLibraries (processor, { { "Default", numberedSongs (99) } }, 0, 0);
    auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("this is not audio");

    // The four files give one of each outcome, in this order: missing, unreadable, added and over
    // the limit.
    const auto result = SongEditing::addFiles (processor, { folder.getChildFile ("missing.wav"), text, wav ("fits"), wav ("too many") });

    EXPECT_EQ (result.added, 1);
    ASSERT_EQ (result.rejections.size(), 3u);
    // Each rejection names the file with its extension and gives a fixed reason; "too many.wav" is
    // refused only because "fits" took the hundredth place.
    EXPECT_EQ (result.rejections[0].name, "missing.wav");
    EXPECT_EQ (result.rejections[0].reason, "not found");
    EXPECT_EQ (result.rejections[1].name, "notes.wav");
    EXPECT_EQ (result.rejections[1].reason, "not a readable audio file");
    EXPECT_EQ (result.rejections[2].name, "too many.wav");
    EXPECT_EQ (result.rejections[2].reason, "the library already holds 100 songs");
}
