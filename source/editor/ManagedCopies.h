#pragma once

#include "engine/CantrelLibrary.h"

#include <juce_core/juce_core.h>

// Which managed-copy files may go to the Trash. A file is only ever moved when
// no song left in any library still lists it, so no remaining song loses its
// audio. The caller holds the processor's library lock.
namespace ManagedCopies
{
// Paths are compared ignoring case: where the file system tells case apart
// this can only keep more files out of the Trash, never move a listed one.
bool samePath (const juce::File& a, const juce::File& b);

// Whether any song other than the one at (libraryIndex, songIndex) lists the
// file. A negative songIndex leaves out the whole library at libraryIndex.
bool isListedElsewhere (const CantrelLibrary& collection, const juce::File& file, int libraryIndex, int songIndex);

// Files to move when the library at libraryIndex is deleted: its managed
// copies that exist as files and that no other library lists, in list order,
// once per listing.
juce::Array<juce::File> candidatesForDeletedLibrary (const CantrelLibrary& collection, int libraryIndex);

// Whether removing the song at (libraryIndex, songIndex) should move its file:
// a managed copy that exists as a file and that no remaining song lists.
bool shouldMoveOnRemoval (const CantrelLibrary& collection, int libraryIndex, int songIndex);
} // namespace ManagedCopies
