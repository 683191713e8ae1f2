/*
 * Plays a positionable source through an optional read-ahead buffer and an optional resampler,
 * with setSource building that chain and getNextAudioBlock reading from its head. Every position
 * handed out or taken is in output samples at the prepared rate, converted to and from source
 * samples by the ratio of the two rates. setSource prepares the new chain only when prepareToPlay
 * has already run; otherwise prepareToPlay prepares it later with the stored block size and rate.
 * Past the source's end, getNextAudioBlock makes silence itself and keeps the read position moving
 * until the stream counts as finished.
 */
#include "PracticeTransport.h"

#include <cmath>

PracticeTransport::~PracticeTransport()
{
    // With a null source, the chain's head is released and its buffer and resampler are freed, so
    // the releaseResources that follows only clears isPrepared.
    setSource (nullptr);
    releaseResources();
}

void PracticeTransport::setSource (juce::PositionableAudioSource* newSource, int readAheadSize,
                                   juce::TimeSliceThread* readAheadThread,
                                   double newSourceSampleRate, int maxNumChannels)
{
    playing = false;

    auto oldMaster = masterSource;
    // The old buffer and resampler are held until this call returns, so they outlive the
    // releaseResources call on the chain head that may still refer to them.
    auto oldBuffering = std::move (bufferingSource);
    auto oldResampler = std::move (resamplerSource);

    source = nullptr;
    positionableSource = nullptr;
    masterSource = nullptr;
    sourceSampleRate = 0.0;

    if (oldMaster != nullptr)
        oldMaster->releaseResources();

    if (newSource == nullptr)
        return;

    source = newSource;
    positionableSource = newSource;

    if (readAheadSize > 0 && readAheadThread != nullptr)
    {
        bufferingSource = std::make_unique<juce::BufferingAudioSource> (newSource, *readAheadThread, false,
                                                                       readAheadSize, maxNumChannels);
        positionableSource = bufferingSource.get();
    }

    positionableSource->setNextReadPosition (0);
    masterSource = positionableSource;

    // Without a positive source rate there is no resampler, and outputPerSourceSample gives 1, so
    // positions pass through unchanged.
    if (newSourceSampleRate > 0.0)
    {
        resamplerSource = std::make_unique<juce::ResamplingAudioSource> (positionableSource, false, maxNumChannels);
        masterSource = resamplerSource.get();
        sourceSampleRate = newSourceSampleRate;
    }

    if (isPrepared)
    {
        // The ratio is source rate over output rate; for example, a 44100 Hz source on a 48000 Hz
        // device gives 0.91875.
        if (resamplerSource != nullptr && sampleRate > 0.0)
            resamplerSource->setResamplingRatio (sourceSampleRate / sampleRate);

        masterSource->prepareToPlay (blockSize, sampleRate);
    }
}

void PracticeTransport::start() noexcept
{
    if (masterSource != nullptr)
        playing = true;
}

void PracticeTransport::stop() noexcept
{
    playing = false;
}

void PracticeTransport::setPosition (double seconds)
{
    if (sampleRate > 0.0)
        setNextReadPosition ((juce::int64) (seconds * sampleRate));
}

void PracticeTransport::setPositionToEnd()
{
    if (positionableSource == nullptr)
        return;

    // This sets the source's own total length directly, so no rounding from converting output
    // samples to source samples can land short of the end.
    positionableSource->setNextReadPosition (positionableSource->getTotalLength());

    if (resamplerSource != nullptr)
        resamplerSource->flushBuffers();
}

double PracticeTransport::getCurrentPosition() const
{
    return sampleRate > 0.0 ? (double) getNextReadPosition() / sampleRate : 0.0;
}

double PracticeTransport::getLengthInSeconds() const
{
    return sampleRate > 0.0 ? (double) getTotalLength() / sampleRate : 0.0;
}

bool PracticeTransport::hasStreamFinished() const
{
    // The stream counts as finished only once the position is more than one sample past the end. A
    // position set exactly at the end therefore needs at least one more block before it finishes,
    // and a looping source never finishes.
    return positionableSource != nullptr
        && positionableSource->getNextReadPosition() > positionableSource->getTotalLength() + 1
        && ! positionableSource->isLooping();
}

void PracticeTransport::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;

    if (resamplerSource != nullptr && sourceSampleRate > 0.0 && sampleRate > 0.0)
        resamplerSource->setResamplingRatio (sourceSampleRate / sampleRate);

    if (masterSource != nullptr)
        masterSource->prepareToPlay (samplesPerBlockExpected, sampleRate);

    isPrepared = true;
}

void PracticeTransport::releaseResources()
{
    if (masterSource != nullptr)
        masterSource->releaseResources();

    isPrepared = false;
}

void PracticeTransport::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (masterSource == nullptr || ! playing.load())
    {
        info.clearActiveBufferRegion();
        return;
    }

    // Past the end of the source there is only silence, so it is made here
    // rather than waiting on the read-ahead: a buffer that has not yet caught
    // up with a position past the end would hold the position still.
    if (! positionableSource->isLooping()
        && positionableSource->getNextReadPosition() >= positionableSource->getTotalLength())
    {
        info.clearActiveBufferRegion();
        // The position advances by the block's length in source samples, rounded up. For example,
        // 512 output samples at 48000 Hz from a 44100 Hz source advance it ceil(470.4) = 471
        // samples, so hasStreamFinished is eventually reached.
        const double sourcePerOutput = 1.0 / outputPerSourceSample();
        positionableSource->setNextReadPosition (positionableSource->getNextReadPosition()
                                                 + (juce::int64) std::ceil (info.numSamples * sourcePerOutput));
    }
    else
    {
        masterSource->getNextAudioBlock (info);
    }

    // Past the end of the source the transport stops by itself, unless its
    // owner stops it once what was read has been played out.
    if (stopsAtEnd && hasStreamFinished())
        playing = false;
}

double PracticeTransport::outputPerSourceSample() const noexcept
{
    return (sampleRate > 0.0 && sourceSampleRate > 0.0) ? sampleRate / sourceSampleRate : 1.0;
}

void PracticeTransport::setNextReadPosition (juce::int64 newPosition)
{
    if (positionableSource == nullptr)
        return;

    // For example, output sample 48000 at 48000 Hz from a 44100 Hz source becomes source sample
    // 44100.
    if (sampleRate > 0.0 && sourceSampleRate > 0.0)
        newPosition = (juce::int64) ((double) newPosition * sourceSampleRate / sampleRate);

    positionableSource->setNextReadPosition (newPosition);

    // Flushing keeps the resampler from playing samples it buffered from the old position.
    if (resamplerSource != nullptr)
        resamplerSource->flushBuffers();
}

juce::int64 PracticeTransport::getNextReadPosition() const
{
    if (positionableSource == nullptr)
        return 0;

    return (juce::int64) ((double) positionableSource->getNextReadPosition() * outputPerSourceSample());
}

juce::int64 PracticeTransport::getTotalLength() const
{
    if (positionableSource == nullptr)
        return 0;

    return (juce::int64) ((double) positionableSource->getTotalLength() * outputPerSourceSample());
}

bool PracticeTransport::isLooping() const
{
    return positionableSource != nullptr && positionableSource->isLooping();
}

bool PracticeTransport::waitForReadAhead (int numSamples, juce::uint32 timeoutMs)
{
    // Without a read-ahead buffer, or with nothing to wait for, there is nothing to wait on, so
    // this returns true at once.
    if (bufferingSource == nullptr || numSamples <= 0)
        return true;

    // The buffer only needs a buffer of the right shape to know what to wait for.
    juce::AudioBuffer<float> probe (1, 1);
    const juce::AudioSourceChannelInfo info (&probe, 0, numSamples);
    return bufferingSource->waitForNextAudioBlockReady (info, timeoutMs);
}
