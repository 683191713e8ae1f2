/*
 * Exercises library-level editing: renaming, creating, deleting and switching libraries through
 * LibraryEditing, and choosing which managed song copies go to the trash through ManagedCopies.
 * Each test seeds a processor's library collection under its library lock, using EditorTestSupport
 * or direct assignment, and calls one operation. It then reads back names, the active index, the
 * current song, parameters, loop state and libraryVersion. The rules checked include these: a
 * refused name leaves names and version unchanged, leaving a library first writes the current
 * parameters into its selected song, and accepted switches, creations and deletions clear the
 * loop. File tests run against an isolated trash home and check files and trash records on disk.
 */
#include "editor/LibraryEditing.h"
#include "editor/ManagedCopies.h"
#include "support/EditorTestSupport.h"
#include "support/TrashTestHome.h"

#include <gtest/gtest.h>

using EditorTestSupport::SongSpec;

namespace
{
// Reads the parameter's current raw value, in the units the tests set, e.g. -20 for songVolume.
float parameter (CantrelPlayerAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

juce::StringArray libraryNames (CantrelPlayerAudioProcessor& p)
{
    // Copies the names under libraryLock so the list cannot change mid-read.
    const juce::ScopedLock sl (p.libraryLock);
    juce::StringArray names;
    for (const auto& library : p.library.libraries)
        names.add (library.name);
    return names;
}

int activeLibrary (CantrelPlayerAudioProcessor& p)
{
    const juce::ScopedLock sl (p.libraryLock);
    return p.library.activeLibrary;
}

// Takes no lock; callers that read or write through it hold libraryLock themselves, as the tests
// below do.
CantrelLibrary::Library& libraryAt (CantrelPlayerAudioProcessor& p, int index)
{
    return p.library.libraries[(size_t) index];
}

// Sets an enabled 2–5 s loop, so later checks can see whether an operation cleared it.
void setLoop (CantrelPlayerAudioProcessor& p)
{
    p.loopEnabled = true;
    p.loopStartSeconds = 2.0;
    p.loopEndSeconds = 5.0;
}

void expectLoopCleared (CantrelPlayerAudioProcessor& p)
{
    EXPECT_FALSE (p.loopEnabled.load());
    EXPECT_EQ (p.loopStartSeconds.load(), 0.0);
    EXPECT_EQ (p.loopEndSeconds.load(), 0.0);
}

// Each title becomes a 30 s song spec.
std::vector<SongSpec> titled (std::initializer_list<const char*> titles)
{
    std::vector<SongSpec> specs;
    for (auto* t : titles)
        specs.push_back ({ t, 30.0 });
    return specs;
}
} // namespace

// Names are trimmed, then compared with the other libraries ignoring case. Rename skips the active
// library itself, so "JAZZ" is accepted for Jazz, but create counts every library, so "jazz" is
// refused.
TEST (LibraryNames, RenameAndCreateJudgeTrimmedNamesAgainstTheOthersIgnoringCase)
{
    // Libraries Default, Rock, Jazz with Jazz active.
    const struct
    {
        bool create;
        const char* typed;
        const char* expectedName; // null: refused
    } cases[] = {
        { false, "  Blues  ", "Blues" },
        { false, "JAZZ", "JAZZ" }, // its own name in another case
        { false, "rock", nullptr },
        { false, "Default", nullptr },
        { false, "   ", nullptr },
        { false, "", nullptr },
        { true, "  Blues ", "Blues" },
        { true, "default", nullptr },
        { true, "jazz", nullptr }, // the active library counts when creating
        { true, " \t ", nullptr },
        { true, "", nullptr },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case, so an accepted edit cannot leak into the next case.
        CantrelPlayerAudioProcessor p;
        // Index 2 makes Jazz active, and -1 leaves it with no selected song.
        EditorTestSupport::setLibraries (p, { { "Default", {} }, { "Rock", {} }, { "Jazz", {} } }, 2, -1);
        const auto before = libraryNames (p);
        // Read before the edit: a refusal must leave the version equal, and an acceptance must
        // raise it.
        const auto version = p.libraryVersion.load();

        const bool accepted = c.create ? LibraryEditing::create (p, c.typed) : LibraryEditing::renameActive (p, c.typed);

        const juce::String what = juce::String (c.create ? "create " : "rename ") + juce::String (c.typed).quoted();
        EXPECT_EQ (accepted, c.expectedName != nullptr) << what;

        // Blank names are refused as well as clashes: "   " and " \t " trim to nothing, just like
        // "".
        if (c.expectedName == nullptr)
        {
            EXPECT_EQ (libraryNames (p), before) << what;
            EXPECT_EQ (p.libraryVersion.load(), version) << what;
            continue;
        }

        EXPECT_GT (p.libraryVersion.load(), version) << what;
        const auto names = libraryNames (p);
        // Create appends the new library at index 3, after Default, Rock and Jazz, and makes it
        // active; rename keeps the count at 3 and changes only index 2.
        if (c.create)
        {
            EXPECT_EQ (names.size(), 4) << what;
            EXPECT_EQ (names[3], c.expectedName) << what;
            EXPECT_EQ (activeLibrary (p), 3) << what;
        }
        else
        {
            EXPECT_EQ (names.size(), 3) << what;
            EXPECT_EQ (names[2], c.expectedName) << what;
        }
    }
}

// eraseLibrary returns the new active index. It is the library that followed the deleted one, now
// sliding into its index; or the new last library when the last one was deleted; or 0 for a fresh
// "Default" when none remain. Example: deleting index 1 of A, B, C leaves A, C with C at 1 active.
TEST (LibraryDeletion, NextActiveLibraryIsTheOneAfterOrTheNewLastOrAFreshDefault)
{
    const struct
    {
        std::vector<const char*> names;
        int deleted;
        std::vector<const char*> left;
        int active;
    } cases[] = {
        { { "Only" }, 0, { "Default" }, 0 },
        { { "Default" }, 0, { "Default" }, 0 },
        { { "A", "B", "C" }, 0, { "B", "C" }, 0 },
        { { "A", "B", "C" }, 1, { "A", "C" }, 1 },
        { { "A", "B", "C" }, 2, { "A", "B" }, 1 },
        { { "A", "B" }, 1, { "A" }, 0 },
    };

    for (const auto& c : cases)
    {
        // Cleared first, so only the case's libraries are present, whatever a new collection
        // starts with.
        CantrelLibrary collection;
        collection.libraries.clear();
        // Each library starts with no songs and no selected song (-1).
        for (auto* name : c.names)
            collection.libraries.push_back ({ name, {}, -1 });
        // In every case the library to delete is made active first.
        collection.activeLibrary = c.deleted;

        EXPECT_EQ (LibraryEditing::eraseLibrary (collection, c.deleted), c.active);
        ASSERT_EQ (collection.libraries.size(), c.left.size());
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ (collection.libraries[i].name, c.left[i]);
        EXPECT_EQ (collection.activeLibrary, c.active);
    }
}

TEST (LibraryDeletion, DeletingMakesTheNextLibrarysSongCurrentWithItsSettings)
{
    CantrelPlayerAudioProcessor p;
    // A is active with its only song current; deleting it must hand over to B.
    EditorTestSupport::setLibraries (p, { { "A", titled ({ "a1" }) }, { "B", titled ({ "b1", "b2" }) }, { "C", {} } }, 0, 0);
    {
        // B's second song gets stored values that differ from the defaults, so it is visible
        // whether they get applied.
        const juce::ScopedLock sl (p.libraryLock);
        libraryAt (p, 1).selectedSongIndex = 1;
        libraryAt (p, 1).songs[1].volumeDb = -20.0f;
        libraryAt (p, 1).songs[1].halfSpeed = true;
    }
    setLoop (p);

    // Deleting A makes B active at index 0 and loads its selected song. The current index becomes
    // 1, songVolume -20 and halfSpeed 1 come from that song, and the loop is cleared.
    ASSERT_TRUE (LibraryEditing::deleteActive (p));

    EXPECT_EQ (libraryNames (p), juce::StringArray ("B", "C"));
    EXPECT_EQ (activeLibrary (p), 0);
    EXPECT_EQ (p.currentSongIndex.load(), 1);
    EXPECT_FLOAT_EQ (parameter (p, "songVolume"), -20.0f);
    EXPECT_EQ (parameter (p, "halfSpeed"), 1.0f);
    expectLoopCleared (p);

    // Deleting B leaves C, empty: no current song.
    ASSERT_TRUE (LibraryEditing::deleteActive (p));
    EXPECT_EQ (libraryNames (p), juce::StringArray ("C"));
    EXPECT_EQ (p.currentSongIndex.load(), -1);
}

TEST (LibrarySwitching, MakesTheChosenLibrarysSelectedSongCurrentAndRemembersTheOldOne)
{
    CantrelPlayerAudioProcessor p;
    // A is active with song 1 selected; B's only song is given speed 80 and pitch -3 below.
    EditorTestSupport::setLibraries (p, { { "A", titled ({ "a1", "a2" }) }, { "B", titled ({ "b1" }) }, { "Empty", {} } }, 0, 1);
    {
        const juce::ScopedLock sl (p.libraryLock);
        libraryAt (p, 1).songs[0].baseSpeed = 80.0f;
        libraryAt (p, 1).songs[0].pitchSemitones = -3;
    }
    // This volume stands for an edit to A's current song; switching must write it back into A
    // before leaving.
    EditorTestSupport::setParameter (p, "songVolume", -12.0f);
    setLoop (p);
    const auto version = p.libraryVersion.load();

    ASSERT_TRUE (LibraryEditing::switchTo (p, 1));

    // B's selected song 0 becomes current and its stored speed and pitch are applied. Playback
    // stops, the loop is cleared and libraryVersion rises by exactly one.
    EXPECT_EQ (activeLibrary (p), 1);
    EXPECT_EQ (p.currentSongIndex.load(), 0);
    EXPECT_FLOAT_EQ (parameter (p, "baseSpeed"), 80.0f);
    EXPECT_EQ (parameter (p, "pitchSemitones"), -3.0f);
    EXPECT_FALSE (p.isPlaying());
    expectLoopCleared (p);
    EXPECT_EQ (p.libraryVersion.load(), version + 1);
    {
        // The library left keeps its current song and the values it had.
        const juce::ScopedLock sl (p.libraryLock);
        EXPECT_EQ (libraryAt (p, 0).selectedSongIndex, 1);
        EXPECT_FLOAT_EQ (libraryAt (p, 0).songs[1].volumeDb, -12.0f);
    }

    // Switching to a library with no songs leaves no current song (-1).
    ASSERT_TRUE (LibraryEditing::switchTo (p, 2));
    EXPECT_EQ (p.currentSongIndex.load(), -1);
}

TEST (LibrarySwitching, TheActiveLibraryOrNoLibraryChangesNothingButTheRecord)
{
    CantrelPlayerAudioProcessor p;
    EditorTestSupport::setLibraries (p, { { "A", titled ({ "a1" }) }, { "B", {} } }, 0, 0);
    EditorTestSupport::setParameter (p, "songVolume", -30.0f);
    const auto version = p.libraryVersion.load();

    // Switching to the library that is already active returns false before anything is stored.
    EXPECT_FALSE (LibraryEditing::switchTo (p, 0));
    {
        // Not even the parameters are stored.
        const juce::ScopedLock sl (p.libraryLock);
        // The song keeps -6, not the -30 set above.
        EXPECT_FLOAT_EQ (libraryAt (p, 0).songs[0].volumeDb, -6.0f);
    }

    // An index past the end is refused too; the active library and the version stay as they were.
    EXPECT_FALSE (LibraryEditing::switchTo (p, 5));
    EXPECT_EQ (activeLibrary (p), 0);
    EXPECT_EQ (p.libraryVersion.load(), version);
}

TEST (LibraryCreation, NewLibraryIsActiveAtOnceAndTheParametersStay)
{
    CantrelPlayerAudioProcessor p;
    EditorTestSupport::setLibraries (p, { { "Default", titled ({ "a1", "a2" }) } }, 0, 1);
    EditorTestSupport::setParameter (p, "baseSpeed", 70.0f);
    setLoop (p);
    // Set so the test can see creation clear it.
    p.playWhenLoaded = true;

    // Creation first stores the current parameters into the old library's selected song, so song 1
    // of Default gets baseSpeed 70.
    ASSERT_TRUE (LibraryEditing::create (p, "Jazz"));

    // The new library at index 1 is active with no current song, and playWhenLoaded and the loop
    // are cleared. Parameters are not reset, so baseSpeed still reads 70.
    EXPECT_EQ (activeLibrary (p), 1);
    EXPECT_EQ (p.currentSongIndex.load(), -1);
    EXPECT_FALSE (p.playWhenLoaded.load());
    expectLoopCleared (p);
    EXPECT_FLOAT_EQ (parameter (p, "baseSpeed"), 70.0f);
    const juce::ScopedLock sl (p.libraryLock);
    EXPECT_EQ (libraryAt (p, 0).selectedSongIndex, 1);
    EXPECT_FLOAT_EQ (libraryAt (p, 0).songs[1].baseSpeed, 70.0f);
}

TEST (LibraryCreation, RefusedNameStillStoresTheCurrentSong)
{
    CantrelPlayerAudioProcessor p;
    EditorTestSupport::setLibraries (p, { { "Default", titled ({ "a1", "a2" }) } }, 0, 1);
    EditorTestSupport::setParameter (p, "pitchSemitones", 4.0f);
    setLoop (p);

    // "DEFAULT" clashes with "Default" ignoring case, so create returns false and adds nothing.
    EXPECT_FALSE (LibraryEditing::create (p, "DEFAULT"));

    EXPECT_EQ (libraryNames (p), juce::StringArray ("Default"));
    // The refusal leaves the loop enabled, yet pitch 4 is already stored into song 1: the current
    // song is stored before the name is judged.
    EXPECT_TRUE (p.loopEnabled.load());
    const juce::ScopedLock sl (p.libraryLock);
    EXPECT_EQ (libraryAt (p, 0).songs[1].pitchSemitones, 4);
}

namespace
{
// Each test uses an isolated trash home, checked in SetUp, so trashing touches only scratch files.
struct ManagedCopyFiles : ::testing::Test
{
    juce::File folder;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running when the home is not isolated.
        ASSERT_TRUE (TrashTestHome::isIsolated());
        folder = TrashTestHome::scratchFolder();
    }

    // Writes the named file in the scratch folder and returns it, so the song's file exists on
    // disk.
    juce::File file (const char* name) { return TrashTestHome::writeFile (folder.getChildFile (name)); }

    // Builds a song titled by the file name without extension, with managedCopy set as given.
    static CantrelLibrary::Song song (const juce::File& f, bool managed)
    {
        CantrelLibrary::Song s;
        s.file = f;
        s.title = f.getFileNameWithoutExtension();
        s.managedCopy = managed;
        return s;
    }
};
} // namespace

TEST_F (ManagedCopyFiles, CandidatesOfADeletedLibrary)
{
    const auto own = file ("own.wav");
    const auto twice = file ("twice.wav");
    const auto shared = file ("shared.wav");
    const auto sharedOtherCase = file ("Case.wav");
    const auto reference = file ("reference.wav");
    // Never written, so it does not exist.
    const auto missing = folder.getChildFile ("missing.wav");
    // A directory that carries an audio extension.
    auto subfolder = folder.getChildFile ("folder.wav");
    subfolder.createDirectory();

    CantrelLibrary collection;
    // Other's second song names "case.WAV", which matches "Case.wav" only when case is ignored;
    // that file is never written.
    collection.libraries = {
        { "Other", { song (shared, false), song (folder.getChildFile ("case.WAV"), false) }, 0 },
        { "Deleted",
          { song (own, true), song (twice, true), song (shared, true), song (reference, false), song (missing, true),
            song (subfolder, true), song (twice, true), song (sharedOtherCase, true) },
          0 },
    };

    // Only own and twice qualify: each is managed, exists as a file and is listed by no other
    // library. Shared and Case.wav are listed by Other, Case.wav only when case is ignored and
    // though Other's file is absent. Reference is not managed, missing is absent, and the
    // subfolder is not a file. twice appears once per listing, in song order.
    const auto candidates = ManagedCopies::candidatesForDeletedLibrary (collection, 1);

    EXPECT_EQ (candidates, juce::Array<juce::File> ({ own, twice, twice }));
    // Index 2 is past the end and gives an empty list.
    EXPECT_TRUE (ManagedCopies::candidatesForDeletedLibrary (collection, 2).isEmpty());
}

TEST_F (ManagedCopyFiles, ARemovedSongsCopyMovesOnlyWhenNoRemainingSongListsIt)
{
    const auto own = file ("own.wav");
    const auto twice = file ("twice.wav");
    const auto elsewhere = file ("elsewhere.wav");
    const auto reference = file ("reference.wav");

    // Active lists twice twice; Other lists elsewhere under an upper-case name.
    CantrelLibrary collection;
    collection.libraries = {
        { "Active", { song (own, true), song (twice, true), song (twice, true), song (elsewhere, true), song (reference, false),
                      song (folder.getChildFile ("gone.wav"), true) }, 0 },
        { "Other", { song (elsewhere.getParentDirectory().getChildFile ("ELSEWHERE.wav"), false) }, 0 },
    };

    // Only song 0 moves. Songs 1 and 2 list the same file, so each finds the other. Song 3 is
    // listed by Other as ELSEWHERE.wav, matched ignoring case. Song 4 is not managed, and song 5's
    // file was never written.
    const bool expected[] = { true, false, false, false, false, false };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (ManagedCopies::shouldMoveOnRemoval (collection, 0, i), expected[i]) << "song " << i;

    // A song index or library index past the end gives false.
    EXPECT_FALSE (ManagedCopies::shouldMoveOnRemoval (collection, 0, 6));
    EXPECT_FALSE (ManagedCopies::shouldMoveOnRemoval (collection, 2, 0));
}

TEST_F (ManagedCopyFiles, DeletingALibraryTrashesItsOwnCopiesOnceAndLeavesTheRest)
{
    const auto own = file ("own.wav");
    const auto shared = file ("shared.wav");
    const auto reference = file ("reference.wav");

    CantrelPlayerAudioProcessor p;
    {
        const juce::ScopedLock sl (p.libraryLock);
        // Keep lists shared as a reference; Copies lists own twice as managed copies, plus a
        // managed shared and a reference.
        p.library.libraries = {
            { "Keep", { song (shared, false) }, 0 },
            { "Copies", { song (own, true), song (shared, true), song (reference, false), song (own, true) }, 0 },
        };
        p.library.activeLibrary = 1;
        // Song 0 of the active Copies library is current.
        p.currentSongIndex = 0;
    }

    ASSERT_TRUE (LibraryEditing::deleteActive (p));

    EXPECT_EQ (libraryNames (p), juce::StringArray ("Keep"));
    // own is gone and the trash holds a record for it, though it appears twice among the
    // candidates. shared stays because Keep lists it, reference stays because it is not managed,
    // and neither gets a record.
    EXPECT_FALSE (own.exists());
    const auto record = TrashTestHome::infoRecordFor (own);
    EXPECT_TRUE (record.existsAsFile());
    EXPECT_TRUE (shared.existsAsFile());
    EXPECT_TRUE (reference.existsAsFile());
    EXPECT_FALSE (TrashTestHome::infoRecordFor (shared).exists());
    EXPECT_FALSE (TrashTestHome::infoRecordFor (reference).exists());
}
