#pragma once

// Time-stretch and pitch-shift state of the playback path. Placeholder until
// the stretch layer lands: it only knows how to forget its history.
struct CantrelPlaybackStretch
{
    bool prepared = false;
    int inputPosition = 0;
    int fadeRemaining = 0;

    void reset() noexcept
    {
        inputPosition = 0;
        fadeRemaining = 0;
    }
};
