#include "PluginProcessor.h"
#include "SampleSafety.h"

#include <cmath>

void CantrelPlayerAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl (audioLock);

    playBuffer.setSize (2, juce::jmax (0, samplesPerBlock));
    playBuffer.clear();

    stretch.prepare (sampleRate, samplesPerBlock);

    // The stretched path asks the transport for up to a whole input buffer in
    // one read, so the transport's resampler is sized for that, not the block.
    transport.prepareToPlay (juce::jmax (samplesPerBlock, stretch.inputBuffer.getNumSamples()), sampleRate);

    // The song's end is decided per block, on either path (a loop reaching it
    // wraps, otherwise playback stops there), so the transport never stops itself.
    transport.setStopsAtEnd (false);

    pitchAnalyser.prepare (sampleRate);
    prepared = true;
    restartHeardPosition();
    publishTransportState();
}

void CantrelPlayerAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (audioLock);
    transport.releaseResources();
    stretch.reset();
    pitchAnalyser.stopAnalysis();
    prepared = false;
}

void CantrelPlayerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    // The tuner hears the untouched input, whatever happens to the song; it is
    // never told of more channels than the block carries.
    pitchAnalyser.captureBlock (buffer, juce::jmin (numInputs, buffer.getNumChannels()));

    // The standalone application never lets the live input through.
    if (wrapperType == wrapperType_Standalone)
        for (int ch = 0; ch < juce::jmin (numInputs, buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, numSamples);

    for (int ch = numInputs; ch < juce::jmin (numOutputs, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    playBuffer.setSize (2, numSamples, false, false, true);
    playBuffer.clear();

    const juce::ScopedTryLock tryLock (audioLock);

    if (tryLock.isLocked())
    {
        const double blockStart = outputPositionSeconds();
        double blockEnd = blockStart;

        if (prepared && readerSource != nullptr && transport.isPlaying())
        {
            renderSongBlock (numSamples);
            blockEnd = outputPositionSeconds();

            if (! wrapLoopIfDue())
                stopOnceEndIsHeard();
        }

        heardTimeline.addBlock (numSamples, blockStart, blockEnd, juce::Time::getHighResolutionTicks());
        publishTransportState();
    }

    mixSongInto (buffer, numSamples);
}

void CantrelPlayerAudioProcessor::renderSongBlock (int numSamples)
{
    const float halfFactor = rawHalfSpeed->load() >= 0.5f ? 0.5f : 1.0f;
    const double ratio = (double) (halfFactor * rawBaseSpeed->load()) / 100.0;
    double speed = ratio < 0.25 ? 0.25 : juce::jmin (ratio, 1.25);

    // A speed or pitch that is not a number plays as if unchanged.
    if (! std::isfinite (speed))
        speed = 1.0;

    const float rawSemitones = rawPitch->load();
    const int roundedSemitones = std::isfinite (rawSemitones) ? juce::roundToInt (rawSemitones) : 0;
    const int semitones = juce::jlimit (-12, 12, roundedSemitones);
    const bool bypass = std::abs (speed - 1.0) <= 0.0001 && roundedSemitones == 0;

    if (! stretch.prepared || playBuffer.getNumSamples() < 1)
        return;

    stretch.speed = speed;

    if (bypass != stretch.bypassed)
    {
        stretch.bypassed = bypass;
        stretch.inputPosition = 0.0;

        if (! bypass)
        {
            stretch.stretcher->reset();
            stretch.fedSinceReset = 0;
        }

        stretch.fadeLength = stretch.fadeSamples();
        stretch.fadeRemaining = stretch.fadeLength;
    }

    const float factor = (float) std::pow (2.0, (double) ((float) semitones / 12.0f));
    const int inputCapacity = stretch.inputBuffer.getNumSamples();
    const auto totalLength = transport.getTotalLength();

    for (int offset = 0, remaining = numSamples; remaining > 0;)
    {
        const int chunk = juce::jmin (remaining, stretch.maxBlock);
        const auto before = transport.getNextReadPosition();
        bool progressed = false;
        bool sounding = false;

        if (stretch.bypassed)
        {
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&playBuffer, offset, chunk));
            const auto after = transport.getNextReadPosition();
            progressed = after > before || (totalLength >= 1 && after >= totalLength);
            sounding = progressed;
        }
        else
        {
            const double need = stretch.inputPosition + (double) chunk * speed;
            const int count = juce::jlimit (1, juce::jmax (1, inputCapacity), (int) std::floor (need + 1e-9));

            stretch.inputBuffer.clear (0, count);
            playBuffer.clear (offset, chunk);
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&stretch.inputBuffer, 0, count));

            const auto after = transport.getNextReadPosition();
            progressed = after > before || (totalLength >= 1 && after >= totalLength);

            if (progressed)
            {
                if (stretch.fedSinceReset == 0)
                    stretch.startSpeed = speed;

                stretch.inputPosition = need - count;
                stretch.stretcher->setTransposeFactor (factor);

                float* outputs[2] = { playBuffer.getWritePointer (0, offset), playBuffer.getWritePointer (1, offset) };
                stretch.stretcher->process (stretch.inputBuffer.getArrayOfReadPointers(), count, outputs, chunk);
                stretch.fedSinceReset += count;

                // The fade-in belongs to the first sound, not to the silence
                // the stretcher writes while it fills up.
                sounding = stretch.stretcher->hasOutputStarted();

                // A stretcher whose state has gone bad would go on sounding
                // so: it starts again from silence instead.
                if (CantrelSampleSafety::hasNonFinite (outputs[0], chunk) || CantrelSampleSafety::hasNonFinite (outputs[1], chunk))
                {
                    playBuffer.clear (offset, chunk);
                    stretch.reset();
                    sounding = false;
                }
            }
        }

        if (sounding && stretch.fadeRemaining >= 1)
        {
            auto* left = playBuffer.getWritePointer (0, offset);
            auto* right = playBuffer.getWritePointer (1, offset);
            const float length = (float) juce::jmax (stretch.fadeLength, 1);

            for (int i = 0; i < chunk && stretch.fadeRemaining >= 1; ++i, --stretch.fadeRemaining)
            {
                const float gain = 1.0f - (float) stretch.fadeRemaining / length;
                left[i] *= gain;
                right[i] *= gain;
            }
        }

        offset += chunk;
        remaining -= chunk;
    }
}

bool CantrelPlayerAudioProcessor::wrapLoopIfDue()
{
    const double start = loopStartSeconds.load();
    const double setEnd = loopEndSeconds.load();

    if (! loopEnabled.load() || ! (setEnd > start))
        return false;

    // A loop reaching to or past the song's end wraps where the song ends,
    // rather than stopping there or playing silence up to its set end.
    const double end = juce::jmin (setEnd, transport.getLengthInSeconds());

    if (! (end > start) || (outputPositionSeconds() < end && ! songEndHeard()))
        return false;

    const double rate = transport.getSampleRate();
    if (rate > 0.0)
        transport.setNextReadPosition ((juce::int64) (start * rate));

    stretch.reset();
    return true;
}

void CantrelPlayerAudioProcessor::stopOnceEndIsHeard()
{
    if (! songEndHeard())
        return;

    // What the stretcher still holds lies past the end, and the read position
    // has run on into silence: Play pressed here must find neither.
    transport.stop();
    transport.setPositionToEnd();
    stretch.reset();
}

bool CantrelPlayerAudioProcessor::songEndHeard() const noexcept
{
    const auto totalLength = transport.getTotalLength();
    const auto readPosition = transport.getNextReadPosition();

    if (readPosition < totalLength)
        return false;

    if (stretch.bypassed)
        return true;

    // Past the end the transport reads silence into the stretcher until the
    // song it held has come out; a second of song past the end is plainly enough.
    const double heardSamples = (double) readPosition - stretch.heldSongSamples();
    const double limit = (double) totalLength + juce::jmax (transport.getSampleRate(), 0.0);

    return heardSamples >= (double) totalLength || (double) readPosition >= limit;
}

double CantrelPlayerAudioProcessor::outputPositionSeconds() const noexcept
{
    const double rate = transport.getSampleRate();
    if (! (rate > 0.0))
        return 0.0;

    return juce::jmax (0.0, ((double) transport.getNextReadPosition() - stretch.heldSongSamples()) / rate);
}

double CantrelPlayerAudioProcessor::heardPositionSeconds() const noexcept
{
    const auto latency = outputLatencySamples.load();
    if (latency <= 0)
        return outputPositionSeconds();

    return heardTimeline.positionHeardAt (juce::Time::getHighResolutionTicks(), latency, transport.getSampleRate());
}

void CantrelPlayerAudioProcessor::restartHeardPosition() noexcept
{
    heardTimeline.restartAt (outputPositionSeconds());
}

void CantrelPlayerAudioProcessor::mixSongInto (juce::AudioBuffer<float>& buffer, int numSamples) const
{
    if (rawMute->load() >= 0.5f)
        return;

    const float volumeDb = rawSongVolume->load();
    const float gain = volumeDb > -60.0f ? std::pow (10.0f, volumeDb * 0.05f) : 0.0f;

    if (buffer.getNumChannels() < 1 || numSamples < 1 || playBuffer.hasBeenCleared())
        return;

    buffer.addFrom (0, 0, playBuffer, 0, 0, numSamples, gain);

    if (buffer.getNumChannels() >= 2)
        buffer.addFrom (1, 0, playBuffer, 1, 0, numSamples, gain);

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
        CantrelSampleSafety::limitToFullScale (buffer.getWritePointer (ch), numSamples);
}

void CantrelPlayerAudioProcessor::publishTransportState() noexcept
{
    publishedPlaying = transport.isPlaying();
    // Read only while the audio thread holds the lock, that is while it makes
    // the next block: the position heard when that block began.
    const auto latency = outputLatencySamples.load();
    publishedPosition = latency > 0 ? heardTimeline.positionBefore (latency) : outputPositionSeconds();
}
