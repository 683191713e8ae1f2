#include "PluginEditor.h"
#include "EditorDialogs.h"
#include "SongEditing.h"

// Adding songs from the file chooser and removing the current song.

void CantrelPlayerAudioProcessorEditor::chooseAudioFiles()
{
    // No start folder: the platform picks where the dialog opens.
    fileChooser = std::make_unique<juce::FileChooser> ("Add practice audio", juce::File(),
                                                       "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg;*.m4a", true);

    juce::Component::SafePointer<CantrelPlayerAudioProcessorEditor> weakEditor (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [weakEditor] (const juce::FileChooser& chooser)
                              {
                                  if (weakEditor != nullptr)
                                      weakEditor->addChosenFiles (chooser.getResults());
                              });
}

void CantrelPlayerAudioProcessorEditor::addChosenFiles (const juce::Array<juce::File>& files)
{
    const auto result = SongEditing::addFiles (audioProcessor, files);
    refreshLibrary();

    // One warning covers every reason and any number of files; it names the
    // first few and why each was refused.
    if (result.rejected > 0)
    {
        constexpr size_t namesShown = 8;
        juce::String message ("The library accepts up to 100 readable audio files.\n");

        for (size_t i = 0; i < result.rejections.size() && i < namesShown; ++i)
            message << "\n" << result.rejections[i].name << ": " << result.rejections[i].reason;

        if (result.rejections.size() > namesShown)
            message << "\n... and " << (int) (result.rejections.size() - namesShown) << " more";

        EditorDialogs::warn (*this, "Some files were not added", message);
    }
}

void CantrelPlayerAudioProcessorEditor::confirmRemoveSong()
{
    if (audioProcessor.currentSongIndex.load() < 0)
        return;

    EditorDialogs::confirm (*this, "Remove this song?",
                            "Managed copies are moved to Trash. Referenced originals are never deleted.", "Remove",
                            [this] { removeCurrentSong(); });
}

void CantrelPlayerAudioProcessorEditor::removeCurrentSong()
{
    const auto result = SongEditing::removeCurrent (audioProcessor);
    refreshLibrary();

    // The song stays listed when its managed copy cannot go to the Trash;
    // say so, or the confirmed removal would seem to have been ignored.
    if (result == SongEditing::RemoveResult::keptBecauseTrashFailed)
        EditorDialogs::warn (*this, "Song not removed", "Its managed copy could not be moved to Trash.");
}
