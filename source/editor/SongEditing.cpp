/*
 * Adds chosen files to the active library and removes its selected song. addFiles checks each file
 * in turn (UTF-8 path, present, readable with a positive sample rate, room under
 * maxSongsPerLibrary) and tallies each rejection with a printable name and a reason. removeCurrent
 * moves an unshared managed copy to the Trash before erasing the song, so a refused move keeps the
 * song. It then selects a neighbour and applies that song's parameters outside the lock.
 */
#include "SongEditing.h"
#include "ManagedCopies.h"
#include "engine/AudioFileOpening.h"
#include "engine/StateBlockText.h"
#include "platform/Trash.h"

#include <cstring>
#include <string>

namespace SongEditing
{
namespace
{
// A path names its file by bytes; the toolkit's strings keep bytes that are
// not UTF-8 while the file is opened, but its XML writer decodes them into
// other characters, so the saved song would name a file that is not there.
bool isUtf8Text (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    const auto size = std::strlen (raw);
    // A path is accepted only when withWholeUtf8Sequences returns its bytes unchanged.
    return CantrelStateBlockText::withWholeUtf8Sequences (raw, size) == std::string (raw, size);
}

juce::String shownName (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto* raw = name.toRawUTF8();
    // The name passes through the same conversion, so the rejection message always holds decodable
    // text.
    return juce::String::fromUTF8 (CantrelStateBlockText::withWholeUtf8Sequences (raw, std::strlen (raw)).c_str());
}

void reject (AddResult& result, const juce::File& file, const juce::String& reason)
{
    ++result.rejected;
    result.rejections.push_back ({ shownName (file), reason });
}
} // namespace

AddResult addFiles (CantrelPlayerAudioProcessor& processor, const juce::Array<juce::File>& files)
{
    AddResult result;

    for (const auto& file : files)
    {
        if (! isUtf8Text (file.getFullPathName()))
        {
            reject (result, file, "its name is not UTF-8 text, so it could not be found again");
            continue;
        }

        if (! file.existsAsFile())
        {
            reject (result, file, "not found");
            continue;
        }

        auto reader = createReaderForRegularFile (processor.formatManager, file);
        // Written as a negation so that a NaN sample rate is rejected as well.
        if (reader == nullptr || ! (reader->sampleRate > 0.0))
        {
            reject (result, file, "not a readable audio file");
            continue;
        }

        CantrelLibrary::Song song;
        song.file = file;
        song.title = file.getFileNameWithoutExtension();
        // For example, 441000 samples at 44100 Hz give 10 seconds.
        song.duration = (double) reader->lengthInSamples / reader->sampleRate;

        // Read before the lock. If no song was current, the first file added is selected, and
        // later files in the same call then find a current song.
        const auto currentBefore = processor.currentSongIndex.load();
        bool added = false;
        {
            const juce::ScopedLock sl (processor.libraryLock);
            auto& active = processor.library.libraries[(size_t) processor.library.activeLibrary];

            // The cap is checked under the lock, so the count cannot change between the check and
            // the push.
            if ((int) active.songs.size() < CantrelLibrary::maxSongsPerLibrary)
            {
                active.songs.push_back (song);
                // An existing selection is kept; only a library without one selects the newly
                // added song.
                if (active.selectedSongIndex < 0)
                    active.selectedSongIndex = (int) active.songs.size() - 1;

                processor.currentSongIndex = active.selectedSongIndex;
                added = true;
            }
        }

        if (! added)
        {
            reject (result, file, "the library already holds " + juce::String (CantrelLibrary::maxSongsPerLibrary) + " songs");
            continue;
        }

        ++result.added;
        ++processor.libraryVersion;

        if (currentBefore < 0)
            processor.selectSong (processor.currentSongIndex.load());
    }

    return result;
}

RemoveResult removeCurrent (CantrelPlayerAudioProcessor& processor)
{
    processor.syncCurrentSongFromParameters();
    // Playback stops even when nothing turns out to be selected.
    processor.stop();

    int libraryIndex = -1, songIndex = -1;
    bool moveToTrash = false;
    juce::File file;
    {
        const juce::ScopedLock sl (processor.libraryLock);
        const auto& collection = processor.library;
        libraryIndex = collection.activeLibrary;
        const auto& active = collection.libraries[(size_t) libraryIndex];
        songIndex = active.selectedSongIndex;

        if (! juce::isPositiveAndBelow (songIndex, (int) active.songs.size()))
            return RemoveResult::nothingSelected;

        file = active.songs[(size_t) songIndex].file;
        // Decided under the lock, but the Trash move itself happens after the lock is released.
        moveToTrash = ManagedCopies::shouldMoveOnRemoval (collection, libraryIndex, songIndex);
    }

    // Moved before the song leaves the list, so that a file the Trash refuses
    // keeps the song that points at it.
    if (moveToTrash && CantrelTrash::moveFileToTrash (file).failed())
        return RemoveResult::keptBecauseTrashFailed;

    CantrelLibrary::Song next;
    int nextIndex = -1;
    {
        const juce::ScopedLock sl (processor.libraryLock);
        auto& active = processor.library.libraries[(size_t) libraryIndex];
        active.songs.erase (active.songs.begin() + songIndex);

        const auto count = (int) active.songs.size();
        // Removing index 4 of 5 selects 3, the new last song; removing index 1 of 5 selects 1, the
        // song that followed.
        active.selectedSongIndex = count == 0 ? -1 : juce::jmin (songIndex, count - 1);
        nextIndex = active.selectedSongIndex;
        processor.currentSongIndex = nextIndex;

        if (nextIndex >= 0)
            next = processor.library.getSelectedSong();
    }

    if (nextIndex >= 0)
        processor.applySongParameters (next);

    ++processor.libraryVersion;
    processor.postLoad();
    return RemoveResult::removed;
}
} // namespace SongEditing
