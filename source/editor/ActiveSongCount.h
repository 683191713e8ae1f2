#pragma once

#include "engine/PluginProcessor.h"

// Number of songs in the processor's active library, read under its library lock.
inline int activeSongCount (CantrelPlayerAudioProcessor& p)
{
    const juce::ScopedLock sl (p.libraryLock);
    if (! juce::isPositiveAndBelow (p.library.activeLibrary, (int) p.library.libraries.size()))
        return 0;

    return (int) p.library.libraries[(size_t) p.library.activeLibrary].songs.size();
}
