#include "PluginEditor.h"
#include "EditorDialogs.h"

// The "Tune It" analysis: a job on the editor's one-thread pool whose result
// comes back to the message thread.

namespace
{
// The analysed song within its library: the remembered position when it still
// holds the same file, else the first song with that file; -1 when it is gone.
int findAnalysedSong (const CantrelLibrary::Library& library, const juce::File& file, int rememberedIndex)
{
    const auto& songs = library.songs;

    if (juce::isPositiveAndBelow (rememberedIndex, (int) songs.size()) && songs[(size_t) rememberedIndex].file == file)
        return rememberedIndex;

    for (size_t i = 0; i < songs.size(); ++i)
        if (songs[i].file == file)
            return (int) i;

    return -1;
}

int findLibrary (const CantrelLibrary& collection, const juce::String& name)
{
    for (size_t i = 0; i < collection.libraries.size(); ++i)
        if (collection.libraries[i].name.equalsIgnoreCase (name))
            return (int) i;

    return -1;
}
} // namespace

void CantrelPlayerAudioProcessorEditor::startTuningAnalysis()
{
    auto& p = audioProcessor;
    AnalysedSong song;
    song.index = p.currentSongIndex.load();
    song.file = p.getCurrentSongFile();

    if (song.index < 0 || ! song.file.existsAsFile())
        return;

    const int generation = ++analysisGeneration;
    analysisRunning = true;

    {
        const juce::ScopedLock sl (p.libraryLock);
        auto& active = p.library.libraries[(size_t) p.library.activeLibrary];
        song.libraryName = active.name;

        if (song.index < (int) active.songs.size())
        {
            auto& cleared = active.songs[(size_t) song.index];
            cleared.tuningAnalysed = false;
            cleared.detectedCents = 0.0f;
            cleared.suggestedPitch = 0;
            cleared.confidence = "--";
            ++p.libraryVersion;
        }
    }

    tuneItButton.setEnabled (false);
    tuneItButton.setButtonText ("Analyzing...");

    // The job works on its own copies only; the editor is reached again on the
    // message thread, and only while it still exists.
    analysisPool.addJob ([safeEditor = juce::Component::SafePointer<CantrelPlayerAudioProcessorEditor> (this), song,
                          generation]
    {
        const auto result = CantrelPlayerAudioProcessor::analyseFileTuning (song.file);

        juce::MessageManager::callAsync ([safeEditor, song, result, generation]
        {
            if (auto* editor = safeEditor.getComponent())
                editor->deliverTuningResult (song, result, generation);
        });
    });
}

void CantrelPlayerAudioProcessorEditor::deliverTuningResult (const AnalysedSong& song,
                                                             const CantrelPlayerAudioProcessor::FileTuningResult& result,
                                                             int generation)
{
    // A newer analysis was started meanwhile; its own result finishes the work.
    if (generation != analysisGeneration)
        return;

    auto& p = audioProcessor;
    analysisRunning = false;
    tuneItButton.setButtonText ("Tune It");
    tuneItButton.setEnabled (p.currentSongIndex.load() >= 0);

    if (! result.success)
    {
        EditorDialogs::warn (*this, "Could not tune this song", result.message);
        return;
    }

    // The result belongs to the analysed song only: songs may have been moved,
    // removed or added, or the library switched, while the job ran.
    bool isCurrentSong = false;
    {
        const juce::ScopedLock sl (p.libraryLock);
        const int libraryIndex = findLibrary (p.library, song.libraryName);
        if (libraryIndex < 0)
            return;

        auto& library = p.library.libraries[(size_t) libraryIndex];
        const int index = findAnalysedSong (library, song.file, song.index);
        if (index < 0)
            return;

        auto& target = library.songs[(size_t) index];
        target.tuningAnalysed = true;
        target.detectedCents = result.detectedCents;
        target.tunedSpeed = result.tunedSpeed;
        target.suggestedPitch = result.suggestedPitch;
        target.pitchSemitones = result.suggestedPitch;
        target.confidence = result.confidence;

        isCurrentSong = libraryIndex == p.library.activeLibrary && index == p.currentSongIndex.load();
    }

    // Taken outside the library lock: it takes that lock itself.
    if (isCurrentSong)
        p.setPitchSemitones (result.suggestedPitch);

    ++p.libraryVersion;
}
