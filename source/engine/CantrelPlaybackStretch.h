#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "platform/StretchKit.h"

#include <memory>

// Time-stretch and pitch-shift state of the playback path: the stretcher, its
// input buffer for one chunk, the fractional read position carried between
// chunks, and the fade-in that follows a switch between the straight and the
// stretched path. Guarded by the processor's audioLock.
struct CantrelPlaybackStretch
{
    // Fixed seed handed to the stretcher: 'CNTL', first character highest.
    static constexpr long seed = ('C' << 24) | ('N' << 16) | ('T' << 8) | 'L';

    CantrelPlaybackStretch();

    // Configures the stretcher and sizes the input buffer; allocates, so it
    // runs only from prepareToPlay. Leaves the state reset and prepared.
    void prepare (double hostSampleRate, int blockSize);

    // Forgets the carried position, any fade under way and the stretcher's
    // history; keeps the path and the buffers.
    void reset() noexcept;

    // Fade-in length after a path switch: 8 ms, at least 64 samples.
    int fadeSamples() const noexcept;

    // Song read from the transport (in its samples) that has not been heard
    // yet, never more than was fed since the last reset; 0 on the straight path.
    double heldSongSamples() const noexcept;

    std::unique_ptr<StretchKit> stretcher;
    juce::AudioBuffer<float> inputBuffer;
    double inputPosition = 0.0;
    double sampleRate = 48000.0;
    int maxBlock = 0;
    int fadeRemaining = 0;
    int fadeLength = 1;
    bool bypassed = true;
    bool prepared = false;
    double speed = 1.0;           // of the latest block played
    double startSpeed = 1.0;      // of the first chunk after the last reset
    juce::int64 fedSinceReset = 0; // transport samples handed to the stretcher
};
