#pragma once

#include "engine/PluginProcessor.h"

// The library box's changes to the processor's libraries: switching, renaming,
// creating and deleting. Each works under the library lock and releases it
// before any processor operation that takes a lock of its own; the editor adds
// the dialogs and the refresh of its controls.
namespace LibraryEditing
{
// Whether a library other than ignoredIndex already has the name, ignoring case.
bool nameIsTaken (const CantrelLibrary& collection, const juce::String& name, int ignoredIndex);

// Remembers the current song in the active library before it is left.
void recordCurrentSong (CantrelLibrary& collection, int currentSongIndex);

// Erases the library at index (which must be valid) and makes the next one
// active: the one that followed it, else the new last one, else a new empty
// "Default". Returns the new active index.
int eraseLibrary (CantrelLibrary& collection, int index);

// Makes the library at requestedIndex active. False when it already is, or
// when the index is not a library (the current song is still recorded then).
bool switchTo (CantrelPlayerAudioProcessor& processor, int requestedIndex);

// Names the active library with the typed text, trimmed. False when refused:
// empty, or equal to another library's name ignoring case.
bool renameActive (CantrelPlayerAudioProcessor& processor, const juce::String& typedName);

// Appends an empty library with the typed name, trimmed, and makes it active.
// False when refused: empty, or equal to any library's name ignoring case.
bool create (CantrelPlayerAudioProcessor& processor, const juce::String& typedName);

// Deletes the active library and moves its managed copies that no other
// library lists to the Trash. False when the active index was not valid.
bool deleteActive (CantrelPlayerAudioProcessor& processor);
} // namespace LibraryEditing
