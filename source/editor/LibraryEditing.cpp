/*
 * Switching, renaming, creating and deleting libraries in the processor's collection. Each edit
 * changes the collection under libraryLock, releases the lock, and only then calls processor
 * operations such as syncCurrentSongFromParameters and activateCurrentSong. Before the active
 * library is left, its current song is stored in its selectedSongIndex, so that returning to it
 * restores that song. Each successful change ends by incrementing libraryVersion.
 */
#include "LibraryEditing.h"
#include "ManagedCopies.h"
#include "platform/Trash.h"

namespace LibraryEditing
{
namespace
{
// Rejects both negative and past-the-end values, for example -1 or 3 when there are three
// libraries.
bool isLibraryIndex (const CantrelLibrary& collection, int index)
{
    return juce::isPositiveAndBelow (index, (int) collection.libraries.size());
}
} // namespace

// An ignoredIndex of -1 matches no position, so every library is checked. Passing the active index
// lets a rename change only the case of its own name, for example "Rock" to "ROCK".
bool nameIsTaken (const CantrelLibrary& collection, const juce::String& name, int ignoredIndex)
{
    for (size_t i = 0; i < collection.libraries.size(); ++i)
        if ((int) i != ignoredIndex && collection.libraries[i].name.equalsIgnoreCase (name))
            return true;

    return false;
}

void recordCurrentSong (CantrelLibrary& collection, int currentSongIndex)
{
    if (! isLibraryIndex (collection, collection.activeLibrary))
        return;

    auto& active = collection.libraries[(size_t) collection.activeLibrary];
    const auto count = (int) active.songs.size();
    // The stored index is clamped into the song list. With 5 songs, a current index of 7 is stored
    // as 4 and -1 is stored as 0; an empty library stores -1.
    active.selectedSongIndex = count == 0 ? -1 : juce::jlimit (0, count - 1, currentSongIndex);
}

int eraseLibrary (CantrelLibrary& collection, int index)
{
    // Later libraries shift down by one, so the active index is recomputed below.
    collection.libraries.erase (collection.libraries.begin() + index);

    if (collection.libraries.empty())
    {
        // The collection never stays empty, so activeLibrary always names a library afterwards.
        CantrelLibrary::Library fresh;
        fresh.name = "Default";
        collection.libraries.push_back (fresh);
        collection.activeLibrary = 0;
    }
    else
    {
        // With 3 libraries, erasing index 1 makes index 1 active, the library that followed it.
        // Erasing index 2 gives jmin (2, 1) = 1, the new last library.
        collection.activeLibrary = juce::jmin (index, (int) collection.libraries.size() - 1);
    }

    return collection.activeLibrary;
}

bool switchTo (CantrelPlayerAudioProcessor& processor, int requestedIndex)
{
    {
        const juce::ScopedLock sl (processor.libraryLock);
        // The lock is released before the sync call, following the rule of no processor operation
        // under the library lock.
        if (requestedIndex == processor.library.activeLibrary)
            return false;
    }

    processor.syncCurrentSongFromParameters();

    {
        const juce::ScopedLock sl (processor.libraryLock);
        auto& collection = processor.library;
        // This happens before the index is checked, so an invalid request still records the old
        // library's song, as the header states.
        recordCurrentSong (collection, processor.currentSongIndex.load());

        if (! isLibraryIndex (collection, requestedIndex))
            return false;

        collection.activeLibrary = requestedIndex;
        // The new library's remembered song becomes current; it is -1 when that library has none.
        processor.currentSongIndex = collection.libraries[(size_t) requestedIndex].selectedSongIndex;
    }

    processor.activateCurrentSong (processor.currentSongIndex.load() >= 0);
    ++processor.libraryVersion;
    return true;
}

bool renameActive (CantrelPlayerAudioProcessor& processor, const juce::String& typedName)
{
    const juce::ScopedLock sl (processor.libraryLock);
    auto& collection = processor.library;

    if (! isLibraryIndex (collection, collection.activeLibrary))
        return false;

    // For example, "  Jazz " is stored as "Jazz"; a name that is only spaces trims to empty and is
    // refused.
    const auto name = typedName.trim();
    if (name.isEmpty() || nameIsTaken (collection, name, collection.activeLibrary))
        return false;

    collection.libraries[(size_t) collection.activeLibrary].name = name;
    ++processor.libraryVersion;
    return true;
}

bool create (CantrelPlayerAudioProcessor& processor, const juce::String& typedName)
{
    processor.syncCurrentSongFromParameters();

    {
        const juce::ScopedLock sl (processor.libraryLock);
        auto& collection = processor.library;

        // Recorded before the name is judged, so a refused name keeps it too.
        recordCurrentSong (collection, processor.currentSongIndex.load());

        const auto name = typedName.trim();
        if (name.isEmpty() || nameIsTaken (collection, name, -1))
            return false;

        CantrelLibrary::Library added;
        added.name = name;
        collection.libraries.push_back (added);
        collection.activeLibrary = (int) collection.libraries.size() - 1;
        // The new library has no songs, so its default selectedSongIndex becomes current.
        processor.currentSongIndex = added.selectedSongIndex;
    }

    // Stops, rewinds, clears the loop and loads nothing; with no song to
    // apply, the parameters keep their values.
    processor.activateCurrentSong (false);
    ++processor.libraryVersion;
    return true;
}

bool deleteActive (CantrelPlayerAudioProcessor& processor)
{
    processor.syncCurrentSongFromParameters();

    juce::Array<juce::File> candidates;
    {
        const juce::ScopedLock sl (processor.libraryLock);
        auto& collection = processor.library;
        const auto deleted = collection.activeLibrary;

        // The candidates are gathered before the erase, while the index still names the deleted
        // library. An invalid index yields an empty list.
        candidates = ManagedCopies::candidatesForDeletedLibrary (collection, deleted);

        if (! isLibraryIndex (collection, deleted))
            return false;

        const auto active = eraseLibrary (collection, deleted);
        // eraseLibrary leaves at least one library, so this index is always valid.
        processor.currentSongIndex = collection.libraries[(size_t) active].selectedSongIndex;
    }

    // A file listed twice was collected twice; the second finds it gone. A
    // move that fails leaves the file where it is, and the library is gone
    // either way.
    for (const auto& file : candidates)
        if (file.existsAsFile())
            CantrelTrash::moveFileToTrash (file);

    // Called outside the lock after the files are moved; false when the newly active library has
    // no selected song.
    processor.activateCurrentSong (processor.currentSongIndex.load() >= 0);
    ++processor.libraryVersion;
    return true;
}
} // namespace LibraryEditing
