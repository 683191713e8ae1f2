/*
 * Decides which managed-copy files may go to the Trash when a library or song is removed. Both
 * deciders require a managed copy that exists on disk and that isListedElsewhere, using
 * case-insensitive path matching, finds in no other song.
 */
#include "ManagedCopies.h"

namespace ManagedCopies
{
bool samePath (const juce::File& a, const juce::File& b)
{
    // For example, "/Music/A.wav" and "/music/a.wav" count as the same path.
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

bool isListedElsewhere (const CantrelLibrary& collection, const juce::File& file, int libraryIndex, int songIndex)
{
    for (size_t l = 0; l < collection.libraries.size(); ++l)
    {
        const auto& songs = collection.libraries[l].songs;

        for (size_t s = 0; s < songs.size(); ++s)
        {
            // A negative songIndex skips the entire library. Otherwise only that one song is
            // skipped, so a second listing of the same file in the same library still counts as
            // elsewhere.
            if ((int) l == libraryIndex && (songIndex < 0 || (int) s == songIndex))
                continue;

            if (samePath (songs[s].file, file))
                return true;
        }
    }

    return false;
}

juce::Array<juce::File> candidatesForDeletedLibrary (const CantrelLibrary& collection, int libraryIndex)
{
    juce::Array<juce::File> candidates;

    if (! juce::isPositiveAndBelow (libraryIndex, (int) collection.libraries.size()))
        return candidates;

    // A file listed twice in the deleted library is added twice, because the whole library is left
    // out of the check.
    for (const auto& song : collection.libraries[(size_t) libraryIndex].songs)
        if (song.managedCopy && song.file.existsAsFile()
            && ! isListedElsewhere (collection, song.file, libraryIndex, -1))
            candidates.add (song.file);

    return candidates;
}

bool shouldMoveOnRemoval (const CantrelLibrary& collection, int libraryIndex, int songIndex)
{
    if (! juce::isPositiveAndBelow (libraryIndex, (int) collection.libraries.size()))
        return false;

    const auto& songs = collection.libraries[(size_t) libraryIndex].songs;
    if (! juce::isPositiveAndBelow (songIndex, (int) songs.size()))
        return false;

    const auto& song = songs[(size_t) songIndex];
    return song.managedCopy && song.file.existsAsFile()
           && ! isListedElsewhere (collection, song.file, libraryIndex, songIndex);
}
} // namespace ManagedCopies
