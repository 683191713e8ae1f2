#pragma once

#include "engine/PluginProcessor.h"

#include <vector>

// Adding chosen audio files to the active library and removing its current
// song. Each change is made under the library lock, released before any
// processor operation that takes a lock of its own; the editor adds the
// dialogs and the refresh of its controls.
namespace SongEditing
{
struct Rejection
{
    juce::String name;   // the file's name, any byte that is not UTF-8 shown as U+FFFD
    juce::String reason;
};

struct AddResult
{
    int added = 0;
    int rejected = 0;
    std::vector<Rejection> rejections; // one per rejected file, in the order chosen
};

// Appends each file whose path is UTF-8 text, that exists and opens with the
// processor's formats as a playable recording (createReaderForRegularFile:
// a sane rate, channel count and length), while the active library holds
// fewer than the limit. The first song added to a library without a current
// song becomes current.
AddResult addFiles (CantrelPlayerAudioProcessor& processor, const juce::Array<juce::File>& files);

enum class RemoveResult
{
    removed,
    nothingSelected,
    // The song's managed copy could not be moved to the Trash: the file and
    // the song both stay where they are.
    keptBecauseTrashFailed
};

// Stores the parameters into the current song, stops and rewinds, and
// removes that song; the next one becomes current (the one before when it was
// last). A managed copy goes to the Trash only when no remaining song in any
// library lists its file.
RemoveResult removeCurrent (CantrelPlayerAudioProcessor& processor);
} // namespace SongEditing
