/*
 * Fills a processor's library state directly under its library lock, edits the selected song in
 * place, writes small sine WAV files for songs that must load, and sets parameters by plain value.
 * setLibraries rebuilds every library inside the lock. It sets the current song and bumps
 * libraryVersion only after the lock is released, so anything watching the counter sees complete
 * contents.
 */
#include "EditorTestSupport.h"

namespace EditorTestSupport
{
void setLibraries (CantrelPlayerAudioProcessor& processor,
                   const std::vector<std::pair<juce::String, std::vector<SongSpec>>>& libraries,
                   int activeLibrary, int selectedSong)
{
    {
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.libraries.clear();

        for (const auto& [name, songs] : libraries)
        {
            CantrelLibrary::Library library;
            library.name = name;

            for (const auto& spec : songs)
            {
                CantrelLibrary::Song song;
                song.title = spec.title;
                song.duration = spec.duration;
                song.file = spec.file;
                library.songs.push_back (song);
            }

            // Each library starts on its first song, or on -1 when it is empty; only the active
            // library's selection is then overridden by selectedSong.
            library.selectedSongIndex = songs.empty() ? -1 : 0;
            processor.library.libraries.push_back (library);
        }

        processor.library.activeLibrary = activeLibrary;
        // activeLibrary must index one of the given libraries.
        processor.library.libraries[(size_t) activeLibrary].selectedSongIndex = selectedSong;
    }

    processor.currentSongIndex = selectedSong;
    ++processor.libraryVersion;
}

void editSelectedSong (CantrelPlayerAudioProcessor& processor, const std::function<void (CantrelLibrary::Song&)>& edit)
{
    const juce::ScopedLock sl (processor.libraryLock);
    auto& library = processor.library.libraries[(size_t) processor.library.activeLibrary];
    // The active library's selectedSongIndex must refer to an existing song.
    edit (library.songs[(size_t) library.selectedSongIndex]);
}

juce::File writeSineWav (const juce::File& folder, const juce::String& name, double seconds, double sampleRate)
{
    auto file = folder.getChildFile (name + ".wav");
    file.deleteFile();

    // For example, 0.5 s at 8000 Hz gives 4000 samples of a 220 Hz sine at amplitude 0.1.
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));

    juce::WavAudioFormat wav;
    if (auto out = std::unique_ptr<juce::FileOutputStream> (file.createOutputStream()))
        if (auto writer = std::unique_ptr<juce::AudioFormatWriter> (wav.createWriterFor (out.get(), sampleRate, 1, 16, {}, 0)))
        {
            // The writer now owns the stream; if creating the writer fails, out keeps the stream
            // and deletes it. The file is returned even when opening or writing failed.
            out.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        }

    return file;
}

void setParameter (CantrelPlayerAudioProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace EditorTestSupport
