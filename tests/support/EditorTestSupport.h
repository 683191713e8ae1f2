#pragma once

#include "engine/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

// Builds processor library contents directly, as a restored state would,
// and writes small generated audio files for songs that must load.
namespace EditorTestSupport
{
struct SongSpec
{
    juce::String title;
    double duration = 0.0;
    juce::File file {};
};

// Replaces the processor's libraries; the active library and its selection
// become current, and the library change counter moves on.
void setLibraries (CantrelPlayerAudioProcessor& processor,
                   const std::vector<std::pair<juce::String, std::vector<SongSpec>>>& libraries,
                   int activeLibrary, int selectedSong);

// Mutates the active library's selected song under the library lock.
void editSelectedSong (CantrelPlayerAudioProcessor& processor, const std::function<void (CantrelLibrary::Song&)>& edit);

// A mono 16-bit WAV of a quiet sine, at a low rate to keep it small.
juce::File writeSineWav (const juce::File& folder, const juce::String& name, double seconds, double sampleRate = 8000.0);

void setParameter (CantrelPlayerAudioProcessor& processor, const juce::String& id, float plainValue);
} // namespace EditorTestSupport
