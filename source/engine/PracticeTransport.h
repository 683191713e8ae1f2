#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// Plays a positionable source with read-ahead on a background thread and
// correction for the source's sample rate, like the toolkit's transport, but
// stop() only clears an atomic flag: it never waits for the audio callback.
// The owner serialises every call except start, stop and isPlaying with its
// own lock; the playing flag alone is shared freely.
class PracticeTransport : public juce::PositionableAudioSource
{
public:
    PracticeTransport() = default;
    ~PracticeTransport() override;

    // Attaches a source (null detaches); does not take ownership of it.
    // readAheadSize > 0 buffers it on readAheadThread; a positive
    // sourceSampleRate is resampled to the prepared rate. Leaves it stopped.
    void setSource (juce::PositionableAudioSource* newSource, int readAheadSize = 0,
                    juce::TimeSliceThread* readAheadThread = nullptr,
                    double sourceSampleRate = 0.0, int maxNumChannels = 2);

    void start() noexcept;
    void stop() noexcept;
    bool isPlaying() const noexcept { return playing.load(); }

    // Whether reading past the end of the source stops the transport by
    // itself (the default). A caller that still has read audio to play out
    // turns this off and stops the transport when it is done.
    void setStopsAtEnd (bool shouldStop) noexcept { stopsAtEnd = shouldStop; }

    void setPosition (double seconds);

    // Moves to the source's last sample and one past it, exactly (a position
    // in output samples can fall short of it once converted to the source's rate).
    void setPositionToEnd();

    double getCurrentPosition() const;
    double getLengthInSeconds() const;
    bool hasStreamFinished() const;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;

    double getSampleRate() const noexcept { return sampleRate; }

    // For callers off the audio thread that render faster than real time:
    // waits until the read-ahead holds the next numSamples, or the time-out.
    bool waitForReadAhead (int numSamples, juce::uint32 timeoutMs);

private:
    double outputPerSourceSample() const noexcept;

    juce::PositionableAudioSource* source = nullptr;
    std::unique_ptr<juce::BufferingAudioSource> bufferingSource;
    std::unique_ptr<juce::ResamplingAudioSource> resamplerSource;
    juce::PositionableAudioSource* positionableSource = nullptr; // the source, or its buffer
    juce::AudioSource* masterSource = nullptr;                   // what the block reads

    double sourceSampleRate = 0.0;
    double sampleRate = 44100.0; // as the toolkit's transport, so positions set before preparing count
    int blockSize = 0;
    bool isPrepared = false;
    bool stopsAtEnd = true;
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticeTransport)
};
