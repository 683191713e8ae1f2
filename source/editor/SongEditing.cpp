#include "SongEditing.h"
#include "ManagedCopies.h"
#include "engine/AudioFileOpening.h"
#include "platform/Trash.h"

namespace SongEditing
{
AddResult addFiles (CantrelPlayerAudioProcessor& processor, const juce::Array<juce::File>& files)
{
    AddResult result;

    for (const auto& file : files)
    {
        if (! file.existsAsFile())
        {
            ++result.rejected;
            continue;
        }

        auto reader = createReaderForRegularFile (processor.formatManager, file);
        if (reader == nullptr || ! (reader->sampleRate > 0.0))
        {
            ++result.rejected;
            continue;
        }

        CantrelLibrary::Song song;
        song.file = file;
        song.title = file.getFileNameWithoutExtension();
        song.duration = (double) reader->lengthInSamples / reader->sampleRate;

        const auto currentBefore = processor.currentSongIndex.load();
        bool added = false;
        {
            const juce::ScopedLock sl (processor.libraryLock);
            auto& active = processor.library.libraries[(size_t) processor.library.activeLibrary];

            if ((int) active.songs.size() < CantrelLibrary::maxSongsPerLibrary)
            {
                active.songs.push_back (song);
                if (active.selectedSongIndex < 0)
                    active.selectedSongIndex = (int) active.songs.size() - 1;

                processor.currentSongIndex = active.selectedSongIndex;
                added = true;
            }
        }

        if (! added)
        {
            ++result.rejected;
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
