#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The processor's song collection: named libraries, each an ordered list of
// songs with one selection. Plain records; the processor's libraryLock guards them.
struct CantrelLibrary
{
    static constexpr int maxSongsPerLibrary = 100;

    struct Song
    {
        juce::File file;
        juce::String title;
        double duration = 0.0;
        float volumeDb = -6.0f;
        float baseSpeed = 100.0f;
        int pitchSemitones = 0;
        bool halfSpeed = false;
        bool managedCopy = false;
        bool tuningAnalysed = false;
        float detectedCents = 0.0f;
        float tunedSpeed = 100.0f;
        int suggestedPitch = 0;
        juce::String confidence { "--" };
    };

    struct Library
    {
        juce::String name;
        std::vector<Song> songs;
        int selectedSongIndex = -1;
    };

    std::vector<Library> libraries;
    int activeLibrary = 0;

    CantrelLibrary();

    // A copy of the active library's selected song, or the default song when
    // nothing valid is selected. The caller holds libraryLock.
    Song getSelectedSong() const;

    // Rebuilding from a saved state tree (the processor state format).
    static Song songFromTree (const juce::ValueTree& songTree);
    void readState (const juce::ValueTree& state);
};
