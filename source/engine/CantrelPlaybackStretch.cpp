#include "CantrelPlaybackStretch.h"

CantrelPlaybackStretch::CantrelPlaybackStretch()
    : stretcher (std::make_unique<StretchKit> (seed))
{
}

void CantrelPlaybackStretch::prepare (double hostSampleRate, int blockSize)
{
    sampleRate = hostSampleRate > 0.0 ? hostSampleRate : 48000.0;
    maxBlock = blockSize > 1 ? blockSize : 1;

    stretcher->presetDefault (2, (float) sampleRate);

    // Room for the most input one chunk can ask for (speed up to 1.25 plus the
    // carried fraction), without giving up a larger allocation.
    inputBuffer.setSize (2, 2 * maxBlock + 16, false, true, true);
    inputBuffer.clear();

    reset();
    prepared = true;
}

void CantrelPlaybackStretch::reset() noexcept
{
    inputPosition = 0.0;
    fadeRemaining = 0;
    fedSinceReset = 0;

    if (prepared)
        stretcher->reset();
}

int CantrelPlaybackStretch::fadeSamples() const noexcept
{
    return juce::jmax (64, juce::roundToInt (sampleRate * 0.008));
}

double CantrelPlaybackStretch::heldSongSamples() const noexcept
{
    if (bypassed || ! prepared)
        return 0.0;

    // Once sounding, the stretcher delays its output by the silence it has
    // written: at a steady speed, what comes out now was read that many output
    // samples ago. Of that lag, its lookahead is held as song and stays the
    // same song time when the speed changes; the rest is held as output and
    // stands for song at the current speed.
    const double lag = (double) stretcher->getOutputLagSamples();
    const double lookahead = juce::jmin ((double) stretcher->getInputLookaheadSamples(), lag * startSpeed);
    const double held = lookahead + (lag - lookahead / startSpeed) * speed;
    return juce::jlimit (0.0, (double) fedSinceReset, held);
}
